// FLAC and Ogg Vorbis from the main window: Save As by the chosen file type or the typed
// extension, Save in the current file's type, the export messages in both languages, and the
// real save dialog's file types.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

#include "engine/shell/app_config.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "engine/view/current_sample.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/sources/chooser/file_chooser.h"
#include "modal_answer.h"
#include "tests/gui/app_fixture.h"
#include "tests/support/sound_decode.h"
#include "tests/support/test_files.h"

namespace {

using apptest::Chooser;
using apptest::Messages;
using apptest::Saver;

std::string Magic(const std::string& path) {
    const std::vector<uint8_t> bytes = testfiles::ReadFile(path);
    return bytes.size() < 4 ? std::string() : std::string(bytes.begin(), bytes.begin() + 4);
}

class ExportTest : public apptest::AppTest {
  protected:
    void TearDown() override {
        SoundExport_SetLibraryNameForTests(nullptr);
        AppTest::TearDown();
    }
    // Starts the program and loads a mono 16-bit sound as the current sample.
    void StartWithSound(bool japanese = false) {
        StartApp(japanese);
        if (HasFatalFailure()) return;
        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 16, 700));
        for (size_t i = 0; i < pcm.data.size(); ++i)
            pcm.data[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
        Chooser().choose = exe_.File("loaded.wav");
        ASSERT_TRUE(PcmBuffer_WriteWav(Chooser().choose.c_str(), &pcm, "test "));
        window_->RunCommand(CMD_LOAD_WAV);
        ASSERT_TRUE(Messages().empty());
        sound_ = pcm.data;
    }

    std::vector<uint8_t> sound_;
};

TEST_F(ExportTest, SaveAsWritesTheChosenTypeUnlessTheNameSaysOtherwise) {
    StartWithSound();
    struct Case {
        int filter;       // the file type chosen in the dialog
        const char* name; // the name it returns
        const char* magic;
    };
    const Case cases[] = {
        {.filter = 1, .name = "a.flac", .magic = "fLaC"},
        {.filter = 2, .name = "b", .magic = "OggS"},
        {.filter = 0, .name = "c.FLAC", .magic = "fLaC"},
        {.filter = 1, .name = "d.wav", .magic = "RIFF"},
        {.filter = 3, .name = "e.bin", .magic = "RIFF"},
        {.filter = 2, .name = "f.ogg", .magic = "OggS"},
        {.filter = 3, .name = "g.ogg", .magic = "OggS"},
        {.filter = 0, .name = "h.wav", .magic = "RIFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saver().save_as = exe_.File(c.name);
        Saver().filter_answer = c.filter;
        window_->RunCommand(CMD_SAVE_AS_WAV);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Saver().filter_shown, 0); // WAV is shown first
        EXPECT_EQ(Magic(Saver().save_as), c.magic);
        EXPECT_EQ(WindowTitle(), std::string("murmel Noise [") + c.name + "]");
        EXPECT_EQ(window_->CurrentFilePath(), Saver().save_as);
    }
    EXPECT_EQ(Saver().filter,
              (std::vector<std::string>{"wav {*.wav}", "*.wav", "FLAC {*.flac}", "*.flac",
                                        "Ogg Vorbis {*.ogg}", "*.ogg", "All files {*.*}", "*"}));
    // FLAC holds exactly the sound; WAV is the WAV writer's bytes as before.
    EXPECT_TRUE(testfiles::DecodeToPcmBytes(exe_.File("a.flac"), 16) == sound_);
    std::vector<uint8_t> wav;
    ASSERT_TRUE(PcmBuffer_EncodeWav(CurrentSample_Pcm(), AppVersion_WavTag().c_str(), &wav));
    EXPECT_TRUE(testfiles::ReadFile(exe_.File("h.wav")) == wav);
    EXPECT_TRUE(testfiles::ReadFile(exe_.File("e.bin")) == wav);
}

TEST_F(ExportTest, SaveKeepsTheCurrentFilesType) {
    StartWithSound();
    Saver().save_as = exe_.File("kept.flac");
    Saver().filter_answer = 1;
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Magic(Saver().save_as), "fLaC");
    ASSERT_EQ(std::remove(Saver().save_as.c_str()), 0);
    window_->RunCommand(CMD_SAVE_WAV);
    EXPECT_EQ(Saver().calls, 1); // no dialog for Save
    EXPECT_EQ(Magic(Saver().save_as), "fLaC");
    EXPECT_TRUE(testfiles::DecodeToPcmBytes(Saver().save_as, 16) == sound_);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ExportTest, FailedExportNamesTheFileAndTheCause) {
    StartWithSound();
    Saver().save_as = exe_.File("missing/out.flac");
    Saver().filter_answer = 1;
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "could not save " + Saver().save_as + ":\r\nNo such file or directory");
    EXPECT_EQ(WindowTitle(), "murmel Noise [loaded.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), exe_.File("loaded.wav"));
}

TEST_F(ExportTest, MissingLibraryIsReportedInJapaneseAndTheFileKept) {
    StartWithSound(true);
    Saver().save_as = exe_.File("old.ogg");
    ASSERT_TRUE(testfiles::WriteFile(Saver().save_as, {1, 2, 3}));
    SoundExport_SetLibraryNameForTests("libsndfile-not-there.so.1");
    Saver().filter_answer = 2;
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Messages().size(), 1u);
    const std::string expected_start = Saver().save_as +
                                       " を保存できませんでした:\r\nFLAC と Ogg Vorbis の保存には "
                                       "libsndfile が必要ですが、読み込めませんでした:\r\n"
                                       "libsndfile-not-there.so.1: ";
    EXPECT_EQ(Messages()[0].text.rfind(expected_start, 0), 0u) << Messages()[0].text;
    EXPECT_EQ(testfiles::ReadFile(Saver().save_as), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(window_->CurrentFilePath(), exe_.File("loaded.wav"));
}

// The real dialog: the type shown first is preselected with its extension as the default
// suffix; choosing another type in the list changes the extension of the proposed name and
// the one a bare name gets, and the chosen type is reported.
TEST(ExportSaveDialog, ChosenTypeGivesItsExtension) {
    ChooseSaveFileOfType_SetHandlerForTests(nullptr);
    testfiles::TempDir dir;
    const char* const filter[] = {"wav {*.wav}",
                                  "*.wav",
                                  "FLAC {*.flac}",
                                  "*.flac",
                                  "Ogg Vorbis {*.ogg}",
                                  "*.ogg",
                                  "All files {*.*}",
                                  "*",
                                  ""};
    char path[kPathMax];
    std::snprintf(path, sizeof path, "%s", dir.File("wave.wav").c_str());
    int index = 2;
    modal::Answer([&](QWidget* widget) {
        modal::Watchdog(widget);
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Ogg Vorbis {*.ogg} (*.ogg)"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("ogg"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        // Up from Ogg Vorbis to FLAC, as the user picks it in the list.
        QTest::keyClick(types, Qt::Key_Up);
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("FLAC {*.flac} (*.flac)"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("flac"));
        name->setText(QStringLiteral("boom"));
        static_cast<QDialog*>(dialog)->accept(); // accept() is protected in QFileDialog
    });
    ASSERT_TRUE(ChooseSaveFileOfType(nullptr, path, "Save Wave File..", "wav", filter, &index));
    EXPECT_EQ(std::string(path), dir.File("boom.flac"));
    EXPECT_EQ(index, 1);
}

} // namespace
