// File > Match Sound... in the running program: a tiny match becomes the design as one undo
// step, and Cancel stops a long search keeping the best design so far, which Close leaves out.
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/match/match_distance.h"
#include "engine/match/match_search.h"
#include "engine/match/match_target.h"
#include "engine/sources/pcm_buffer.h"
#include "gui/design/dialogs/match_dialog.h"
#include "gui/design/dialogs/sonogram_view.h"
#include "tests/gui/design_dialog_access.h"
#include "tests/gui/test_design_dialog_fixture.h"

using namespace designtest;

namespace {

// A 16-bit mono WAV of half a second of a decaying 660 Hz tone at 22050 Hz.
bool WriteTone(const std::string& path) {
    constexpr int32_t kRate = 22050, kFrames = 11025;
    PcmBuffer pcm;
    if (!PcmBuffer_CreateSilent(&pcm, 1, kRate, 16, kFrames)) return false;
    for (int32_t f = 0; f < kFrames; ++f) {
        const double level = 0.5 * (1.0 - static_cast<double>(f) / kFrames);
        const auto v = static_cast<int16_t>(level * 32767 * std::sin(2.0 * M_PI * 660 * f / kRate));
        pcm.data[static_cast<size_t>(f) * 2] = static_cast<uint8_t>(v & 0xff);
        pcm.data[static_cast<size_t>(f) * 2 + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
    return PcmBuffer_WriteWav(path.c_str(), &pcm, "t");
}

// Handles the dialog's events until `done` holds (the search posts its progress and its end
// as events), or fails after a generous bound so that a dialog that never ends fails the test.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

QPushButton* ButtonOf(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}
QString StatusOf(QWidget* dialog) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("labelStatus"));
    return label != nullptr ? label->text() : QString();
}

class MatchDialogTest : public DesignDialogTest {
  protected:
    // The program with the dialog open in a home folder of its own, the target written and
    // handed to the chooser; before_ is the design before any match.
    void StartWithTarget() {
        home_ = std::make_unique<apptest::ScopedHome>(exe_);
        Start();
        ASSERT_NE(DesignDialog_Design(), nullptr);
        target_ = exe_.File("tone.wav");
        ASSERT_TRUE(WriteTone(target_));
        before_ = *DesignDialog_Design();
        Chooser().choose = target_;
    }
    void TearDown() override {
        MatchDialog_SetEvaluations(0);
        home_.reset();
        DesignDialogTest::TearDown();
    }

    std::unique_ptr<apptest::ScopedHome> home_;
    std::string target_;
    NoiseDesign before_;
};

TEST_F(MatchDialogTest, ATinyMatchBecomesTheDesignInOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(StartWithTarget());
    MatchDialog_SetEvaluations(48);
    bool answered = false;
    modal::Answer([&](QWidget* dialog) {
        QPushButton* use = ButtonOf(dialog, "buttonUse");
        ASSERT_NE(use, nullptr);
        EXPECT_FALSE(use->isEnabled()); // nothing to use before the search ends
        ASSERT_TRUE(WaitFor([use]() { return use->isEnabled(); }));
        EXPECT_TRUE(StatusOf(dialog).startsWith(QStringLiteral("Done: distance ")))
            << StatusOf(dialog).toStdString();
        EXPECT_FALSE(ButtonOf(dialog, "buttonCancel")->isEnabled());
        // The spectrograms side by side: the target's is the view's analysis of the target,
        // and the best design's spans the same time with sound in it.
        auto* target_view = static_cast<SpectrogramView*>(
            dialog->findChild<QWidget*>(QStringLiteral("spectrumTarget")));
        auto* best_view = static_cast<SpectrogramView*>(
            dialog->findChild<QWidget*>(QStringLiteral("spectrumBest")));
        ASSERT_NE(target_view, nullptr);
        ASSERT_NE(best_view, nullptr);
        MatchTarget shown;
        FileError read_error;
        ASSERT_TRUE(MatchTarget_Read(target_.c_str(), &shown, &read_error));
        SpectrogramGrid expected_grid;
        ASSERT_TRUE(Spectrogram_Compute(shown.samples.data(),
                                        static_cast<int64_t>(shown.samples.size()), kMatchRate,
                                        SpectrogramView_Settings(), &expected_grid));
        EXPECT_EQ(target_view->grid().level_db, expected_grid.level_db);
        EXPECT_FALSE(target_view->image().isNull());
        const SpectrogramGrid& best = best_view->grid();
        ASSERT_EQ(best.columns, expected_grid.columns);
        EXPECT_FALSE(best_view->image().isNull());
        EXPECT_GT(*std::max_element(best.level_db.begin(), best.level_db.end()),
                  best.floor_db + 20.0f);
        if (const char* shot = std::getenv("MURMEL_MATCH_SHOT")) dialog->grab().save(shot);
        answered = true;
        use->click();
    });
    DesignDialog_RunCommand(DESIGN_CMD_MATCH_SOUND);
    ASSERT_TRUE(answered);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kWav);
    EXPECT_TRUE(Messages().empty());

