// The program started in this process (the real start-up without its loop): the main
// window's title, view and size limits, and its commands, with the modal dialogs answered
// through their test seams.
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "output/sound_stream.h"
#include "shell/app_config.h"
#include "shell/app_main.h"
#include "shell/main_window.h"
#include "shell/message_dialog.h"
#include "shell/settings_window.h"
#include "sources/chooser/file_chooser.h"
#include "sources/pcm_buffer.h"
#include "support/test_files.h"
#include "view/current_sample.h"

namespace {

struct Shown {
    std::string text;
    std::string caption;
};
std::vector<Shown> g_messages;
void RecordMessage(QWidget*, const char* text, const char* caption) {
    g_messages.push_back({text, caption});
}

// The chooser answers with g_choose (empty: Cancel) and records what it was asked.
std::string g_choose;
std::string g_chooser_start;
int g_chooser_kinds = -1;
int g_chooser_calls = 0;
int AnswerChooser(QWidget*, ChooserRequest* request) {
    ++g_chooser_calls;
    g_chooser_start = request->path;
    g_chooser_kinds = request->kinds;
    if (g_choose.empty()) return 0;
    std::snprintf(request->path, kPathMax, "%s", g_choose.c_str());
    return 1;
}

// The save dialog answers with g_save_as (empty: Cancel) and records its arguments.
std::string g_save_as;
std::string g_save_proposed;
std::string g_save_title;
std::string g_save_extension;
int g_save_calls = 0;
bool AnswerSave(QWidget*, char* path, const char* title, const char* extension,
                const char* const*) {
    ++g_save_calls;
    g_save_proposed = path;
    g_save_title = title;
    g_save_extension = extension;
    if (g_save_as.empty()) return false;
    std::snprintf(path, kPathMax, "%s", g_save_as.c_str());
    return true;
}

void WriteWav(const std::string& path, int frames) {
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 16, frames));
    for (int i = 0; i < frames; ++i)
        pcm.data[2 * i + 1] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "test "));
}

class MainWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        runtime_ = new testfiles::TempDir;
        setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        ShowMessage_SetHandlerForTests(RecordMessage);
        SystemMessage_SetHandlerForTests(RecordMessage);
        FileChooser_SetHandlerForTests(AnswerChooser);
        ChooseSaveFile_SetHandlerForTests(AnswerSave);
    }
    static void TearDownTestSuite() {
        delete runtime_;
        runtime_ = nullptr;
    }
    void SetUp() override {
        g_messages.clear();
        g_choose.clear();
        g_save_as.clear();
        g_chooser_calls = 0;
        g_save_calls = 0;
    }
    void TearDown() override {
        if (started_) App_Shutdown();
    }
    void Start(bool japanese = false) {
        if (japanese) {
            ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
            ASSERT_TRUE(testfiles::WriteFile(exe_.File("qvn_temp/japanese.ico"), {}));
        }
        AppStartOptions options;
        options.executable_folder = exe_.path();
        options.run_loop = false;
        ASSERT_EQ(App_Run(options), 0);
        started_ = true;
        window_ = MainWindow_Instance();
        ASSERT_NE(window_, nullptr);
    }
    std::string Title() const { return window_->windowTitle().toStdString(); }

    static testfiles::TempDir* runtime_;
    testfiles::TempDir exe_; // the executable folder, with qvn_temp made by the start-up
    bool started_ = false;
    MainWindow* window_ = nullptr;
};
testfiles::TempDir* MainWindowTest::runtime_ = nullptr;

TEST_F(MainWindowTest, StartsWithEmptyViewTitleAndFixedHeight) {
    Start();
    EXPECT_EQ(window_->objectName().toStdString(), "Main");
    EXPECT_EQ(Title(), "murmel Noise [-]");
    EXPECT_TRUE(window_->CurrentFilePath().empty());
    EXPECT_TRUE(SoundStream_IsOpen());
    EXPECT_EQ(window_->View()->width(), 320);
    EXPECT_EQ(window_->View()->height(), 272);
    // Only wider: the height is fixed, the width never below the start width.
    EXPECT_EQ(window_->minimumHeight(), window_->maximumHeight());
    EXPECT_GE(window_->maximumWidth(), window_->minimumWidth());
    EXPECT_EQ(window_->View()->minimumWidth(), 320);
    // The view shows the grey background after the logo (no sound yet).
    const QImage* work = Draw_WorkImage();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(QColor(work->pixel(160, 100)), QColor(96, 96, 96));
    // The data folder was made beside the executable.
    EXPECT_TRUE(testfiles::FileExists(exe_.File("qvn_temp")));
}

TEST_F(MainWindowTest, SaveWithoutSoundIsRefusedAndWritesNothing) {
    Start();
    window_->RunCommand(CMD_SAVE_WAV);
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].text, "no sound to save");
    EXPECT_EQ(g_messages[0].caption, "error");
    EXPECT_EQ(g_save_calls, 0);
}

