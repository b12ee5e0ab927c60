// The program started in this process (the real start-up without its loop): the main
// window's title, view and size limits, and its commands, with the modal dialogs answered
// through their test seams.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/app_config.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/draw/draw.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/sources/chooser/file_chooser.h"
#include "murmel_version.h"
#include "tests/gui/app_fixture.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

using apptest::Chooser;
using apptest::Messages;
using apptest::Saver;

void WriteWav(const std::string& path, int frames) {
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 16, frames));
    for (int i = 0; i < frames; ++i)
        pcm.data[2 * i + 1] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "test "));
}

using MainWindowTest = apptest::AppTest;

TEST_F(MainWindowTest, StartsWithEmptyViewTitleAndFixedHeight) {
    StartApp();
    EXPECT_EQ(window_->objectName().toStdString(), "Main");
    EXPECT_EQ(WindowTitle(), "murmel Noise [-]");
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

// Wayland desktops match the window to its desktop entry (installed as MURMEL_APP_ID
// ".desktop") by the name the start-up gives.
TEST_F(MainWindowTest, StartNamesTheDesktopEntry) {
    QGuiApplication::setDesktopFileName(QString());
    StartApp();
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), MURMEL_APP_ID);
    EXPECT_EQ(std::string(MURMEL_APP_ID).find(".desktop"), std::string::npos);
}

TEST_F(MainWindowTest, SaveWithoutSoundIsRefusedAndWritesNothing) {
    StartApp();
    window_->RunCommand(CMD_SAVE_WAV);
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].text, "no sound to save");
    EXPECT_EQ(Messages()[0].caption, "error");
    EXPECT_EQ(Saver().calls, 0);
}

TEST_F(MainWindowTest, LoadThenSaveAndSaveAs) {
    const apptest::ScopedHome home(exe_);
    StartApp();
    const std::string wav = exe_.File("first.wav");
    WriteWav(wav, 500);
    // The chooser starts in the user's documents folder (no wav.path, no wav_sample folder
    // beside the program) and lists WAV files only.
    Chooser().choose = wav;
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kWav);
    EXPECT_EQ(Chooser().start, home.Documents());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(WindowTitle(), "murmel Noise [first.wav]");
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
    EXPECT_EQ(Saver().calls, 0);
    EXPECT_TRUE(testfiles::FileExists(wav));

    // Save As proposes wave.wav in the last folder, and a cancel changes nothing.
    window_->RunCommand(CMD_SAVE_AS_WAV);
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_EQ(Saver().proposed, exe_.path() + "/wave.wav");
    EXPECT_EQ(Saver().title, "Save Wave File..");
    EXPECT_EQ(Saver().extension, "wav");
    EXPECT_EQ(WindowTitle(), "murmel Noise [first.wav]");

    Saver().save_as = exe_.File("second.wav");
    window_->RunCommand(CMD_SAVE_AS_WAV);
    EXPECT_TRUE(testfiles::FileExists(Saver().save_as));
    EXPECT_EQ(WindowTitle(), "murmel Noise [second.wav]");
    EXPECT_EQ(testfiles::ReadFile(Saver().save_as).size(), testfiles::ReadFile(wav).size());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowTest, FailedLoadOrSaveNamesTheFileAndCauseAndKeepsEverything) {
    StartApp();
    const std::string wav = exe_.File("good.wav");
    WriteWav(wav, 300);
    Chooser().choose = wav;
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_EQ(WindowTitle(), "murmel Noise [good.wav]");
    const std::vector<uint8_t> sound = CurrentSample_Pcm()->data;

    // A save into a folder that does not exist fails with the save text, the file and the
    // cause; title and file stay.
    Saver().save_as = exe_.File("missing/out.wav");
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "save *.wav\n" + Saver().save_as + ": No such file or directory");
    EXPECT_EQ(Messages()[0].caption, "error");
    EXPECT_EQ(WindowTitle(), "murmel Noise [good.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), wav);

    // Files that cannot be loaded: the message names each and its cause, and the sound, its
    // file and the title stay.
    const std::string bad = exe_.File("bad.wav");
    ASSERT_TRUE(testfiles::WriteFile(bad, {'R', 'I', 'F', 'F', 1, 2}));
    const std::string text = exe_.File("notes.wav");
    ASSERT_TRUE(testfiles::WriteFile(text, {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("folder.wav")).c_str()), 0);
    const struct {
        std::string path;
        std::string cause;
    } cases[] = {
        {bad, "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more"},
        {text, "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more"},
        {exe_.File("gone.wav"), "No such file or directory"},
        {exe_.File("folder.wav"), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Messages().clear();
        Chooser().choose = c.path;
        window_->RunCommand(CMD_LOAD_WAV);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].text, "load *.wav\n" + c.path + ": " + c.cause);
        EXPECT_EQ(Messages()[0].caption, "error");
        EXPECT_EQ(WindowTitle(), "murmel Noise [good.wav]");
        EXPECT_EQ(window_->CurrentFilePath(), wav);
        ASSERT_NE(CurrentSample_Pcm(), nullptr);
        EXPECT_EQ(CurrentSample_Pcm()->body_count, 300);
        EXPECT_EQ(CurrentSample_Pcm()->data, sound);
    }
    // The kept sound still plays: its tone was not freed.
    EXPECT_EQ(CurrentSample_Voice()->tones[0].body_frames, 600);

    // Save still writes the loaded file, without a dialog.
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    const int asked = Saver().calls;
    window_->RunCommand(CMD_SAVE_WAV);
    EXPECT_EQ(Saver().calls, asked);
    EXPECT_TRUE(testfiles::FileExists(wav));

    // A cancelled chooser changes nothing; it started in the folder of the last good load.
    Chooser().choose.clear();
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(Chooser().start, exe_.path());
    EXPECT_EQ(WindowTitle(), "murmel Noise [good.wav]");
}

