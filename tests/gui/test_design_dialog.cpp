// The Design Noise dialog in the running program: creation and the shown starting design, the
// menu, the read-back table, the seconds display, Build into the current sample, Enter and
// Escape, Save, Load and Initialize, the trigger and placement files, and "Edit Noise".
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>

#include "engine/design/design_history.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/shell/run_marker.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/draw/draw.h"
#include "tests/gui/test_design_dialog_fixture.h"

namespace designtest {
namespace {

// The starting design of the editor, for comparisons.
NoiseDesign StartingDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    return design;
}

bool SameDesign(const NoiseDesign& a, const NoiseDesign& b) {
    return NoiseDesign_Equal(&a, &b);
}

// The menu bar's items as "Menu/Item=id" texts, separators as "Menu/-".
std::vector<std::string> MenuItems(QWidget* dialog) {
    std::vector<std::string> items;
    QMenuBar* bar = dialog->findChild<QMenuBar*>();
    if (bar == nullptr) return items;
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr) continue;
        for (QAction* action : menu->actions()) {
            const std::string prefix = top->text().toStdString() + "/";
            if (action->isSeparator()) {
                items.push_back(prefix + "-");
            } else {
                items.push_back(prefix + action->text().toStdString() + "=" +
                                std::to_string(action->property("commandId").toInt()));
            }
        }
    }
    return items;
}

TEST_F(DesignDialogTest, OpensModelessOverTheMainWindowWithTheStartingDesignShown) {
    Start();
    QWidget* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), window_);
    EXPECT_EQ(Title(), "Design Noise [-]");
    EXPECT_TRUE(testfiles::FileExists(DataFile("noise_design.trigger")));

    // Unit 1 of the starting design, and the design-wide values.
    const std::pair<int, const char*> shown[] = {
        {1022, "0.000"}, {1023, "1.000"},
        {1025, "0.000"}, {1051, "100"},
        {1052, "0"},     {1055, "0"},
        {1056, "0"},     {1013, "sine"},
        {1043, "none"},  {1050, "none"},
        {1005, "440.0"}, {1007, "50.0"},
        {1010, "0.0"},   {1037, "1.0"},
        {1039, "0.0"},   {1041, "0.0"},
        {1044, "1.0"},   {1046, "100.0"},
        {1048, "0.0"},   {1019, "44100"},
        {1018, "1.00"},  {1026, "channel[2] / 44100Hz / 16bit"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Text(id), text) << "control " << id;
    for (int id : {1016, 1017, 1020})
        EXPECT_FALSE(Button(id)->isChecked()) << id;
    EXPECT_TRUE(Button(1021)->isChecked());
    EXPECT_TRUE(Button(1021)->isCheckable());
    EXPECT_TRUE(qobject_cast<QPushButton*>(Button(1))->isDefault());
    EXPECT_EQ(Button(1)->text().toStdString(), "Build");

    // The wave lists hold the seven shapes in their order.
    for (int id : {1013, 1043, 1050}) {
        ASSERT_EQ(Combo(id)->count(), 7);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Combo(id)->itemText(i).toStdString(), kNoiseWaveTypeNames[i]);
    }
    // Four tabs at the bottom; only unit 1 is enabled.
    ASSERT_EQ(Tabs()->count(), 4);
    EXPECT_EQ(Tabs()->shape(), QTabBar::RoundedSouth);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Tabs()->tabText(i).toStdString(), std::to_string(i + 1));
        EXPECT_EQ(TabShowsEnabled(i), i == 0) << "tab " << i;
    }
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);

    // The original items in their order, with the added ones beside them; items with more
    // than one key name them all after a tab.
    const std::vector<std::string> expected_menu = {
        "File/Load *.qvnoise=40043",
        "File/Presets=0",
        "File/Save *.qvnoise=40028",
        "File/Save As *.qvnoise=40042",
        "File/Save Sound As=40038",
        "File/Match Sound...=40050",
        "File/-",
        "File/Initialize=40026",
        "File/-",
        "File/Close\tEsc=2",
        "Edit/Undo=40032",
        "Edit/Redo\tCtrl+Shift+Z, Ctrl+Y=40033",
        "Edit/-",
        "Edit/Copy=40046",
        "Edit/Copy Design=40044",
        "Edit/Paste Design=40045",
        "Edit/-",
        "Edit/Lock=0",
        "Edit/Randomize=40034",
        "Edit/Mutate=40035",
        "Edit/-",
        "Edit/Build\tCtrl+B, F5, Enter=1",
        "Edit/Play\tCtrl+P, Space=40037",
        "Setting/Build Quality=40049",
        "Setting/Auto Build=40036",
        "Setting/Play after Build=40039",
        "Setting/Spectrum=0",
        "Help/User Guide=40047",
        "Help/Shortcuts=40048",
    };
    EXPECT_EQ(MenuItems(dialog), expected_menu);
}

