// The Design Noise dialog's presets, playing and saving the sound, and the design on the
// clipboard, in the running program.
#include "tests/gui/design_extras_fixture.h"

using namespace designtest;

namespace {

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
        FileError error;
        ASSERT_TRUE(DesignPreset_Load(bytes.constData(), static_cast<int32_t>(bytes.size()),
                                      &expected, &error));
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

} // namespace
