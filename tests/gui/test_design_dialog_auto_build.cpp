// The Design Noise dialog's Randomize, Mutate and Auto Build in the running program: what builds
// and plays, and when; locked parts stay through Randomize.
#include "tests/gui/design_extras_fixture.h"

using namespace designtest;

namespace {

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

// Edit > Lock (also the dialog's context menu) locks parts of the shown unit: the items follow
// the tab, the locked names carry a lock sign, Randomize leaves the parts alone, undo takes a
// lock back.
TEST_F(DesignExtrasTest, LockedPartsStayThroughRandomize) {
    Start();
    DesignDialog_SetRandomSeed(3);
    Item("actionRandomize")->trigger();
    auto* lock = DesignDialog_Window()->findChild<QMenu*>("menuLock");
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->actions().size(), kDesignLockParts);
    EXPECT_EQ(DesignDialog_Window()->contextMenuPolicy(), Qt::CustomContextMenu);
    DesignDialog_SelectTab(1);
    lock->actions()[kLockPan]->trigger();
    lock->actions()[kLockMainOsc]->trigger();
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
    const QString lock_sign = QStringLiteral(" (locked)");
    EXPECT_TRUE(
        Control(1056)->parentWidget()->findChild<QLabel*>("panLabel")->text().endsWith(lock_sign));
    lock->actions()[kLockEffects]->trigger();
    auto* effects = DesignDialog_Window()->findChild<QGroupBox*>("PANEL_UNIT_EFFECTS");
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->title(), QStringLiteral("Effects (locked)"));
    const NoiseUnit kept = Design().units[1];
    Item("actionRandomize")->trigger();
    Item("actionMutate")->trigger();
    EXPECT_TRUE(NoiseUnit_EffectsEqual(Design().units[1], kept));
    EXPECT_EQ(Design().units[1].pan, kept.pan);
    EXPECT_EQ(Design().units[1].main_osc.frequency_hz, kept.main_osc.frequency_hz);
    EXPECT_EQ(Design().units[1].main_osc.type, kept.main_osc.type);
    // On another tab the items show that unit's locks.
    DesignDialog_SelectTab(0);
    EXPECT_FALSE(lock->actions()[kLockPan]->isChecked());
    EXPECT_EQ(effects->title(), QStringLiteral("Effects"));
    DesignDialog_SelectTab(1);
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
    lock->actions()[kLockPan]->trigger();
    EXPECT_FALSE(lock->actions()[kLockPan]->isChecked());
    Item("actionUndo")->trigger();
    EXPECT_TRUE(lock->actions()[kLockPan]->isChecked());
}

} // namespace
