// The Design Noise dialog's undo and redo, Randomize and Mutate, Auto Build and presets in the
// running program, and their menu texts in both languages.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <string>
#include <vector>

#include "engine/design/design_history.h"
#include "engine/design/design_json.h"
#include "engine/design/design_locks.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/shortcut_table.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/shell/help.h"
#include "gui/shell/shortcuts.h"
#include "tests/gui/test_design_dialog_fixture.h"
#include "tests/support/stream_test_backend.h"

using namespace designtest;

namespace {

QAction* Item(const char* name) {
    QWidget* dialog = DesignDialog_Window();
    QAction* action = dialog != nullptr ? dialog->findChild<QAction*>(name) : nullptr;
    EXPECT_NE(action, nullptr) << name;
    return action;
}

QMenu* PresetMenu() {
    QWidget* dialog = DesignDialog_Window();
    return dialog != nullptr ? dialog->findChild<QMenu*>("menuPresets") : nullptr;
}

NoiseDesign Design() {
    return *DesignDialog_Design();
}

// The design file that the chooser hands to Load: the starting design with a saw at 300 Hz.
std::string SaveSawDesign(const testfiles::TempDir& dir) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.units[0].main_osc = {NOISE_WAVE_SAW, 300.0f, 80.0f, 0.0f, 0};
    const std::string path = dir.File("saw.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

// The program started on the stream's capture back-end, so that what plays can be mixed.
class DesignExtrasTest : public DesignDialogTest {
  protected:
    void StartCapturing() {
        SoundStream_UseTestBackend(true);
        Start();
    }
    void TearDown() override {
        DesignDialogTest::TearDown();
        SoundStream_UseTestBackend(false);
        UiText_SetJapaneseMode(false);
    }
    // Mixes one buffer; true when it holds more than silence with the mixer's alternating
    // one-step offset.
    static bool MixSounds() {
        int32_t channels = 0, rate = 0, bits = 0, frames = 0;
        if (!SoundStream_GetFormat(&channels, &rate, &bits, &frames)) return false;
        std::vector<uint8_t> buffer(static_cast<size_t>(frames) * channels * bits / 8);
        EXPECT_TRUE(
            SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 0));
        for (size_t i = 0; i < buffer.size(); i += bits / 8) {
            const int value = bits == 8 ? (buffer[i] - 128) * 256
                                        : static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8));
            if (value > 256 || value < 0) return true;
        }
        return false;
    }
    // Mixes `seconds` of output; true when any of it sounded.
    static bool MixSeconds(double seconds) {
        int32_t channels = 0, rate = 0, bits = 0, frames = 0;
        if (!SoundStream_GetFormat(&channels, &rate, &bits, &frames) || frames <= 0) return false;
        bool sounded = false;
        for (double done = 0.0; done < seconds; done += static_cast<double>(frames) / rate)
            sounded |= MixSounds();
        return sounded;
    }
    // Plays once: sounds now, and is silent once the sound's length has passed.
    static void ExpectPlayedOnce(const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(MixSounds()) << "plays at once";
        MixSeconds(DesignDialog_Design()->sample_count / 44100.0 + 0.3);
        EXPECT_FALSE(MixSounds()) << "played once, not looping";
    }
};

// ---- Undo and redo ----------------------------------------------------------------------