// One control's text and what the read-back makes of it.
struct ReadBackCase {
    int id;
    const char* text;
    std::function<double(const NoiseDesign&)> field;
    double expected;
};

TEST_F(DesignDialogTest, ReadBackTakesNineCharactersAndFallsBackOnUnparseableText) {
    Start();
    const auto main = [](const NoiseDesign& d) { return d.units[0].main_osc; };
    const ReadBackCase cases[] = {
        // Empty fields: 440 Hz, 100 % volume and offset, pan 0, 0 s and 0 %.
        {.id = 1005,
         .text = "",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 440.0},
        {.id = 1037,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.units[0].freq_osc.frequency_hz; },
         .expected = 440.0},
        {.id = 1007,
         .text = "",
         .field = [&](const NoiseDesign& d) { return main(d).volume_pct; },
         .expected = 100.0},
        {.id = 1046,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.units[0].volume_osc.volume_pct; },
         .expected = 100.0},
        {.id = 1010,
         .text = "",
         .field = [&](const NoiseDesign& d) { return main(d).offset_pct; },
         .expected = 100.0},
        {.id = 1041,
         .text = "abc",
         .field = [](const NoiseDesign& d) { return d.units[0].freq_osc.offset_pct; },
         .expected = 100.0},
        {.id = 1056,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.units[0].pan; },
         .expected = 0},
        {.id = 1056,
         .text = "-35",
         .field = [](const NoiseDesign& d) { return d.units[0].pan; },
         .expected = -35},
        {.id = 1051,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.units[0].points[0].volume_pct; },
         .expected = 0},
        {.id = 1022,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.units[0].points[0].time_ms; },
         .expected = 0},
        // Seconds to milliseconds, rounded half up.
        {.id = 1022,
         .text = "0.0004",
         .field = [](const NoiseDesign& d) { return d.units[0].points[0].time_ms; },
         .expected = 0},
        {.id = 1022,
         .text = "0.0005",
         .field = [](const NoiseDesign& d) { return d.units[0].points[0].time_ms; },
         .expected = 1},
        {.id = 1025,
         .text = "2.5",
         .field = [](const NoiseDesign& d) { return d.units[0].points[2].time_ms; },
         .expected = 2500},
        // Texts that no millisecond count can hold saturate (the clamp follows at Build).
        {.id = 1023,
         .text = "1e30",
         .field = [](const NoiseDesign& d) { return d.units[0].points[1].time_ms; },
         .expected = INT32_MAX},
        // Only the first nine characters count.
        {.id = 1019,
         .text = "1234567890",
         .field = [](const NoiseDesign& d) { return d.sample_count; },
         .expected = 123456789},
        {.id = 1005,
         .text = "12.3456789",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = static_cast<double>(NoiseFile_TenthsValue(123))},
        {.id = 1007,
         .text = "123456789.5",
         .field = [&](const NoiseDesign& d) { return main(d).volume_pct; },
         .expected = static_cast<double>(123456789.0f)},
        // A number at the start of the text is taken as "%f" takes it.
        {.id = 1005,
         .text = "  7.5",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 7.5},
        {.id = 1005,
         .text = "1,5",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 1.0},
        {.id = 1005,
         .text = "1e3",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 1000.0},
        {.id = 1019,
         .text = "",
         .field = [](const NoiseDesign& d) { return d.sample_count; },
         .expected = 0},
        // Only decimal numbers, as Config reads them: "inf", "nan" and their kin take the
        // values of text that is not a number; "0x10" is the 0 before its "x".
        {.id = 1005,
         .text = "inf",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 440.0},
        {.id = 1005,
         .text = "-Infinity",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 440.0},
        {.id = 1007,
         .text = "nan",
         .field = [&](const NoiseDesign& d) { return main(d).volume_pct; },
         .expected = 100.0},
        {.id = 1010,
         .text = " NAN(1)",
         .field = [&](const NoiseDesign& d) { return main(d).offset_pct; },
         .expected = 100.0},
        {.id = 1005,
         .text = "0x10",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = 0.0},
        {.id = 1039,
         .text = "0x1p4",
         .field = [](const NoiseDesign& d) { return d.units[0].freq_osc.volume_pct; },
         .expected = 0.0},
        {.id = 1023,
         .text = "inf",
         .field = [](const NoiseDesign& d) { return d.units[0].points[1].time_ms; },
         .expected = 0},
        {.id = 1023,
         .text = "nan",
         .field = [](const NoiseDesign& d) { return d.units[0].points[1].time_ms; },
         .expected = 0},
        {.id = 1023,
         .text = "0x10",
         .field = [](const NoiseDesign& d) { return d.units[0].points[1].time_ms; },
         .expected = 0},
        {.id = 1025,
         .text = "-.5e1x",
         .field = [](const NoiseDesign& d) { return d.units[0].points[2].time_ms; },
         .expected = -4999}, // -5000 ms + 0.5, truncated toward zero
        {.id = 1056,
         .text = "0x10",
         .field = [](const NoiseDesign& d) { return d.units[0].pan; },
         .expected = 0},
        {.id = 1019,
         .text = "0x10",
         .field = [](const NoiseDesign& d) { return d.sample_count; },
         .expected = 0},
        // Frequencies, volumes and offsets are held as the design file holds them: the
        // nearest tenth.
        {.id = 1005,
         .text = "3.33",
         .field = [&](const NoiseDesign& d) { return main(d).frequency_hz; },
         .expected = static_cast<double>(3.3f)},
        {.id = 1037,
         .text = "0.05",
         .field = [](const NoiseDesign& d) { return d.units[0].freq_osc.frequency_hz; },
         .expected = static_cast<double>(0.1f)},
        {.id = 1007,
         .text = "99.95",
         .field = [&](const NoiseDesign& d) { return main(d).volume_pct; },
         .expected = 100.0},
        {.id = 1010,
         .text = "0.15",
         .field = [&](const NoiseDesign& d) { return main(d).offset_pct; },
         .expected = static_cast<double>(0.2f)},
        {.id = 1044,
         .text = "-2.25",
         .field = [](const NoiseDesign& d) { return d.units[0].volume_osc.frequency_hz; },
         .expected = static_cast<double>(-2.3f)},
    };
    for (const ReadBackCase& c : cases) {
        DesignDialog_ShowUnit(0);
        Type(c.id, c.text);
        DesignDialog_ReadUnit(0);
        EXPECT_EQ(c.field(*DesignDialog_Design()), c.expected)
            << "control " << c.id << " text \"" << c.text << "\"";
    }

    // Lists, check boxes and Enable read back as they stand; nothing is clamped.
    DesignDialog_ShowUnit(0);
    Combo(1043)->setCurrentIndex(NOISE_WAVE_RECT2);
    Button(1017)->setChecked(true);
    Button(1021)->setChecked(false);
    Type(1039, "250.5");
    DesignDialog_ReadUnit(0);
    const NoiseUnit& unit = DesignDialog_Design()->units[0];
    EXPECT_EQ(unit.freq_osc.type, NOISE_WAVE_RECT2);
    EXPECT_EQ(unit.freq_osc.reverse, 1);
    EXPECT_EQ(unit.freq_osc.volume_pct, 250.5f);
    EXPECT_EQ(unit.enabled, 0);

    // The digit-only fields take digits only from the keyboard.
    Edit(1051)->clear();
    QTest::keyClicks(Edit(1051), "-4a2");
    EXPECT_EQ(Text(1051), "42");
}