// Every road that builds writes over the loaded sound: the sound then belongs to no file, and
// Save asks for a name instead of overwriting the file it was loaded from.
TEST_F(MainWindowTest, BuildMakesTheSoundUntitledSoSaveAsksForAName) {
    StartApp();
    window_->RunCommand(CMD_EDIT_NOISE);
    ASSERT_NE(DesignDialog_Window(), nullptr);
    const std::string wav = exe_.File("tone.wav");
    WriteWav(wav, 500);
    const std::vector<uint8_t> tone = testfiles::ReadFile(wav);
    const struct {
        const char* name;
        int command;
    } builds[] = {
        {.name = "Build", .command = DESIGN_CMD_BUILD},
        {.name = "Randomize", .command = DESIGN_CMD_RANDOMIZE},
        {.name = "Mutate", .command = DESIGN_CMD_MUTATE},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(build.name);
        Chooser().choose = wav;
        window_->RunCommand(CMD_LOAD_WAV);
        ASSERT_EQ(WindowTitle(), "murmel Noise [tone.wav]");
        DesignDialog_RunCommand(build.command);
        ASSERT_NE(CurrentSample_Pcm()->body_count, 500);
        EXPECT_EQ(WindowTitle(), "murmel Noise [-]");
        EXPECT_TRUE(window_->CurrentFilePath().empty());
        // Save is Save As now; cancelled, nothing is written.
        const int asked = Saver().calls;
        Saver().save_as.clear();
        window_->RunCommand(CMD_SAVE_WAV);
        EXPECT_EQ(Saver().calls, asked + 1);
        EXPECT_EQ(Saver().proposed, exe_.path() + "/wave.wav");
        EXPECT_EQ(testfiles::ReadFile(wav), tone);
    }
    EXPECT_TRUE(Messages().empty());

    // A saved build is that file's again, and Save writes it there without asking.
    Saver().save_as = exe_.File("laser.wav");
    window_->RunCommand(CMD_SAVE_WAV);
    EXPECT_EQ(WindowTitle(), "murmel Noise [laser.wav]");
    const int asked = Saver().calls;
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    EXPECT_EQ(WindowTitle(), "murmel Noise [-]");
    window_->RunCommand(CMD_SAVE_WAV);
    EXPECT_EQ(Saver().calls, asked + 1);
}