TEST_F(DesignExtrasTest, UndoAndRedoStepThroughEveryKindOfChange) {
    testfiles::TempDir dir;
    const std::string saw_path = SaveSawDesign(dir);
    const std::vector<uint8_t> saw_bytes = testfiles::ReadFile(saw_path);
    Start();
    QAction* undo = Item("actionUndo");
    QAction* redo = Item("actionRedo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Each row makes one change; the snapshot after it is what undo comes back to.
    struct Edit {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Edit> edits = {
        {"read back by Build",
         [] {
             Type(1005, "880");
             DesignDialog_RunCommand(DESIGN_CMD_BUILD);
         }},
        {"read back by a tab change",
         [] {
             DesignDialog_SelectTab(2);
             Type(1056, "-50");
             DesignDialog_SelectTab(1);
         }},
        {"a preset", [] { PresetMenu()->actions()[6]->trigger(); }},
        {"Load",
         [&saw_path] {
             Chooser().choose = saw_path;
             Item("actionLoad")->trigger();
         }},
        {"Copy",
         [] {
             modal::Answer([](QWidget* copy) {
                 auto* to = copy->findChild<QComboBox*>("comboTo");
                 ASSERT_NE(to, nullptr);
                 to->setCurrentIndex(3);
                 copy->findChild<QPushButton*>("okButton")->click();
             });
             Item("actionCopy")->trigger();
         }},
        {"Initialize",
         [] {
             std::string caption, text;
             AnswerQuestion(QMessageBox::Ok, &caption, &text);
             Item("actionInitialize")->trigger();
         }},
    };
    std::vector<DesignState> after;
    DesignState start{Design(), 0, ""};
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const NoiseDesign before = Design();
        edit.make();
        EXPECT_FALSE(NoiseDesign_Equal(&before, DesignDialog_Design())) << "a change";
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_FALSE(redo->isEnabled());
        after.push_back({Design(), DesignDialog_CurrentUnit(), DesignDialog_CurrentPath()});
    }
    EXPECT_EQ(after[3].path, saw_path);
    EXPECT_EQ(after[4].design.units[3].main_osc.type, NOISE_WAVE_SAW) << "copied onto unit 4";

    // Undo walks back through every state: the whole design, the tab and the title.
    for (int i = static_cast<int>(edits.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(std::string("undo of ") + edits[i].what);
        undo->trigger();
        const DesignState& expected = i > 0 ? after[i - 1] : start;
        EXPECT_TRUE(NoiseDesign_Equal(&expected.design, DesignDialog_Design()));
        EXPECT_EQ(DesignDialog_CurrentUnit(), Tabs()->currentIndex());
        EXPECT_EQ(DesignDialog_CurrentPath(), expected.path);
        const std::string name =
            expected.path.empty() ? "-" : expected.path.substr(expected.path.rfind('/') + 1);
        // Only the starting design is what the last Initialize left: the others are marked.
        EXPECT_EQ(Title(), "Design Noise [" + name + "]" + (i > 0 ? "*" : ""));
        EXPECT_TRUE(redo->isEnabled());
    }
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(Text(1005), "440.0");
    // The undo of the tab change shows the tab where the pan was typed.
    redo->trigger();
    redo->trigger();
    EXPECT_EQ(DesignDialog_CurrentUnit(), 1);
    EXPECT_EQ(DesignDialog_Design()->units[2].pan, -50);
    undo->trigger();
    EXPECT_EQ(DesignDialog_CurrentUnit(), 2);
    EXPECT_EQ(Text(1056), "0");

    // A new edit drops what redo held.
    Type(1007, "70");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    EXPECT_FALSE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(DesignDialog_Design()->units[2].main_osc.volume_pct, 70.0f);

    // Undo never writes a file: the loaded file is as it was, and nothing new was saved.
    EXPECT_EQ(testfiles::ReadFile(saw_path), saw_bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"saw.qvnoise"});
    EXPECT_EQ(Saver().calls, 0);
}

TEST_F(DesignExtrasTest, KeysUndoTypingFirstAndKeepTwoHundredSteps) {
    Start();
    QLineEdit* frequency = Edit(1005);
    frequency->setFocus();
    // Typing with nothing to undo yet: Ctrl+Z takes the typing back, Ctrl+Y and Ctrl+Shift+Z
    // bring it again, in the field that has the focus.
    frequency->selectAll();
    QTest::keyClicks(frequency, "123");
    EXPECT_TRUE(Item("actionUndo")->isEnabled());
    QTest::keyClick(frequency, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "440.0");
    QTest::keyClick(frequency, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "123.0");
    QTest::keyClick(frequency, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(frequency, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(1005), "123.0");
    // Outside the text fields the keys are the items' shortcuts.
    QWidget* button = Button(1021);
    // The offscreen platform leaves the main window active: the dialog is made the active
    // window directly, as a click on it would.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(Dialog());
    QT_WARNING_POP
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "440.0");
    QTest::keyClick(button, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "123.0");

    // 210 more steps, each a pan read back by a tab change; all of them can be undone.
    const int steps = 210;
    for (int i = 1; i <= steps; ++i) {
        Type(1056, std::to_string(i % 2 == 0 ? i / 2 : -i / 2 - 1).c_str());
        DesignDialog_SelectTab(i % 2);
    }
    int undone = 0;
    while (Item("actionUndo")->isEnabled() && undone < 1000) {
        DesignDialog_RunCommand(DESIGN_CMD_UNDO);
        ++undone;
    }
    EXPECT_EQ(undone, steps + 1);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 440.0f);
}