TEST_F(DesignDialogTest, SecondsFollowSampleNumWhateverTheQuality) {
    Start();
    Type(1019, "22050");
    EXPECT_EQ(Text(1018), "0.50");
    DesignDialog_Quality()->samples_per_second = 11025;
    Type(1019, "441000");
    EXPECT_EQ(Text(1018), "10.00");
    Type(1019, "");
    EXPECT_EQ(Text(1018), "0.00");
}

// The builder's own bytes for a design and a format.
std::vector<uint8_t> BuilderBytes(const NoiseDesign& design, const BuildQuality& quality) {
    NoiseDesign copy;
    EXPECT_TRUE(NoiseDesign_Copy(&copy, &design));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(NoiseBuilder_Build(&bytes, &copy, quality.channels, quality.samples_per_second,
                                   quality.bits_per_sample));
    NoiseDesign_Release(&copy);
    return bytes;
}

TEST_F(DesignDialogTest, BuildClampsShowsAndGivesTheCurrentSampleTheBuildersBytes) {
    Start();
    // Unit 1: a saw bent by a slow sine, with an out-of-range frequency and volume.
    Combo(1013)->setCurrentIndex(NOISE_WAVE_SAW);
    Type(1005, "50000");
    Type(1007, "250");
    Combo(1043)->setCurrentIndex(NOISE_WAVE_SINE);
    Type(1037, "3");
    Type(1039, "40");
    Type(1023, "0.3");
    // Unit 2, panned left, read back by the tab change.
    DesignDialog_SelectTab(1);
    Button(1021)->click();
    Combo(1013)->setCurrentIndex(NOISE_WAVE_RANDOM);
    Type(1007, "80");
    Type(1056, "-160");
    Type(1051, "70");
    Type(1019, "44101");
    *DesignDialog_Quality() = BuildQuality{1, 22050, 8};

    // A play of the old sound is stopped at once.
    CurrentSample_Play();
    const QImage before = Draw_WorkImage()->copy();
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    EXPECT_EQ(CurrentSample_PlayId(), 0);

    // The design was clamped, and the shown unit shows its clamped pan.
    const NoiseDesign& design = *DesignDialog_Design();
    EXPECT_EQ(design.units[0].main_osc.frequency_hz, 44100.0f);
    EXPECT_EQ(design.units[0].main_osc.volume_pct, 200.0f);
    EXPECT_EQ(design.units[1].enabled, 1);
    EXPECT_EQ(design.units[1].pan, -100);
    EXPECT_EQ(Text(1056), "-100");
    EXPECT_EQ(design.sample_count, 44101);

    // 8-bit mono at 22050 Hz: 44101 samples at 44100 Hz are 22050 frames.
    const PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->samples_per_second, 22050);
    EXPECT_EQ(pcm->bits_per_sample, 8);
    EXPECT_EQ(pcm->head_count, 0);
    EXPECT_EQ(pcm->tail_count, 0);
    EXPECT_EQ(pcm->body_count, 22050);
    EXPECT_EQ(pcm->data, BuilderBytes(design, BuildQuality{1, 22050, 8}));
    // The tone is rebuilt for the stream, and the main view draws the new sound in the frame
    // that the posted update asks for.
    ASSERT_FALSE(CurrentSample_Voice()->tones.empty());
    EXPECT_FALSE(CurrentSample_Voice()->tones[0].samples.empty());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return *Draw_WorkImage() != before; }, 5000));

    // The clamped values show on unit 1's tab.
    DesignDialog_SelectTab(0);
    EXPECT_EQ(Text(1005), "44100.0");
    EXPECT_EQ(Text(1007), "200.0");
}