    // The design is the search's own result for that target and budget.
    MatchTarget read;
    FileError error;
    ASSERT_TRUE(MatchTarget_Read(target_.c_str(), &read, &error));
    MatchOptions options;
    options.evaluations = 48;
    options.seed = 1;
    MatchResult expected;
    std::string why;
    ASSERT_TRUE(Match_Run(read, options, nullptr, nullptr, nullptr, &expected, &why)) << why;
    NoiseDesign_Clamp(&expected.design);
    const NoiseDesign matched = *DesignDialog_Design();
    EXPECT_TRUE(NoiseDesign_Equal(&expected.design, &matched));
    EXPECT_FALSE(NoiseDesign_Equal(&before_, &matched));
    EXPECT_EQ(Title(), "Design Noise [-]*");

    // One undo step brings the design before back; redo the match.
    DesignDialog_RunCommand(DESIGN_CMD_UNDO);
    EXPECT_TRUE(NoiseDesign_Equal(&before_, DesignDialog_Design()));
    DesignDialog_RunCommand(DESIGN_CMD_REDO);
    EXPECT_TRUE(NoiseDesign_Equal(&matched, DesignDialog_Design()));
}

TEST_F(MatchDialogTest, CancelStopsTheSearchAndCloseKeepsTheDesign) {
    ASSERT_NO_FATAL_FAILURE(StartWithTarget());
    MatchDialog_SetEvaluations(0); // a search of 20 s
    bool answered = false;
    modal::Answer([&](QWidget* dialog) {
        // The first progress shows, then Cancel ends the search with the best design so far.
        ASSERT_TRUE(WaitFor([dialog]() { return !StatusOf(dialog).isEmpty(); }));
        ButtonOf(dialog, "buttonCancel")->click();
        QPushButton* use = ButtonOf(dialog, "buttonUse");
        ASSERT_TRUE(WaitFor([use]() { return use->isEnabled(); }));
        EXPECT_TRUE(StatusOf(dialog).startsWith(QStringLiteral("Cancelled: distance ")))
            << StatusOf(dialog).toStdString();
        answered = true;
        ButtonOf(dialog, "buttonClose")->click();
    });
    DesignDialog_RunCommand(DESIGN_CMD_MATCH_SOUND);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(NoiseDesign_Equal(&before_, DesignDialog_Design()));

    // A file that is no sound: the error names it, and no search starts.
    const std::string text = exe_.File("notes.wav");
    ASSERT_TRUE(testfiles::WriteFile(text, {'h', 'e', 'l', 'l', 'o'}));
    Chooser().choose = text;
    DesignDialog_RunCommand(DESIGN_CMD_MATCH_SOUND);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].text.find(text), std::string::npos) << Messages()[0].text;
    EXPECT_TRUE(NoiseDesign_Equal(&before_, DesignDialog_Design()));
}

} // namespace