// ---- Randomize and Mutate ---------------------------------------------------------------

TEST_F(DesignExtrasTest, RandomizeAndMutateFollowTheSeedBuildAndPlayOnce) {
    StartCapturing();
    EXPECT_FALSE(MixSounds());
    DesignDialog_SetRandomSeed(99);
    Chooser().choose = SaveSawDesign(exe_);
    Item("actionLoad")->trigger();
    DesignDialog_SelectTab(2);
    Item("actionRandomize")->trigger();

    DesignRandom random;
    DesignRandom_Seed(&random, 99);
    NoiseDesign expected;
    ASSERT_TRUE(DesignRandom_Randomize(&random, &expected));
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
    EXPECT_EQ(Title(), "Design Noise [-]*") << "a new design belongs to no file";
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    ASSERT_NE(CurrentSample_Pcm(), nullptr);
    EXPECT_EQ(CurrentSample_Pcm()->body_count, expected.sample_count);
    ExpectPlayedOnce("Randomize");

    // Mutate takes the typed pan over first, then changes the numbers with the generator as
    // Randomize left it; the wave types stay.
    Type(1056, "30");
    Item("actionMutate")->trigger();
    NoiseDesign mutated = expected;
    mutated.units[0].pan = 30;
    DesignRandom_Mutate(&random, &mutated);
    EXPECT_TRUE(NoiseDesign_Equal(&mutated, DesignDialog_Design()));
    EXPECT_FALSE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
    for (int u = 0; u < 4; ++u)
        EXPECT_EQ(DesignDialog_Design()->units[u].main_osc.type, expected.units[u].main_osc.type);
    EXPECT_EQ(CurrentSample_Pcm()->body_count, DesignDialog_Design()->sample_count);
    ExpectPlayedOnce("Mutate");
    // Each is one step of the history.
    DesignDialog_RunCommand(DESIGN_CMD_UNDO);
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
    DesignDialog_RunCommand(DESIGN_CMD_UNDO);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.type, NOISE_WAVE_SAW);
    EXPECT_EQ(Title(), "Design Noise [saw.qvnoise]");
}

// ---- Auto Build -------------------------------------------------------------------------

// The current sample holds the builder's bytes for the editor's design.
bool HoldsTheDesignsSound() {
    NoiseDesign copy = *DesignDialog_Design();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(NoiseBuilder_Build(&bytes, &copy, 2, 44100, 16));
    const PcmBuffer* pcm = CurrentSample_Pcm();
    return pcm != nullptr && !bytes.empty() && pcm->data == bytes;
}

// Empties the current sample, so that a build shows.
void ForgetTheSound() {
    CurrentSample_Stop(true);
    PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    PcmBuffer_Release(pcm);
    pcm->body_count = 0;
}

// The offscreen platform leaves the main window active: the dialog is made the active window
// directly, as a click on it would, so that focus changes and its keys reach it.
void ActivateDialog() {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(DesignDialog_Window());
    QT_WARNING_POP
}