TEST_F(DesignDialogTest, EnterBuildsAndEscapeClosesKeepingWhatWasTyped) {
    Start();
    Edit(1005)->setFocus();
    Type(1005, "880");
    QTest::keyClick(Edit(1005), Qt::Key_Return);
    const PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->body_count, 44100);
    EXPECT_EQ(pcm->data, BuilderBytes(*DesignDialog_Design(), BuildQuality{}));
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 880.0f);

    // Typed and not built: Escape closes, and the next opening shows the typed value.
    Type(1005, "660");
    Type(1056, "-30");
    QTest::keyClick(Edit(1005), Qt::Key_Escape);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(testfiles::FileExists(DataFile("noise_design.trigger")));
    EXPECT_EQ(testfiles::ReadFile(DataFile("noise_design.rect")).size(), 20u);
    window_->RunCommand(CMD_EDIT_NOISE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(1005), "660.0");
    EXPECT_EQ(Text(1056), "-30");
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 660.0f);
}

TEST_F(DesignDialogTest, SaveWritesTheDesignHeldInMemoryNotTheTypedText) {
    const apptest::ScopedHome home(exe_);
    Start();
    Type(1005, "1000");
    Saver().save_as = exe_.File("first.qvnoise");
    DesignDialog_RunCommand(DESIGN_CMD_SAVE);
    // No file yet: the save dialog proposes noise.qvnoise in the user's documents folder.
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_EQ(Saver().proposed, home.Documents() + "/noise.qvnoise");
    EXPECT_EQ(Saver().title, "save qvnoise...");
    EXPECT_EQ(Saver().extension, "qvnoise");
    EXPECT_EQ(Saver().filter, (std::vector<std::string>{"qvnoise {*.qvnoise}", "*.qvnoise*",
                                                        "All files {*.*}", "*"}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Title(), "Design Noise [first.qvnoise]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), Saver().save_as);
    std::vector<uint8_t> last = testfiles::ReadFile(DataFile("qvnoise.lastpath"));
    ASSERT_EQ(last.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data())), exe_.path());

    NoiseDesign saved;
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(Saver().save_as.c_str(), &saved, &newer));
    EXPECT_EQ(saved.units[0].main_osc.frequency_hz, 440.0f);

    // Save again: the same file without a dialog, now with the frequency taken over by Build.
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    DesignDialog_RunCommand(DESIGN_CMD_SAVE);
    EXPECT_EQ(Saver().calls, 1);
    ASSERT_TRUE(NoiseFile_Load(Saver().save_as.c_str(), &saved, &newer));
    EXPECT_EQ(saved.units[0].main_osc.frequency_hz, 1000.0f);

    // Save As proposes noise.qvnoise in the last folder; Cancel changes nothing.
    Saver().save_as.clear();
    DesignDialog_RunCommand(DESIGN_CMD_SAVE_AS);
    EXPECT_EQ(Saver().calls, 2);
    EXPECT_EQ(Saver().proposed, exe_.path() + "/noise.qvnoise");
    EXPECT_EQ(Title(), "Design Noise [first.qvnoise]");

    // A failed save names the file and the cause and keeps title and path.
    const std::string unwritable = exe_.File("missing/second.qvnoise");
    Saver().save_as = unwritable;
    DesignDialog_RunCommand(DESIGN_CMD_SAVE_AS);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].caption, "error");
    EXPECT_EQ(Messages()[0].text,
              "save qvnoise error\n" + unwritable + ": No such file or directory");
    EXPECT_EQ(Title(), "Design Noise [first.qvnoise]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), exe_.File("first.qvnoise"));
    NoiseDesign_Release(&saved);
}

