// The screenshots that the README, the user guide and the AppStream metadata show, taken from
// the real program under a virtual X server: the window with a built sound and the Design Noise
// editor beside it (window-and-editor.png), and each alone (window.png, editor.png). They are
// written to build/screenshots/; with MURMEL_UPDATE_SCREENSHOTS=1 they also replace the
// copies kept in resources/screenshots/, which must exist and have the sizes taken here.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "program_copy.h"

namespace {

// Runs a command and returns its standard output, or "" on failure.
std::string RunTool(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return "";
    return process.readAllStandardOutput().trimmed().toStdString();
}

// The first window whose title matches, or "" within 10 s.
std::string FindWindow(const QString& title, const QProcessEnvironment& env) {
    for (int i = 0; i < 200; ++i) {
        const std::string found = RunTool("xdotool", {"search", "--name", title}, env);
        if (!found.empty()) return found.substr(0, found.find('\n'));
        QThread::msleep(50);
    }
    return "";
}

// "X=16\nY=16\nWIDTH=320\nHEIGHT=290\n..." from xdotool getwindowgeometry --shell.
std::map<std::string, int> Geometry(const std::string& window, const QProcessEnvironment& env) {
    std::map<std::string, int> values;
    const QString text = QString::fromStdString(
        RunTool("xdotool", {"getwindowgeometry", "--shell", QString::fromStdString(window)}, env));
    for (const QString& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) values[line.left(equals).toStdString()] = line.mid(equals + 1).toInt();
    }
    return values;
}

QImage Shot(const std::string& window, const QString& file, const QProcessEnvironment& env,
            const QString& crop = QString()) {
    QStringList arguments = {"-window", QString::fromStdString(window)};
    if (!crop.isEmpty()) arguments << "-crop" << crop;
    arguments << file;
    RunTool("import", arguments, env);
    return QImage(file);
}

// Pixels that differ between two images of one size.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

TEST(Screenshots, WindowAndEditorUnderVirtualXServer) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP()
            << "Xvfb, xdotool and ImageMagick's import are needed (scripts/install-deps.sh)";
    ProgramCopy copy;
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    std::string display;
    for (int i = 0; i < 300 && display.empty(); ++i) {
        xvfb.waitForReadyRead(100);
        display = xvfb.readAllStandardOutput().trimmed().toStdString();
    }
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    QProcessEnvironment env = copy.Environment(nullptr);
    env.insert("DISPLAY", QString::fromStdString(":" + display));

    // The laser preset, named on the command line, opens in the editor.
    QProcess program;
    copy.Start(&program, env,
               {QString::fromUtf8(MURMEL_SCREENSHOT_DIR "/../presets/laser.qvnoise")});
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    const std::string window = FindWindow("^murmel Noise", env);
    const std::string editor = FindWindow("^Design Noise", env);
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(editor.empty());
    // Side by side at the top left (there is no window manager to place them).
    const std::map<std::string, int> main_size = Geometry(window, env);
    const int gap = 8;
    RunTool("xdotool", {"windowmove", "--sync", QString::fromStdString(window), "0", "0"}, env);
    RunTool("xdotool",
            {"windowmove", "--sync", QString::fromStdString(editor),
             QString::number(main_size.at("WIDTH") + gap), "0"},
            env);
    QThread::msleep(800); // past the logo
    const QString folder = QString::fromUtf8(MURMEL_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    const QImage before = Shot(window, folder + "/window-before-build.png", env);
    ASSERT_FALSE(before.isNull());

    // Build (Ctrl+B in the editor) draws the sound in the window.
    RunTool("xdotool", {"windowfocus", "--sync", QString::fromStdString(editor), "key", "ctrl+b"},
            env);
    QImage shown;
    for (int i = 0; i < 50; ++i) {
        QThread::msleep(100);
        shown = Shot(window, folder + "/window.png", env);
        if (Differing(before, shown) > 1000) break;
    }
    // The waveform covers a good part of the view.
    EXPECT_GT(Differing(before, shown), shown.width() * shown.height() / 10);
    const std::map<std::string, int> editor_size = Geometry(editor, env);
    const int width = editor_size.at("X") + editor_size.at("WIDTH");
    const int height = std::max(main_size.at("HEIGHT"), editor_size.at("HEIGHT"));
    // The two shots alone are the two halves of the one of both. The focused field's caret
    // blinks, so a pair of shots that fell on both sides of a blink is taken again.
    QImage alone, both;
    for (int attempt = 0; attempt < 10; ++attempt) {
        alone = Shot(editor, folder + "/editor.png", env);
        both = Shot("root", folder + "/window-and-editor.png", env,
                    QString("%1x%2+0+0").arg(width).arg(height));
        if (Differing(both.copy(editor_size.at("X"), 0, alone.width(), alone.height()), alone) == 0)
            break;
        QThread::msleep(150);
    }
    EXPECT_EQ(alone.size(), QSize(editor_size.at("WIDTH"), editor_size.at("HEIGHT")));
    EXPECT_EQ(both.size(), QSize(width, height));
    EXPECT_EQ(Differing(both.copy(0, 0, shown.width(), shown.height()), shown), 0);
    EXPECT_EQ(Differing(both.copy(editor_size.at("X"), 0, alone.width(), alone.height()), alone),
              0);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(10000));
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    // The kept copies.
    const bool update = qEnvironmentVariable("MURMEL_UPDATE_SCREENSHOTS") == "1";
    for (const QString name : {"window.png", "editor.png", "window-and-editor.png"}) {
        const QString kept = QString::fromUtf8(MURMEL_SCREENSHOT_DIR "/") + name;
        if (update) {
            QFile::remove(kept);
            EXPECT_TRUE(QFile::copy(folder + "/" + name, kept)) << kept.toStdString();
        }
        const QImage fresh(folder + "/" + name);
        const QImage old(kept);
        EXPECT_FALSE(old.isNull())
            << kept.toStdString() << " is missing: run this test with MURMEL_UPDATE_SCREENSHOTS=1";
        EXPECT_EQ(old.size(), fresh.size())
            << kept.toStdString()
            << " is out of date: run this test with MURMEL_UPDATE_SCREENSHOTS=1";
    }
}

} // namespace