TEST_F(DesignExtrasTest, AutoBuildBuildsWhenAFieldIsCommittedNotWhileTyping) {
    StartCapturing();
    ActivateDialog();
    QAction* auto_build = Item("actionAutoBuild");
    EXPECT_TRUE(auto_build->isCheckable());
    EXPECT_FALSE(auto_build->isChecked());
    EXPECT_FALSE(testfiles::FileExists(DataFile(kDesignAutoBuildTrigger)));

    // Off: typing and leaving the field build nothing; the value reaches the design and the
    // working copy all the same, so that a crash does not lose it.
    QLineEdit* frequency = Edit(1005);
    frequency->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), frequency);
    frequency->selectAll();
    QTest::keyClicks(frequency, "660");
    QTest::keyClick(frequency, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), frequency);
    EXPECT_EQ(CurrentSample_Pcm()->body_count, 0);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 660.0f);
    EXPECT_FALSE(MixSounds());
    DesignState kept;
    ASSERT_TRUE(DesignWorkCopy_ReadFile(DataFile(kDesignWorkCopyName).c_str(), &kept));
    EXPECT_EQ(kept.design.units[0].main_osc.frequency_hz, 660.0f);
    DesignDialog_ShowUnit(0);

    auto_build->trigger();
    EXPECT_TRUE(auto_build->isChecked());
    EXPECT_TRUE(testfiles::FileExists(DataFile(kDesignAutoBuildTrigger)));
    // On: typing "1000" at any pace builds nothing, not 1, 10 or 100 on the way.
    frequency->setFocus();
    frequency->selectAll();
    for (const char* key : {"1", "0", "0", "0"}) {
        QTest::keyClicks(frequency, key);
        QTest::qWait(200);
        EXPECT_EQ(CurrentSample_Pcm()->body_count, 0) << "after " << Text(1005);
        EXPECT_FALSE(MixSounds());
    }
    // Tab commits the field: read back, clamped, built and played once.
    Type(1007, "500");
    QTest::keyClick(frequency, Qt::Key_Tab);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 1000.0f);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.volume_pct, 200.0f);
    EXPECT_EQ(Text(1007), "200.0") << "the clamped value shows";
    EXPECT_TRUE(HoldsTheDesignsSound());
    ExpectPlayedOnce("Tab");
    EXPECT_TRUE(Item("actionUndo")->isEnabled());

    // A focus change commits too; a field left unchanged builds nothing.
    ForgetTheSound();
    Edit(1056)->setFocus();
    Edit(1005)->setFocus();
    EXPECT_EQ(CurrentSample_Pcm()->body_count, 0);
    Edit(1005)->selectAll();
    QTest::keyClicks(Edit(1005), "1200");
    Edit(1056)->setFocus();
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 1200.0f);
    EXPECT_TRUE(HoldsTheDesignsSound());
    ExpectPlayedOnce("focus change");

    // Enter is Build, played once as well.
    ForgetTheSound();
    Edit(1056)->selectAll();
    QTest::keyClicks(Edit(1056), "25");
    QTest::keyClick(Edit(1056), Qt::Key_Return);
    EXPECT_EQ(DesignDialog_Design()->units[0].pan, 25);
    EXPECT_TRUE(HoldsTheDesignsSound());
    ExpectPlayedOnce("Enter");

    // A choice builds at once.
    ForgetTheSound();
    Combo(1013)->setCurrentIndex(NOISE_WAVE_RECT);
    emit Combo(1013)->activated(NOISE_WAVE_RECT);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.type, NOISE_WAVE_RECT);
    EXPECT_TRUE(HoldsTheDesignsSound());
    ExpectPlayedOnce("a wave list");
    ForgetTheSound();
    Button(1016)->click();
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.reverse, 1);
    EXPECT_TRUE(HoldsTheDesignsSound());

    // The setting stays for the next opening, and off removes it.
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_->RunCommand(CMD_EDIT_NOISE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Item("actionAutoBuild")->isChecked());
    Item("actionAutoBuild")->trigger();
    EXPECT_FALSE(Item("actionAutoBuild")->isChecked());
    EXPECT_FALSE(testfiles::FileExists(DataFile(kDesignAutoBuildTrigger)));
}