// A design file with units 1 and 2 enabled and given values of their own.
std::string WriteTwoUnitFile(const std::string& path) {
    NoiseDesign design = StartingDesign();
    design.sample_count = 22050;
    design.units[0].pan = 30;
    design.units[0].main_osc = {NOISE_WAVE_RECT, 220.0f, 80.0f, 25.0f, 1};
    design.units[1].enabled = 1;
    design.units[1].points[0] = {0, 60};
    design.units[1].main_osc = {NOISE_WAVE_SAW2, 55.5f, 120.0f, 0.0f, 0};
    design.units[1].volume_osc = {NOISE_WAVE_RANDOM, 8.0f, 50.0f, 0.0f, 0};
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    NoiseDesign_Release(&design);
    return path;
}

TEST_F(DesignDialogTest, LoadOfATwoUnitFileLeavesTabsThreeAndFourEmpty) {
    const apptest::ScopedHome home(exe_);
    Start();
    Chooser().choose = WriteTwoUnitFile(exe_.File("two.qvnoise"));
    DesignDialog_SelectTab(2);
    DesignDialog_RunCommand(DESIGN_CMD_LOAD);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kDesign);
    EXPECT_EQ(Chooser().start, home.Documents());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Title(), "Design Noise [two.qvnoise]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), Chooser().choose);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
    EXPECT_EQ(Text(1013), "rect");
    EXPECT_EQ(Text(1005), "220.0");
    EXPECT_EQ(Text(1056), "30");
    EXPECT_EQ(Text(1019), "22050");
    EXPECT_EQ(Text(1018), "0.50");
    EXPECT_TRUE(Button(1016)->isChecked());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TabShowsEnabled(i), i < 2) << "tab " << i;

    for (int tab : {2, 3}) {
        DesignDialog_SelectTab(tab);
        for (int id : {1022, 1023, 1025})
            EXPECT_EQ(Text(id), "0.000") << id;
        for (int id : {1051, 1052, 1055, 1056})
            EXPECT_EQ(Text(id), "0") << id;
        for (int id : {1005, 1007, 1010, 1037, 1039, 1041, 1044, 1046, 1048})
            EXPECT_EQ(Text(id), "0.0") << id;
        for (int id : {1013, 1043, 1050})
            EXPECT_EQ(Text(id), "none") << id;
        EXPECT_FALSE(Button(1021)->isChecked());
    }

    // The next Load starts in the folder of the last one.
    Chooser().choose.clear();
    DesignDialog_RunCommand(DESIGN_CMD_LOAD);
    EXPECT_EQ(Chooser().start, exe_.path());
    EXPECT_EQ(Title(), "Design Noise [two.qvnoise]");
}