TEST_F(MainWindowTest, LoadThenSaveAndSaveAs) {
    Start();
    const std::string wav = exe_.File("first.wav");
    WriteWav(wav, 500);
    // The chooser starts in the executable folder (no wav.path, no wav_sample folder) and
    // lists WAV files only.
    g_choose = wav;
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(g_chooser_kinds, 1);
    EXPECT_EQ(g_chooser_start, exe_.path());
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(Title(), "murmel Noise [first.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), wav);
    ASSERT_NE(CurrentSample_Pcm(), nullptr);
    EXPECT_EQ(CurrentSample_Pcm()->body_count, 500);
    // wav.path keeps the folder.
    std::vector<uint8_t> last = testfiles::ReadFile(exe_.File("qvn_temp/wav.path"));
    ASSERT_EQ(last.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data())), exe_.path());

    // Save writes the current file again without a dialog.
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    window_->RunCommand(CMD_SAVE_WAV);
    EXPECT_EQ(g_save_calls, 0);
    EXPECT_TRUE(testfiles::FileExists(wav));

    // Save As proposes wave.wav in the last folder, and a cancel changes nothing.
    window_->RunCommand(CMD_SAVE_AS_WAV);
    EXPECT_EQ(g_save_calls, 1);
    EXPECT_EQ(g_save_proposed, exe_.path() + "/wave.wav");
    EXPECT_EQ(g_save_title, "Save Wave File..");
    EXPECT_EQ(g_save_extension, "wav");
    EXPECT_EQ(Title(), "murmel Noise [first.wav]");

    g_save_as = exe_.File("second.wav");
    window_->RunCommand(CMD_SAVE_AS_WAV);
    EXPECT_TRUE(testfiles::FileExists(g_save_as));
    EXPECT_EQ(Title(), "murmel Noise [second.wav]");
    EXPECT_EQ(testfiles::ReadFile(g_save_as).size(), testfiles::ReadFile(wav).size());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MainWindowTest, FailedLoadResetsTitleAndFailedSaveKeepsIt) {
    Start();
    const std::string wav = exe_.File("good.wav");
    WriteWav(wav, 300);
    g_choose = wav;
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_EQ(Title(), "murmel Noise [good.wav]");

    // A save into a folder that does not exist fails with the load text; title and file stay.
    g_save_as = exe_.File("missing/out.wav");
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, "load *.wav");
    EXPECT_EQ(g_messages[0].caption, "error");
    EXPECT_EQ(Title(), "murmel Noise [good.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), wav);

    // A file that is not a WAV: message, title "-", no current file, an empty sample.
    const std::string bad = exe_.File("bad.wav");
    ASSERT_TRUE(testfiles::WriteFile(bad, {'R', 'I', 'F', 'F', 1, 2}));
    g_choose = bad;
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[1].text, "load *.wav");
    EXPECT_EQ(Title(), "murmel Noise [-]");
    EXPECT_TRUE(window_->CurrentFilePath().empty());
    ASSERT_NE(CurrentSample_Pcm(), nullptr);
    EXPECT_TRUE(CurrentSample_Pcm()->data.empty());

    // A cancelled chooser changes nothing; it started in the folder of the last good load.
    g_choose.clear();
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(g_chooser_start, exe_.path());
    EXPECT_EQ(Title(), "murmel Noise [-]");
}

TEST_F(MainWindowTest, StartFolderPrefersWavSampleBesideTheProgram) {
    Start();
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("wav_sample")).c_str()), 0);
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(g_chooser_start, exe_.File("wav_sample"));
}

TEST_F(MainWindowTest, QuitWritesThePlacementFile) {
    Start();
    window_->RunCommand(CMD_QUIT);
    const std::vector<uint8_t> rect = testfiles::ReadFile(exe_.File("qvn_temp/main.rect"));
    ASSERT_EQ(rect.size(), 20u);
    EXPECT_EQ(testfiles::GetU32(rect, 16), 1u); // normal show state
    const int32_t width = static_cast<int32_t>(testfiles::GetU32(rect, 8)) -
                          static_cast<int32_t>(testfiles::GetU32(rect, 0));
    EXPECT_GE(width, 320);
}

TEST_F(MainWindowTest, JapaneseModeFromTheTriggerFile) {
    Start(true);
    EXPECT_EQ(Title(), "ムルメルノイズ [-]");
    QStringList titles;
    for (QAction* action : window_->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles.join("|").toStdString(), "ファイル|Edit|設定|その他");
    const std::string bad = exe_.File("bad.wav");
    ASSERT_TRUE(testfiles::WriteFile(bad, {0}));
    g_choose = bad;
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, "音源の読み込みに失敗しました");
    EXPECT_EQ(g_messages[0].caption, "エラー");
}

TEST_F(MainWindowTest, SoundStreamFailureShowsInitializeSoundAndEndsWithOne) {
    // A config.bin asking for three channels: the stream refuses the format.
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.channels = 3;
    ASSERT_TRUE(AppConfig_Save(exe_.File("qvn_temp/config.bin").c_str(), &config));
    AppStartOptions options;
    options.executable_folder = exe_.path();
    options.run_loop = false;
    EXPECT_EQ(App_Run(options), 1);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, "initialize sound");
    EXPECT_EQ(g_messages[0].caption, "error");
    EXPECT_EQ(MainWindow_Instance(), nullptr);
    EXPECT_FALSE(SoundStream_IsOpen());
}

TEST(AppCommandLine, PathTakenFromTheFirstArgument) {
    EXPECT_EQ(App_TakeCommandLinePath("\"/tmp/a b.wav\" rest"), "/tmp/a b.wav");
    EXPECT_EQ(App_TakeCommandLinePath("\"/tmp/open"), "/tmp/open");
    EXPECT_EQ(App_TakeCommandLinePath("/tmp/x.qvnoise"), "/tmp/x.qvnoise");
    EXPECT_EQ(App_TakeCommandLinePath(std::string(300, 'a')).size(), 259u);
}

} // namespace