TEST_F(DesignExtrasTest, AutoBuildPlaysEveryChangeThatReachesTheDesign) {
    testfiles::TempDir dir;
    const std::string saw_path = SaveSawDesign(dir);
    StartCapturing();
    DesignDialog_SelectTab(1);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a preset", [] { PresetMenu()->actions()[1]->trigger(); }},
        {"Undo", [] { Item("actionUndo")->trigger(); }},
        {"Redo", [] { Item("actionRedo")->trigger(); }},
        {"Load",
         [&saw_path] {
             Chooser().choose = saw_path;
             Item("actionLoad")->trigger();
         }},
        {"Copy",
         [] {
             modal::Answer([](QWidget* copy) {
                 copy->findChild<QComboBox*>("comboTo")->setCurrentIndex(2);
                 copy->findChild<QPushButton*>("okButton")->click();
             });
             Item("actionCopy")->trigger();
         }},
        {"Initialize",
         [] {
             std::string caption, text;
             AnswerQuestion(QMessageBox::Ok, &caption, &text);
             Item("actionInitialize")->trigger();
         }},
        {"a tab change that reads typing back",
         [] {
             Type(1056, "-60");
             DesignDialog_SelectTab(3);
         }},
    };
    // Off: none of them builds.
    for (const auto& [what, make] : changes) {
        SCOPED_TRACE(what);
        make();
        EXPECT_EQ(CurrentSample_Pcm()->body_count, 0);
        EXPECT_FALSE(MixSounds());
    }
    Item("actionAutoBuild")->trigger();
    DesignDialog_SelectTab(1);
    for (const auto& [what, make] : changes) {
        SCOPED_TRACE(what);
        ForgetTheSound();
        const NoiseDesign before = *DesignDialog_Design();
        make();
        EXPECT_FALSE(NoiseDesign_Equal(&before, DesignDialog_Design())) << "a change";
        EXPECT_TRUE(HoldsTheDesignsSound());
        ExpectPlayedOnce(what);
    }
    // A tab change that changes nothing builds nothing.
    ForgetTheSound();
    DesignDialog_SelectTab(0);
    EXPECT_EQ(CurrentSample_Pcm()->body_count, 0);
    EXPECT_TRUE(Messages().empty());
}

// ---- Keys -------------------------------------------------------------------------------

TEST_F(DesignExtrasTest, KeysRunTheirItemsEvenFromATextField) {
    StartCapturing();
    ActivateDialog();
    const struct {
        const char* item;
        std::vector<QKeySequence> keys;
    } shown[] = {
        {"actionBuild", {QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::Key_F5)}},
        {"actionLoad", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"actionSave", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"actionRandomize", {QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {"actionMutate", {QKeySequence(Qt::CTRL | Qt::Key_M)}},
    };
    // The menu shows each item's keys beside it.
    for (const auto& row : shown)
        EXPECT_EQ(Item(row.item)->shortcuts(),
                  QList<QKeySequence>(row.keys.begin(), row.keys.end()))
            << row.item;

    QLineEdit* field = Edit(1005);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    Type(1005, "550");
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 550.0f);
    EXPECT_TRUE(HoldsTheDesignsSound());
    EXPECT_FALSE(MixSounds()) << "Build alone does not play";
    ForgetTheSound();
    Type(1005, "330");
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 330.0f);
    EXPECT_TRUE(HoldsTheDesignsSound());

    DesignDialog_SetRandomSeed(7);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    DesignRandom random;
    DesignRandom_Seed(&random, 7);
    NoiseDesign expected;
    ASSERT_TRUE(DesignRandom_Randomize(&random, &expected));
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    DesignRandom_Mutate(&random, &expected);
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));

    Saver().save_as = exe_.File("keys.qvnoise");
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_TRUE(testfiles::FileExists(Saver().save_as));
    Chooser().choose.clear();
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Chooser().calls, 1);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kDesign);
    // The keys the field keeps for itself still work there.
    field->setText(QStringLiteral("12"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "");
}