TEST_F(DesignDialogTest, FailedLoadNamesTheFileAndKeepsTheDesign) {
    Start();
    const std::string good = WriteTwoUnitFile(exe_.File("two.qvnoise"));
    std::vector<uint8_t> newer = testfiles::ReadFile(good);
    newer[8] = 0x55; // version 20051029
    const std::string newer_path = exe_.File("newer.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(newer_path, newer));
    const std::string bad_path = exe_.File("bad.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(bad_path, {'Q', 'V', 'N', 'O'}));
    const std::string missing_path = exe_.File("missing.qvnoise");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {newer_path, "new format is..\n" + newer_path + ": written by a newer version"},
        {bad_path, "load qvnoise error\n" + bad_path + ": not a design file, or damaged"},
        {missing_path, "load qvnoise error\n" + missing_path + ": No such file or directory"},
    };
    NoiseDesign two;
    bool newer_format = false;
    ASSERT_TRUE(NoiseFile_Load(good.c_str(), &two, &newer_format));
    for (const Case& c : cases) {
        ASSERT_TRUE(DesignDialog_LoadFile(good.c_str()));
        DesignDialog_SelectTab(1);
        Messages().clear();
        Chooser().choose = c.path;
        DesignDialog_RunCommand(DESIGN_CMD_LOAD);
        ASSERT_EQ(Messages().size(), 1u) << c.path;
        EXPECT_EQ(Messages()[0].caption, "error");
        EXPECT_EQ(Messages()[0].text, c.message);
        // Nothing is lost: the design, the shown unit, the title and the file stay.
        EXPECT_TRUE(SameDesign(*DesignDialog_Design(), two)) << c.path;
        EXPECT_EQ(Title(), "Design Noise [two.qvnoise]");
        EXPECT_EQ(std::string(DesignDialog_CurrentPath()), good);
        EXPECT_EQ(Tabs()->currentIndex(), 1);
        EXPECT_EQ(DesignDialog_CurrentUnit(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(TabShowsEnabled(i), i < 2) << c.path << " tab " << i;
    }
    NoiseDesign_Release(&two);
}

TEST_F(DesignDialogTest, LoadFileOpensTheDialogWhenItIsClosed) {
    Start(false);
    const std::string file = WriteTwoUnitFile(exe_.File("two.qvnoise"));
    ASSERT_EQ(Dialog(), nullptr);
    EXPECT_TRUE(DesignDialog_LoadFile(file.c_str()));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->parentWidget(), window_);
    EXPECT_EQ(Title(), "Design Noise [two.qvnoise]");
    EXPECT_EQ(DesignDialog_Design()->units[1].main_osc.type, NOISE_WAVE_SAW2);
    std::vector<uint8_t> last = testfiles::ReadFile(DataFile("qvnoise.lastpath"));
    ASSERT_EQ(last.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data())), exe_.path());
    EXPECT_FALSE(DesignDialog_LoadFile(exe_.File("nothing.qvnoise").c_str()));
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(DesignDialogTest, InitializeOnTabThreeGivesTheStartingDesign) {
    Start();
    ASSERT_TRUE(DesignDialog_LoadFile(WriteTwoUnitFile(exe_.File("two.qvnoise")).c_str()));
    Type(1056, "45");
    Type(1025, "2.0");
    DesignDialog_SelectTab(2);
    Button(1021)->click();
    Type(1005, "1234");

    // Cancel changes nothing.
    std::string caption, text;
    AnswerQuestion(QMessageBox::Cancel, &caption, &text);
    DesignDialog_RunCommand(DESIGN_CMD_INITIALIZE);
    EXPECT_EQ(caption, "Initialize");
    EXPECT_EQ(text, "initialize design parameters");
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    EXPECT_EQ(Text(1005), "1234");
    EXPECT_EQ(DesignDialog_Design()->units[0].pan, 45);

    AnswerQuestion(QMessageBox::Ok, &caption, &text);
    DesignDialog_RunCommand(DESIGN_CMD_INITIALIZE);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
    const NoiseUnit& first = DesignDialog_Design()->units[0];
    EXPECT_EQ(first.pan, 0);
    EXPECT_EQ(first.points[2].time_ms, 0);
    EXPECT_EQ(first.points[2].volume_pct, 0);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
    EXPECT_EQ(Title(), "Design Noise [-]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), "");
    EXPECT_EQ(Text(1005), "440.0");
    EXPECT_EQ(Text(1056), "0");
    EXPECT_EQ(Text(1025), "0.000");
    EXPECT_TRUE(Button(1021)->isChecked());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TabShowsEnabled(i), i == 0) << "tab " << i;
}

TEST_F(DesignDialogTest, TabChangeReadsBackAndEnableSetsTheIconAtOnce) {
    Start();
    Type(1056, "-20");
    DesignDialog_SelectTab(1);
    EXPECT_EQ(DesignDialog_Design()->units[0].pan, -20);
    EXPECT_EQ(DesignDialog_CurrentUnit(), 1);
    EXPECT_FALSE(Button(1021)->isChecked());
    QTest::mouseClick(Button(1021), Qt::LeftButton);
    EXPECT_TRUE(TabShowsEnabled(1));
    // A choice reaches the design (and the working copy) at once.
    EXPECT_EQ(DesignDialog_Design()->units[1].enabled, 1);
    DesignDialog_SelectTab(0);
    EXPECT_EQ(DesignDialog_Design()->units[1].enabled, 1);
    EXPECT_EQ(Text(1056), "-20");
}

TEST_F(DesignDialogTest, TriggerAndPlacementFilesReopenTheDialogWhereItWas) {
    Start();
    Dialog()->move(60, 90);
    const QRect frame = Dialog()->frameGeometry();
    // Close from its menu: the trigger goes, the placement stays.
    QAction* close = nullptr;
    for (QAction* action : Dialog()->findChildren<QAction*>()) {
        if (action->property("commandId").toInt() == DESIGN_CMD_CLOSE) close = action;
    }
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(testfiles::FileExists(DataFile("noise_design.trigger")));
    WindowRect rect;
    int32_t show_state = 0;
    ASSERT_TRUE(WindowRectFile_Read("noise_design.rect", &rect, &show_state));
    EXPECT_EQ(rect.left, frame.left());
    EXPECT_EQ(rect.top, frame.top());
    EXPECT_EQ(show_state, 1);

    // Opened again: where it was, and the trigger is back.
    window_->RunCommand(CMD_EDIT_NOISE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->frameGeometry().topLeft(), frame.topLeft());
    EXPECT_TRUE(testfiles::FileExists(DataFile("noise_design.trigger")));

    // The program ends with the dialog open: the trigger stays, the next start opens it.
    Dialog()->move(100, 120);
    Stop();
    EXPECT_TRUE(testfiles::FileExists(DataFile("noise_design.trigger")));
    Start(false);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_EQ(Dialog()->frameGeometry().topLeft(), QPoint(100, 120));
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
}

TEST_F(DesignDialogTest, EditNoiseWhileOpenNeitherOpensAnotherNorMovesIt) {
    Start();
    QWidget* first = Dialog();
    first->move(110, 150);
    Type(1005, "777");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    window_->RunCommand(CMD_EDIT_NOISE);
    EXPECT_EQ(Dialog(), first);
    EXPECT_EQ(first->pos(), QPoint(110, 150));
    EXPECT_EQ(Text(1005), "777.0");
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "DLG_NOISE_DESIGN" && widget->isVisible()) ++dialogs;
    }
    EXPECT_EQ(dialogs, 1);

    // After Close a fresh dialog opens on the work that was there; Initialize still gives the
    // starting design.
    const NoiseDesign built = *DesignDialog_Design();
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    window_->RunCommand(CMD_EDIT_NOISE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_NE(Dialog(), first);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), built));
    EXPECT_EQ(Text(1005), "777.0");
    EXPECT_EQ(Title(), "Design Noise [-]*");
    std::string caption, text;
    AnswerQuestion(QMessageBox::Ok, &caption, &text);
    DesignDialog_RunCommand(DESIGN_CMD_INITIALIZE);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    window_->RunCommand(CMD_EDIT_NOISE);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
    EXPECT_EQ(Text(1005), "440.0");
}

