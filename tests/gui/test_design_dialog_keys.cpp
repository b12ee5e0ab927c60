// The Design Noise dialog's keys and menu texts: every item's key works from a text field, the
// shortcut table binds every item, Help shows the guide and the list, and the newer items speak
// Japanese.
#include "tests/gui/design_extras_fixture.h"

using namespace designtest;

namespace {

// Each dialog item's keys must still fire while a QLineEdit has focus, and the field must keep its
// own editing keys.
TEST_F(DesignExtrasTest, KeysRunTheirItemsEvenFromATextField) {
    StartCapturing();
    ActivateDialog();
    // Each row pairs a menu item's object name with its exact shortcut list in order. Build has
    // two keys, so the QList comparison below also checks that Ctrl+B comes before F5.
    const struct {
        const char* item;
        std::vector<QKeySequence> keys;
    } shown[] = {
        {.item = "actionBuild",
         .keys = {QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::Key_F5)}},
        {.item = "actionLoad", .keys = {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {.item = "actionSave", .keys = {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {.item = "actionRandomize", .keys = {QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {.item = "actionMutate", .keys = {QKeySequence(Qt::CTRL | Qt::Key_M)}},
    };
    // The menu shows each item's keys beside it.
    for (const auto& row : shown)
        EXPECT_EQ(Item(row.item)->shortcuts(),
                  QList<QKeySequence>(row.keys.begin(), row.keys.end()))
            << row.item;

    // The focus assert matters: if the field never got focus, the keys would reach the dialog
    // directly and the text-field path would go untested.
    QLineEdit* field = Edit(1005);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // Ctrl+B must take over the typed text before building. The 550 typed here is expected in unit
    // 0's main oscillator frequency once the key is handled.
    Type(1005, "550");
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 550.0f);
    EXPECT_TRUE(HoldsTheDesignsSound());
    // Play after Build is off at this point, so building must not add anything to the mix.
    EXPECT_FALSE(MixSounds()) << "Build alone does not play";
    // The held sound is forgotten so that the HoldsTheDesignsSound check after F5 can only pass
    // through F5's own build.
    ForgetTheSound();
    Type(1005, "330");
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(DesignDialog_Design()->units[0].main_osc.frequency_hz, 330.0f);
    EXPECT_TRUE(HoldsTheDesignsSound());

    // Seed 7 makes the dialog's randomizing repeatable. The test replays the same calls on its own
    // DesignRandom to derive the expected design rather than hard-coding one.
    DesignDialog_SetRandomSeed(7);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    DesignRandom random;
    DesignRandom_Seed(&random, 7);
    NoiseDesign expected;
    // The local generator goes through Randomize and then Mutate in the same order as the dialog.
    // The expected mutation therefore depends on Randomize having consumed the same draws first.
    ASSERT_TRUE(DesignRandom_Randomize(&random, &expected));
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));
    // Focus is set on the field again so that Ctrl+M, like the other keys, is sent from the text
    // field.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    DesignRandom_Mutate(&random, &expected);
    EXPECT_TRUE(NoiseDesign_Equal(&expected, DesignDialog_Design()));

    // The saver stub answers with this path. `calls` counts how often the save prompt was raised,
    // so the test expects exactly one prompt and a file on disk.
    Saver().save_as = exe_.File("keys.qvnoise");
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_TRUE(testfiles::FileExists(Saver().save_as));
    // With no prepared answer, only the request itself is checked: one call, limited to design
    // files.
    Chooser().choose.clear();
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Chooser().calls, 1);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kDesign);
    // The keys the field keeps for itself still work there.
    field->setText(QStringLiteral("12"));
    // With "12" fully selected, Ctrl+X must cut it to an empty field. That shows the dialog's own
    // shortcuts do not take the field's standard editing keys.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(1005), "");
}

// Every row of the shortcut table with a menu item is bound to that item in its window, and
// the item shows its keys; Help opens the guide and the list of shortcuts.
TEST_F(DesignExtrasTest, TheShortcutTableBindsEveryItemAndHelpShowsGuideAndList) {
    // Every row of kShortcuts that names a command must resolve to a real QAction in the window it
    // belongs to.
    Start();
    for (const ShortcutRow& row : kShortcuts) {
        // Rows with command 0 have no menu item to bind and are skipped.
        if (row.command == 0) continue;
        // A row names either the main window or the design dialog, and only that window's actions
        // are searched.
        QWidget* window = row.window == ShortcutWindow::kMain ? static_cast<QWidget*>(window_)
                                                              : DesignDialog_Window();
        QAction* item = nullptr;
        // Items are matched by their "commandId" dynamic property, not by object name. If two
        // actions carried the same id, the last one found would be checked.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->property("commandId").toInt() == row.command) item = action;
        ASSERT_NE(item, nullptr) << row.english;
        QStringList bound;
        for (const QKeySequence& key : item->shortcuts())
            bound << key.toString(QKeySequence::PortableText);
        EXPECT_EQ(bound.join(", ").toStdString(), row.bound) << row.english;
        const std::vector<std::string> keys = Shortcut_AllKeys(row);
        // When a row lists more keys than are bound, or binds none, the item's text must carry the
        // table's key text after a tab. Redo's "\tCtrl+Shift+Z, Ctrl+Y" in the Japanese test is
        // one such case.
        if (keys.size() > 1 || bound.isEmpty()) {
            EXPECT_TRUE(item->text().endsWith(QLatin1Char('\t') + Shortcuts_Text(row)))
                << item->text().toStdString();
        }
    }

    // The guide must open as a visible window whose QTextBrowser holds the guide's heading text.
    window_->RunCommand(CMD_USER_GUIDE);
    QWidget* guide = Help_GuideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    auto* browser = guide->findChild<QTextBrowser*>("guideText");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("murmel Noise user guide"));
    // The editor's F1 brings the same window forward.
    DesignDialog_RunCommand(DESIGN_CMD_USER_GUIDE);
    // The dialog's own guide command must reuse the existing guide window rather than create a
    // second one.
    EXPECT_EQ(Help_GuideWindow(), guide);
    guide->close();