// ---- Presets and texts ------------------------------------------------------------------

TEST_F(DesignExtrasTest, EveryPresetLoadsAsLoadDoesAndBuilds) {
    Start();
    QMenu* presets = PresetMenu();
    ASSERT_NE(presets, nullptr);
    const QList<QAction*> items = presets->actions();
    ASSERT_EQ(items.size(), kDesignPresetCount);
    ASSERT_GE(kDesignPresetCount, 10);
    for (int i = 0; i < kDesignPresetCount; ++i) {
        SCOPED_TRACE(kDesignPresets[i].name);
        EXPECT_EQ(items[i]->text().toStdString(), kDesignPresets[i].name);
        DesignDialog_SelectTab(3);
        items[i]->trigger();
        QFile file(QStringLiteral(":/presets/") + QString::fromUtf8(kDesignPresets[i].file_name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        NoiseDesign expected;
        bool newer_format = false;
        ASSERT_TRUE(DesignPreset_Load(bytes.constData(), static_cast<int32_t>(bytes.size()),
                                      &expected, &newer_format));
        EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
        EXPECT_EQ(Title(), "Design Noise [-]");
        EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
        EXPECT_EQ(Tabs()->currentIndex(), 0);
        EXPECT_STREQ(DesignDialog_CurrentPath(), "");
        EXPECT_TRUE(TabShowsEnabled(0));
        DesignDialog_RunCommand(DESIGN_CMD_BUILD);
        EXPECT_EQ(CurrentSample_Pcm()->body_count, expected.sample_count);
        EXPECT_GT(CurrentSample_Pcm()->data.size(), 0u);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DesignExtrasTest, NewItemsSpeakJapaneseAndTheOriginalOnesStayEnglish) {
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    ASSERT_TRUE(testfiles::WriteFile(exe_.File("qvn_temp/japanese.ico"), {}));
    Start();
    ASSERT_TRUE(UiText_JapaneseMode());
    EXPECT_EQ(Item("actionUndo")->text().toStdString(), "元に戻す");
    EXPECT_EQ(Item("actionRedo")->text().toStdString(), "やり直し\tCtrl+Shift+Z, Ctrl+Y");
    EXPECT_EQ(Item("actionPlayAfterBuild")->text().toStdString(), "ビルド後に再生");
    EXPECT_EQ(Item("actionCopyDesign")->text().toStdString(), "デザインをコピー");
    EXPECT_EQ(Item("actionRandomize")->text().toStdString(), "ランダム生成");
    EXPECT_EQ(Item("actionMutate")->text().toStdString(), "少し変化");
    EXPECT_EQ(Item("actionAutoBuild")->text().toStdString(), "自動ビルド");
    EXPECT_EQ(PresetMenu()->title().toStdString(), "プリセット");
    EXPECT_EQ(PresetMenu()->actions()[3]->text().toStdString(), "爆発");
    EXPECT_EQ(Item("actionInitialize")->text().toStdString(), "Initialize");
    EXPECT_EQ(Item("actionCopy")->text().toStdString(), "Copy");
    // Every preset has its row in the menu table.
    for (const DesignPreset& preset : kDesignPresets) {
        bool found = false;
        for (const UiText& row : kMenuTexts)
            found |= std::string(row.english) == preset.name;
        EXPECT_TRUE(found) << preset.name;
    }
}

// ---- Listening, saving and sharing from the editor; help ----------------------------------

// Ctrl+P and Space (where no control takes it) play the current sound once; Play after Build
// (off by default, kept in the data folder) plays each Build; Ctrl+Shift+S saves the sound
// as the main window's Save As does.
TEST_F(DesignExtrasTest, TheEditorPlaysAndSavesTheSound) {
    StartCapturing();
    ActivateDialog();
    QWidget* dialog = DesignDialog_Window();
    QAction* play_after = Item("actionPlayAfterBuild");
    EXPECT_TRUE(play_after->isCheckable());
    EXPECT_FALSE(play_after->isChecked());
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    EXPECT_FALSE(MixSounds()) << "Build alone does not play";

    QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier);
    ExpectPlayedOnce("Ctrl+P");
    Tabs()->setFocus();
    QTest::keyClick(Tabs(), Qt::Key_Space);
    ExpectPlayedOnce("Space on the tab bar");
    // In a text field Space is typed, not played.
    Edit(1005)->setFocus();
    QTest::keyClick(Edit(1005), Qt::Key_Space);
    EXPECT_FALSE(MixSounds());

    play_after->trigger();
    EXPECT_TRUE(play_after->isChecked());
    EXPECT_TRUE(testfiles::FileExists(DataFile(kDesignPlayAfterBuildTrigger)));
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    ExpectPlayedOnce("Play after Build");
    // A new opening keeps the setting.
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_->RunCommand(CMD_EDIT_NOISE);
    EXPECT_TRUE(Item("actionPlayAfterBuild")->isChecked());
    Item("actionPlayAfterBuild")->trigger();
    EXPECT_FALSE(testfiles::FileExists(DataFile(kDesignPlayAfterBuildTrigger)));

    ActivateDialog();
    Saver().save_as = exe_.File("from_editor.wav");
    QTest::keyClick(DesignDialog_Window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_TRUE(testfiles::FileExists(Saver().save_as));
    EXPECT_EQ(window_->windowTitle().toStdString(), "murmel Noise [from_editor.wav]");
    EXPECT_TRUE(Messages().empty());
}

// Copy Design puts the design as the controls show it on the clipboard as JSON; Paste Design
// takes it back as one undo step; text that is no design says why and changes nothing.
TEST_F(DesignExtrasTest, CopyAndPasteDesignThroughTheClipboard) {
    Start();
    ActivateDialog();
    QWidget* dialog = DesignDialog_Window();
    DesignDialog_SetRandomSeed(5);
    Item("actionRandomize")->trigger();
    // Typed, not yet taken over: the copy takes it as the controls show it.
    Edit(1056)->setFocus();
    Edit(1056)->selectAll();
    QTest::keyClicks(Edit(1056), "33");
    QTest::keyClick(dialog, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const NoiseDesign copied = Design();
    EXPECT_EQ(copied.units[0].pan, 33) << "the shown values are copied";
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    NoiseDesign read;
    FileError error;
    ASSERT_TRUE(DesignJson_Read(text.data(), text.size(), &read, &error)) << FileError_Text(error);
    EXPECT_EQ(read.sample_count, copied.sample_count);
    EXPECT_EQ(read.units[0].pan, 33);

    std::string caption, question;
    AnswerQuestion(QMessageBox::Ok, &caption, &question);
    Item("actionInitialize")->trigger();
    const NoiseDesign starting = Design();
    ActivateDialog();
    QTest::keyClick(dialog, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(NoiseDesign_Equal(&copied, DesignDialog_Design()));
    EXPECT_EQ(Text(1056), "33");
    Item("actionUndo")->trigger();
    EXPECT_TRUE(NoiseDesign_Equal(&starting, DesignDialog_Design()));

    QGuiApplication::clipboard()->setText(QStringLiteral("a laser, I think"));
    Item("actionPasteDesign")->trigger();
    EXPECT_TRUE(NoiseDesign_Equal(&starting, DesignDialog_Design()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text.rfind("paste design\nclipboard: ", 0), 0u) << Messages()[0].text;
    EXPECT_EQ(Messages()[0].caption, "error");
}

// Every row of the shortcut table with a menu item is bound to that item in its window, and
// the item shows its keys; Help opens the guide and the list of shortcuts.
TEST_F(DesignExtrasTest, TheShortcutTableBindsEveryItemAndHelpShowsGuideAndList) {
    Start();
    for (const ShortcutRow& row : kShortcuts) {
        if (row.command == 0) continue;
        QWidget* window = row.window == ShortcutWindow::kMain ? static_cast<QWidget*>(window_)
                                                              : DesignDialog_Window();
        QAction* item = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->property("commandId").toInt() == row.command) item = action;
        ASSERT_NE(item, nullptr) << row.english;
        QStringList bound;
        for (const QKeySequence& key : item->shortcuts())
            bound << key.toString(QKeySequence::PortableText);
        EXPECT_EQ(bound.join(", ").toStdString(), row.bound) << row.english;
        const std::vector<std::string> keys = Shortcut_AllKeys(row);
        if (keys.size() > 1 || bound.isEmpty()) {
            EXPECT_TRUE(item->text().endsWith(QLatin1Char('\t') + Shortcuts_Text(row)))
                << item->text().toStdString();
        }
    }

    window_->RunCommand(CMD_USER_GUIDE);
    QWidget* guide = Help_GuideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    auto* browser = guide->findChild<QTextBrowser*>("guideText");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("murmel Noise user guide"));
    // The editor's F1 brings the same window forward.
    DesignDialog_RunCommand(DESIGN_CMD_USER_GUIDE);
    EXPECT_EQ(Help_GuideWindow(), guide);
    guide->close();

    int rows = -1;
    QString edit_noise_keys;
    modal::Answer([&](QWidget* list) {
        auto* table = list->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        rows = table->rowCount();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == "Edit Noise")
                edit_noise_keys = table->item(r, 2)->text();
        qobject_cast<QDialog*>(list)->reject();
    });
    window_->RunCommand(CMD_SHORTCUTS);
    EXPECT_EQ(rows, kShortcutRows);
    EXPECT_EQ(edit_noise_keys.toStdString(), "Ctrl+E");
}

// Edit > Lock (also the dialog's context menu) locks parts of the shown unit: the items follow
// the tab, the locked names carry a lock sign, Randomize leaves the parts alone, undo takes a
// lock back.
TEST_F(DesignExtrasTest, LockedPartsStayThroughRandomize) {
    Start();
    DesignDialog_SetRandomSeed(3);
    Item("actionRandomize")->trigger();
    auto* lock = DesignDialog_Window()->findChild<QMenu*>("menuLock");
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->actions().size(), 5);
    EXPECT_EQ(DesignDialog_Window()->contextMenuPolicy(), Qt::CustomContextMenu);
    DesignDialog_SelectTab(1);
    lock->actions()[kLockPan]->trigger();
    lock->actions()[kLockMainOsc]->trigger();
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
    const QString lock_sign = QStringLiteral(" (locked)");
    EXPECT_TRUE(
        Control(1056)->parentWidget()->findChild<QLabel*>("panLabel")->text().endsWith(lock_sign));
    const NoiseUnit kept = Design().units[1];
    Item("actionRandomize")->trigger();
    Item("actionMutate")->trigger();
    EXPECT_EQ(Design().units[1].pan, kept.pan);
    EXPECT_EQ(Design().units[1].main_osc.frequency_hz, kept.main_osc.frequency_hz);
    EXPECT_EQ(Design().units[1].main_osc.type, kept.main_osc.type);
    // On another tab the items show that unit's locks.
    DesignDialog_SelectTab(0);
    EXPECT_FALSE(lock->actions()[kLockPan]->isChecked());
    DesignDialog_SelectTab(1);
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
    lock->actions()[kLockPan]->trigger();
    EXPECT_FALSE(lock->actions()[kLockPan]->isChecked());
    Item("actionUndo")->trigger();
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
}

} // namespace