// ---- The working copy -------------------------------------------------------------------

// The id of a process that has ended.
int32_t EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<int32_t>(child);
}

// The editor's status line.
QLabel* StatusLine() {
    return DesignDialog_Window()->findChild<QLabel*>(QStringLiteral("labelStatus"));
}

// The working copy as the data folder holds it now.
bool ReadWorkingCopy(const std::string& path, DesignState* state) {
    return DesignWorkCopy_ReadFile(path.c_str(), state);
}

TEST_F(DesignDialogTest, WorkSurvivesQuitAndACrashWithItsFileAndTab) {
    testfiles::TempDir dir;
    NoiseDesign saw = StartingDesign();
    saw.units[0].main_osc = {NOISE_WAVE_SAW, 300.0f, 80.0f, 0.0f, 0};
    saw.units[1].enabled = 1;
    saw.units[2].enabled = 1;
    const std::string saw_path = dir.File("saw.qvnoise");
    ASSERT_TRUE(NoiseFile_Save(saw_path.c_str(), &saw));
    Start();
    Chooser().choose = saw_path;
    DesignDialog_RunCommand(DESIGN_CMD_LOAD);
    ASSERT_EQ(Title(), "Design Noise [saw.qvnoise]");

    // Every change that reaches the design is in the working copy at once, before any close:
    // a crash after it loses nothing of it.
    DesignDialog_SelectTab(2);
    Type(1056, "-40");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    DesignState copy;
    ASSERT_TRUE(ReadWorkingCopy(DataFile(kDesignWorkCopyName), &copy));
    EXPECT_TRUE(SameDesign(copy.design, *DesignDialog_Design()));
    EXPECT_EQ(copy.design.units[2].pan, -40);
    EXPECT_EQ(copy.shown_unit, 2);
    EXPECT_EQ(copy.path, saw_path);
    const std::vector<uint8_t> after_build = testfiles::ReadFile(DataFile(kDesignWorkCopyName));

    // Typing that was not built yet reaches the copy when the program quits.
    Type(1005, "1234.5");
    Stop();
    DesignState quit;
    ASSERT_TRUE(ReadWorkingCopy(DataFile(kDesignWorkCopyName), &quit));
    EXPECT_EQ(quit.design.units[2].main_osc.frequency_hz, 1234.5f);

    // The next start reopens the editor on it: the design, the tab, the title, and Save
    // writes the same file again.
    Start(false);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), quit.design));
    EXPECT_EQ(DesignDialog_CurrentUnit(), 2);
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    EXPECT_EQ(Text(1056), "-40");
    EXPECT_EQ(Text(1005), "1234.5");
    EXPECT_TRUE(TabShowsEnabled(2));
    // The changes that the file does not hold yet are still marked after the restart.
    EXPECT_EQ(Title(), "Design Noise [saw.qvnoise]*");
    EXPECT_STREQ(DesignDialog_CurrentPath(), saw_path.c_str());
    DesignDialog_RunCommand(DESIGN_CMD_SAVE);
    EXPECT_EQ(Saver().calls, 0);
    EXPECT_EQ(Title(), "Design Noise [saw.qvnoise]");
    NoiseDesign saved = StartingDesign();
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(saw_path.c_str(), &saved, &newer));
    EXPECT_EQ(saved.units[2].pan, -40);

    // After a normal end the editor says nothing about where its design came from.
    EXPECT_TRUE(StatusLine()->isHidden());

    // As a crash leaves it: the copy written after the Build, the marker of a run that never
    // reached its shut-down, and the program starts afresh. The editor restores the copy and
    // says so on its status line, once in the run.
    Stop();
    ASSERT_TRUE(testfiles::WriteFile(DataFile(kDesignWorkCopyName), after_build));
    ASSERT_TRUE(testfiles::WriteFile(DataFile(RunMarker_Name(EndedProcessId()).c_str()), {}));
    Start(false);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(SameDesign(*DesignDialog_Design(), copy.design));
    EXPECT_EQ(DesignDialog_CurrentUnit(), 2);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(StatusLine()->isHidden());
    EXPECT_EQ(StatusLine()->text().toStdString(),
              "Restored the editor's work: the program did not end normally last time.");
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_->RunCommand(CMD_EDIT_NOISE);
    EXPECT_TRUE(StatusLine()->isHidden());
}

