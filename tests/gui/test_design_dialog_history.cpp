// The Design Noise dialog's undo and redo: every kind of change is one step, typing is undone
// first, and two hundred steps are kept.
#include "tests/gui/design_extras_fixture.h"

using namespace designtest;

namespace {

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
        {.what = "read back by Build",
         .make =
             [] {
                 Type(1005, "880");
                 DesignDialog_RunCommand(DESIGN_CMD_BUILD);
             }},
        {.what = "read back by a tab change",
         .make =
             [] {
                 DesignDialog_SelectTab(2);
                 Type(1056, "-50");
                 DesignDialog_SelectTab(1);
             }},
        {.what = "a preset", .make = [] { PresetMenu()->actions()[6]->trigger(); }},
        {.what = "Load",
         .make =
             [&saw_path] {
                 Chooser().choose = saw_path;
                 Item("actionLoad")->trigger();
             }},
        {.what = "Copy",
         .make =
             [] {
                 modal::Answer([](QWidget* copy) {
                     auto* to = copy->findChild<QComboBox*>("comboTo");
                     ASSERT_NE(to, nullptr);
                     to->setCurrentIndex(3);
                     copy->findChild<QPushButton*>("okButton")->click();
                 });
                 Item("actionCopy")->trigger();
             }},
        {.what = "Initialize",
         .make =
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

} // namespace