// With no volume control installed the command says which ones it looked for.
TEST_F(MainWindowTest, VolumeWithoutAnyMixerNamesTheOnesTried) {
    StartApp();
    const char* old_path = std::getenv("PATH");
    const std::string kept = old_path != nullptr ? old_path : "";
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("empty_bin")).c_str()), 0);
    setenv("PATH", exe_.File("empty_bin").c_str(), 1);
    window_->RunCommand(CMD_VOLUME);
    setenv("PATH", kept.c_str(), 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "no volume control found\ntried pavucontrol, pavucontrol-qt, pwvucontrol, "
              "gnome-control-center, xfce4-mixer, kmix, qasmixer");
    EXPECT_EQ(Messages()[0].caption, "error");
}

// File > Recent lists the sounds and designs loaded and saved, newest first, leaves out the
// ones that are gone and opens the one chosen.
TEST_F(MainWindowTest, RecentListsLoadedAndSavedFilesAndOpensThem) {
    StartApp();
    auto* recent = window_->findChild<QMenu*>("menuRecent");
    ASSERT_NE(recent, nullptr);
    const auto shown = [recent]() {
        QMetaObject::invokeMethod(recent, "aboutToShow");
        std::vector<std::string> texts;
        for (QAction* action : recent->actions())
            texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        return texts;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"(none) (off)"}));
    const std::string first = exe_.File("first.wav");
    const std::string second = exe_.File("second.wav");
    WriteWav(first, 100);
    WriteWav(second, 200);
    Chooser().choose = first;
    window_->RunCommand(CMD_LOAD_WAV);
    Saver().save_as = second;
    window_->RunCommand(CMD_SAVE_AS_WAV);
    window_->RunCommand(CMD_EDIT_NOISE);
    Saver().save_as = exe_.File("d.qvnoise");
    DesignDialog_RunCommand(DESIGN_CMD_SAVE_AS);
    const std::string folder = " - " + exe_.path();
    EXPECT_EQ(shown(), (std::vector<std::string>{"&1 d.qvnoise" + folder, "&2 second.wav" + folder,
                                                 "&3 first.wav" + folder}));
    // Gone files drop out, for good.
    ASSERT_EQ(std::remove(second.c_str()), 0);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"&1 d.qvnoise" + folder, "&2 first.wav" + folder}));
    // Choosing an entry opens it.
    recent->actions()[1]->trigger();
    EXPECT_EQ(WindowTitle(), "murmel Noise [first.wav]");
    EXPECT_EQ(CurrentSample_Pcm()->body_count, 100);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowTest, StartFolderPrefersWavSampleBesideTheProgram) {
    StartApp();
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("wav_sample")).c_str()), 0);
    window_->RunCommand(CMD_LOAD_WAV);
    EXPECT_EQ(Chooser().start, exe_.File("wav_sample"));
}

TEST_F(MainWindowTest, QuitWritesThePlacementFile) {
    StartApp();
    window_->RunCommand(CMD_QUIT);
    const std::vector<uint8_t> rect = testfiles::ReadFile(exe_.File("qvn_temp/main.rect"));
    ASSERT_EQ(rect.size(), 20u);
    EXPECT_EQ(testfiles::GetU32(rect, 16), 1u); // normal show state
    const int32_t width = static_cast<int32_t>(testfiles::GetU32(rect, 8)) -
                          static_cast<int32_t>(testfiles::GetU32(rect, 0));
    EXPECT_GE(width, 320);
}