TEST_F(DesignDialogTest, ADamagedOrStrangeWorkingCopyGivesTheStartingDesign) {
    Start();
    Type(1005, "880");
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    const std::string path = DataFile(kDesignWorkCopyName);
    const std::vector<uint8_t> good = testfiles::ReadFile(path);
    ASSERT_FALSE(good.empty());

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"cut short",
         [&] {
             testfiles::WriteFile(path, {good.begin(), good.end() - 1});
         }},
        {"not a copy",
         [&] { testfiles::WriteFile(path, std::vector<uint8_t>(good.size(), 0xFF)); }},
        {"empty", [&] { testfiles::WriteFile(path, {}); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        {"a link to a whole copy",
         [&] {
             const std::string elsewhere = exe_.File("elsewhere.work");
             ASSERT_TRUE(testfiles::WriteFile(elsewhere, good));
             ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        ASSERT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
        make();
        window_->RunCommand(CMD_EDIT_NOISE);
        ASSERT_NE(Dialog(), nullptr);
        EXPECT_TRUE(SameDesign(*DesignDialog_Design(), StartingDesign()));
        EXPECT_EQ(Title(), "Design Noise [-]");
        EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
        EXPECT_TRUE(Messages().empty());
        DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The link was replaced by a copy of its own; the file it pointed to is untouched.
    EXPECT_EQ(testfiles::ReadFile(exe_.File("elsewhere.work")), good);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A typed value builds the same sound before it is saved and after the file is loaded again.
TEST_F(DesignDialogTest, WhatIsBuiltIsWhatIsSaved) {
    Start();
    Combo(1043)->setCurrentIndex(NOISE_WAVE_SINE);
    Type(1037, "3.3");
    Type(1039, "77.77");
    Type(1041, "0.15");
    Type(1005, "99.95");
    Type(1056, "-35");
    Type(1019, "26484");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    const std::vector<uint8_t> before = CurrentSample_Pcm()->data;
    ASSERT_EQ(before.size(), 26484u * 4);
    Saver().save_as = exe_.File("typed.qvnoise");
    DesignDialog_RunCommand(DESIGN_CMD_SAVE_AS);
    ASSERT_TRUE(testfiles::FileExists(Saver().save_as));
    Chooser().choose = Saver().save_as;
    DesignDialog_RunCommand(DESIGN_CMD_LOAD);
    EXPECT_EQ(Text(1037), "3.3");
    EXPECT_EQ(Text(1039), "77.8");
    EXPECT_EQ(Text(1005), "100.0");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    EXPECT_TRUE(CurrentSample_Pcm()->data == before) << "the reloaded design sounds otherwise";
}

} // namespace
} // namespace designtest