    // Starting at -1 means that, if the list never opened, the callback never ran and the
    // row-count check fails.
    int rows = -1;
    QString edit_noise_keys;
    // The answer is registered before the command because the list runs modally, and RunCommand
    // does not return until it is closed.
    modal::Answer([&](QWidget* list) {
        auto* table = list->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        rows = table->rowCount();
        // Column 1 holds the command name and column 2 its keys, as the lookup below relies on.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == "Edit Noise")
                edit_noise_keys = table->item(r, 2)->text();
        // Rejecting closes the modal list so that RunCommand at the next step can return.
        qobject_cast<QDialog*>(list)->reject();
    });
    window_->RunCommand(CMD_SHORTCUTS);
    EXPECT_EQ(rows, kShortcutRows);
    EXPECT_EQ(edit_noise_keys.toStdString(), "Ctrl+E");
}

// The test creates an empty qvn_temp/japanese.ico beside the executable before Start, and then
// expects Japanese mode to be on.
TEST_F(DesignExtrasTest, NewItemsSpeakJapaneseAndTheOriginalOnesStayEnglish) {
    // `mkdir -p` also succeeds when the folder already exists, so reruns do not fail here.
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    ASSERT_TRUE(testfiles::WriteFile(exe_.File("qvn_temp/japanese.ico"), {}));
    Start();
    ASSERT_TRUE(UiText_JapaneseMode());
    EXPECT_EQ(Item("actionUndo")->text().toStdString(), "元に戻す");
    // Redo has more keys than one, so its Japanese text carries them after a tab, as the shortcut
    // test requires.
    EXPECT_EQ(Item("actionRedo")->text().toStdString(), "やり直し\tCtrl+Shift+Z, Ctrl+Y");
    EXPECT_EQ(Item("actionPlayAfterBuild")->text().toStdString(), "ビルド後に再生");
    EXPECT_EQ(Item("actionCopyDesign")->text().toStdString(), "デザインをコピー");
    EXPECT_EQ(Item("actionRandomize")->text().toStdString(), "ランダム生成");
    EXPECT_EQ(Item("actionMutate")->text().toStdString(), "少し変化");
    EXPECT_EQ(Item("actionAutoBuild")->text().toStdString(), "自動ビルド");
    EXPECT_EQ(PresetMenu()->title().toStdString(), "プリセット");
    // The fourth preset entry must show its Japanese name too, so preset names go through the same
    // text table.
    EXPECT_EQ(PresetMenu()->actions()[3]->text().toStdString(), "爆発");
    // These older items keep their English text even in Japanese mode.
    EXPECT_EQ(Item("actionInitialize")->text().toStdString(), "Initialize");
    EXPECT_EQ(Item("actionCopy")->text().toStdString(), "Copy");
    // Every preset has its row in the menu table.
    for (const DesignPreset& preset : kDesignPresets) {
        // A linear search over kMenuTexts for each preset. A preset whose name has no English row
        // fails and is named in the message.
        bool found = false;
        for (const UiText& row : kMenuTexts)
            found |= std::string(row.english) == preset.name;
        EXPECT_TRUE(found) << preset.name;
    }
}

} // namespace