// The main window's keys, shown beside their menu items, reach their commands from the view.
TEST_F(MainWindowTest, KeysLoadSavePlayAndQuit) {
    // The capture back-end, so that what plays can be mixed; the next test gets the usual one.
    struct CaptureBackend {
        CaptureBackend() { SoundStream_UseTestBackend(true); }
        ~CaptureBackend() { SoundStream_UseTestBackend(false); }
    } capture;
    StartApp();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window_);
    QT_WARNING_POP
    const std::pair<int, QKeySequence> keys[] = {
        {CMD_LOAD_WAV, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {CMD_SAVE_WAV, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {CMD_SAVE_AS_WAV, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {CMD_QUIT, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {CMD_PLAY, QKeySequence(Qt::Key_Space)},
        {CMD_EDIT_NOISE, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {CMD_USER_GUIDE, QKeySequence(Qt::Key_F1)},
    };
    for (const auto& [id, key] : keys) {
        QAction* item = nullptr;
        for (QAction* action : window_->findChildren<QAction*>())
            if (action->property("commandId").toInt() == id) item = action;
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->shortcut(), key) << id;
        bool in_menu = false;
        for (QObject* holder : item->associatedObjects())
            in_menu |= qobject_cast<QMenu*>(holder) != nullptr;
        EXPECT_TRUE(in_menu) << id;
        // A held key runs its command once.
        EXPECT_FALSE(item->autoRepeat()) << id;
    }

    QWidget* view = window_->View();
    const std::string wav = exe_.File("keys.wav");
    WriteWav(wav, 11025);
    Chooser().choose = wav;
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Chooser().kinds, ChooserKinds::kWav);
    EXPECT_EQ(WindowTitle(), "murmel Noise [keys.wav]");
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(testfiles::FileExists(wav));
    EXPECT_EQ(Saver().calls, 0);
    Saver().save_as = exe_.File("other.wav");
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Saver().calls, 1);
    EXPECT_TRUE(testfiles::FileExists(Saver().save_as));

    // Space plays the sound once (half a second): silent after it, nothing left looping.
    const auto mix = []() {
        int32_t channels = 0, rate = 0, bits = 0, frames = 0;
        EXPECT_TRUE(SoundStream_GetFormat(&channels, &rate, &bits, &frames));
        std::vector<uint8_t> buffer(static_cast<size_t>(frames) * channels * bits / 8);
        EXPECT_TRUE(
            SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 0));
        for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
            const int value = static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8));
            if (value > 256 || value < 0) return true;
        }
        return false;
    };
    EXPECT_FALSE(mix());
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(mix());
    for (int i = 0; i < 10; ++i)
        mix();
    EXPECT_FALSE(mix());

    // Ctrl+E opens the editor; Ctrl+P plays as Space does.
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(DesignDialog_Window(), nullptr);
    QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(mix());
    for (int i = 0; i < 10; ++i)
        mix();

    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(testfiles::ReadFile(exe_.File("qvn_temp/main.rect")).size(), 20u);
}

TEST_F(MainWindowTest, JapaneseModeFromTheTriggerFile) {
    StartApp(true);
    EXPECT_EQ(WindowTitle(), "ムルメルノイズ [-]");
    QStringList titles;
    for (QAction* action : window_->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles.join("|").toStdString(), "ファイル|Edit|設定|その他|ヘルプ");
    const std::string bad = exe_.File("bad.wav");
    ASSERT_TRUE(testfiles::WriteFile(bad, {0}));
    Chooser().choose = bad;
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_EQ(Messages().size(), 1u);
    // The first line is translated; the file and its cause follow as they are.
    EXPECT_EQ(Messages()[0].text,
              "音源の読み込みに失敗しました\n" + bad +
                  ": not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more");
    EXPECT_EQ(Messages()[0].caption, "エラー");

    // A failed save says so in Japanese as well.
    Messages().clear();
    Chooser().choose = exe_.File("good.wav");
    WriteWav(Chooser().choose, 300);
    window_->RunCommand(CMD_LOAD_WAV);
    ASSERT_TRUE(Messages().empty());
    Saver().save_as = exe_.File("missing/out.wav");
    window_->RunCommand(CMD_SAVE_AS_WAV);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "音源の保存に失敗しました\n" + Saver().save_as + ": No such file or directory");
}

TEST_F(MainWindowTest, SoundStreamFailureShowsInitializeSoundAndEndsWithOne) {
    // A config.bin asking for three channels, and no device that opens: neither the saved
    // settings nor the defaults nor the other device play.
    SoundStream_UseTestBackend(true);
    SoundStream_SetTestRefusal([](const StreamParams*) { return true; });
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.channels = 3;
    ASSERT_TRUE(AppConfig_Save(exe_.File("qvn_temp/config.bin").c_str(), &config));
    AppStartOptions options;
    options.executable_folder = exe_.path();
    options.run_loop = false;
    EXPECT_EQ(App_Run(options), 1);
    SoundStream_SetTestRefusal(nullptr);
    SoundStream_UseTestBackend(false);
    ASSERT_EQ(Messages().size(), 1u);
    // The device and the cause on the second line.
    EXPECT_EQ(Messages()[0].text,
              "initialize sound\ndirect sound (SDL2): unsupported format: 3 channels, 44100 Hz, "
              "16 bits, a buffer of 4410 frames");
    EXPECT_EQ(Messages()[0].caption, "error");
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
