// The real program under a real window manager (openbox on a virtual X server), where a window
// learns its frame only after it is shown and is mapped when the manager gets to it: placements
// survive start after start, a maximised close keeps the normal rectangle, the widest window
// stays on the screen, the logo is seen for its half second even when the window is mapped
// late, and the file chooser opens centred over the main window every time.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "program_copy.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Runs a command and returns its standard output, or "" on failure.
std::string RunTool(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return "";
    return process.readAllStandardOutput().trimmed().toStdString();
}

// A placement file's rectangle (left, top, right exclusive, bottom exclusive) and show state.
struct Placement {
    int left = 0, top = 0, right = 0, bottom = 0, state = 0;
};

Placement ReadPlacement(const std::vector<uint8_t>& bytes) {
    Placement p;
    if (bytes.size() != 20) return p;
    const auto at = [&](size_t offset) { return int32_t(testfiles::GetU32(bytes, offset)); };
    p = Placement{at(0), at(4), at(8), at(12), at(16)};
    return p;
}

std::vector<uint8_t> PlacementBytes(const Placement& p) {
    std::vector<uint8_t> bytes;
    for (int32_t v : {p.left, p.top, p.right, p.bottom, p.state})
        testfiles::PutU32(&bytes, uint32_t(v));
    return bytes;
}

class WindowManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "import"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is needed (scripts/install-deps.sh)";
        }
        // Xvfb picks a free display and writes its number to the descriptor given.
        xvfb_.start("Xvfb",
                    {"-displayfd", "1", "-screen", "0",
                     QString("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight), "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb_.waitForStarted(5000));
        std::string display;
        for (int i = 0; i < 300 && display.empty(); ++i) {
            xvfb_.waitForReadyRead(100);
            display = xvfb_.readAllStandardOutput().trimmed().toStdString();
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        env_ = copy_.Environment(nullptr);
        env_.insert("DISPLAY", QString::fromStdString(":" + display));
        env_.insert("HOME", QString::fromStdString(copy_.Folder())); // openbox's own settings
        wm_.setProcessEnvironment(env_);
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        // The manager is running once it has set its check window on the root window. On a
        // busy machine that can take seconds; one that has not got there in 20 s is started
        // again (seen once in a while with many X servers starting at once).
        bool managed = false;
        std::string said;
        for (int attempt = 1; attempt <= 3 && !managed; ++attempt) {
            if (wm_.state() != QProcess::NotRunning) {
                wm_.kill();
                wm_.waitForFinished(5000);
            }
            wm_.start("openbox", {"--sm-disable"});
            ASSERT_TRUE(wm_.waitForStarted(5000));
            QElapsedTimer waited;
            waited.start();
            while (!managed && waited.elapsed() < 20000 && wm_.state() == QProcess::Running) {
                managed = RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, env_)
                              .find("window id") != std::string::npos;
                if (!managed) QThread::msleep(50);
            }
            said += wm_.readAll().toStdString();
        }
        ASSERT_TRUE(managed) << "openbox did not start: " << said;
        ASSERT_EQ(std::system(("mkdir -p '" + copy_.DataFile("") + "'").c_str()), 0);
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
        if (wm_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(wm_.processId()), SIGCONT);
            wm_.terminate();
            wm_.waitForFinished(5000);
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            xvfb_.waitForFinished(5000);
        }
    }

    std::string Tool(const QString& program, const QStringList& arguments) {
        return RunTool(program, arguments, env_);
    }

    // Starts the program and waits for its main window; returns its X window id ("" if none).
    // A loaded machine (the test command builds beside the window tests) may take many seconds
    // from the start to the mapped window, and a manager that has only just started may drop
    // the first map request it gets (the window then never shows): a program whose window has
    // not shown within 20 s is closed and started once more.
    std::string Start() {
        std::string window;
        for (int attempt = 1; attempt <= 2 && window.empty(); ++attempt) {
            if (attempt > 1) TerminateProgram(&program_);
            copy_.Start(&program_, env_);
            EXPECT_TRUE(copy_.WaitPublished(&program_))
                << program_.readAllStandardError().toStdString();
            for (int i = 0; i < 400 && window.empty() && program_.state() == QProcess::Running;
                 ++i) {
                window = Tool("xdotool", {"search", "--onlyvisible", "--name", "^murmel Noise"});
                if (window.empty()) QThread::msleep(50);
            }
        }
        return window.substr(0, window.find('\n'));
    }

    // SIGTERM closes the program as Quit does.
    void Close() { EXPECT_EQ(TerminateProgram(&program_), 0); }

    // Waits until the manager has framed the window (its frame extents are set on it).
    bool WaitFramed(const std::string& window) {
        return ProgramCopy::WaitFor(&program_, [&]() {
            return Tool("xprop", {"-id", QString::fromStdString(window), "_NET_FRAME_EXTENTS"})
                       .find('=') != std::string::npos;
        });
    }

    // One start and close once the window is framed (a close during the start-up waits until
    // the window is complete).
    void Cycle() {
        const std::string window = Start();
        EXPECT_FALSE(window.empty());
        if (!window.empty()) {
            EXPECT_TRUE(WaitFramed(window));
        }
        Close(); // also after a failure: the next start must not meet this one still running
    }

    // Absolute position and size of a window's client area.
    QRect ClientRect(const std::string& window) {
        const std::string info = Tool("xwininfo", {"-id", QString::fromStdString(window)});
        const auto field = [&](const std::string& name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
        };
        return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                     field("Width:"), field("Height:"));
    }

    std::string Shot(const char* name) {
        const std::string shot = std::string(MURMEL_BIN_DIR "/../screenshots/") + name;
        Tool("mkdir", {"-p", QFileInfo(QString::fromStdString(shot)).path()});
        Tool("import", {"-window", "root", QString::fromStdString(shot)});
        return shot;
    }

    ProgramCopy copy_;
    QProcess xvfb_;
    QProcess wm_;
    QProcess program_;
    QProcessEnvironment env_;
};

// Start after start, the main window and the editor come back where and as large as they were
// closed: their placement files keep every byte.
TEST_F(WindowManagerTest, PlacementsSurviveStartsUnchanged) {
    // A main window wider than at its first start; the editor reopens from its trigger.
    ASSERT_TRUE(
        testfiles::WriteFile(copy_.DataFile("main.rect"), PlacementBytes({100, 80, 600, 400, 1})));
    ASSERT_TRUE(testfiles::WriteFile(copy_.DataFile("noise_design.trigger"), {}));
    Cycle();
    const std::vector<uint8_t> main_rect = testfiles::ReadFile(copy_.DataFile("main.rect"));
    const std::vector<uint8_t> design_rect =
        testfiles::ReadFile(copy_.DataFile("noise_design.rect"));
    ASSERT_EQ(main_rect.size(), 20u);
    ASSERT_EQ(design_rect.size(), 20u);
    // Position and width as written; only the height follows the window's fixed height.
    const Placement first = ReadPlacement(main_rect);
    EXPECT_EQ(first.left, 100);
    EXPECT_EQ(first.top, 80);
    EXPECT_EQ(first.right, 600);
    EXPECT_EQ(first.state, 1);
    for (int start = 1; start <= 4; ++start) {
        Cycle();
        EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(copy_.DataFile("main.rect"))),
                  testfiles::ToHex(main_rect))
            << "after start " << start;
        EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(copy_.DataFile("noise_design.rect"))),
                  testfiles::ToHex(design_rect))
            << "after start " << start;
    }
    Shot("window_manager_main_and_editor.png");
}

// A window closed maximised keeps its normal rectangle, however often it is started.
TEST_F(WindowManagerTest, MaximisedCloseKeepsTheNormalRectangle) {
    Cycle(); // the normal rectangle the window has under this manager
    Placement placement = ReadPlacement(testfiles::ReadFile(copy_.DataFile("main.rect")));
    ASSERT_EQ(placement.state, 1);
    placement.state = 3;
    const std::vector<uint8_t> maximised = PlacementBytes(placement);
    ASSERT_TRUE(testfiles::WriteFile(copy_.DataFile("main.rect"), maximised));
    for (int start = 1; start <= 3; ++start) {
        const std::string window = Start();
        ASSERT_FALSE(window.empty());
        EXPECT_TRUE(ProgramCopy::WaitFor(
            &program_,
            [&]() {
                return Tool("xprop", {"-id", QString::fromStdString(window), "_NET_WM_STATE"})
                           .find("_NET_WM_STATE_MAXIMIZED") != std::string::npos;
            }))
            << "start " << start;
        Close();
        EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(copy_.DataFile("main.rect"))),
                  testfiles::ToHex(maximised))
            << "after start " << start;
    }
}

// The widest window, frame included, ends at the work area's right edge: a placement wider
// than the screen and a drag to a larger width both leave the frame on the screen.
TEST_F(WindowManagerTest, WidestWindowKeepsItsFrameOnTheScreen) {
    ASSERT_TRUE(
        testfiles::WriteFile(copy_.DataFile("main.rect"), PlacementBytes({0, 40, 5000, 400, 1})));
    std::string window = Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitFramed(window));
    // Narrowed to the work area once the frame is known.
    EXPECT_TRUE(ProgramCopy::WaitFor(
        &program_, [&]() { return ClientRect(window).right() + 1 < kScreenWidth; }));
    Shot("window_manager_widest.png");
    Close();
    Placement placement = ReadPlacement(testfiles::ReadFile(copy_.DataFile("main.rect")));
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.right, kScreenWidth);

    // From a narrow window, asked to grow past the screen.
    ASSERT_TRUE(
        testfiles::WriteFile(copy_.DataFile("main.rect"), PlacementBytes({0, 40, 400, 400, 1})));
    window = Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitFramed(window));
    const int narrow = ClientRect(window).width();
    Tool("xdotool", {"windowsize", QString::fromStdString(window), "3000", "290"});
    // Grown as far as it may.
    EXPECT_TRUE(
        ProgramCopy::WaitFor(&program_, [&]() { return ClientRect(window).width() > narrow; }));
    const QRect client = ClientRect(window);
    EXPECT_LE(client.right() + 1, kScreenWidth);
    Close();
    placement = ReadPlacement(testfiles::ReadFile(copy_.DataFile("main.rect")));
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.right, kScreenWidth);
}

// Pixels of the logo's colours (near-white letters, blue fringes) inside a rectangle.
int LogoPixels(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p == 0xF0F0F0 || p == 0x0000F0) ++count;
        }
    return count;
}

// Pixels of the view's grey background inside a rectangle.
int GreyPixels(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x606060) ++count;
    return count;
}

// With the window manager busy while the program starts, the window is mapped only later; the
// logo is then still the first thing the window shows, and the view replaces it after that.
// What the window shows is looked at with the program held still (SIGSTOP), so that however
// slowly the screenshots come on a busy machine, none of the window's frames is missed.
TEST_F(WindowManagerTest, LogoIsSeenWhenTheWindowIsMappedLate) {
    // A manager stopped before it has settled may drop the map request: one start first.
    Cycle();
    ::kill(static_cast<pid_t>(wm_.processId()), SIGSTOP);
    copy_.Start(&program_, env_);
    ASSERT_TRUE(copy_.WaitPublished(&program_)) << program_.readAllStandardError().toStdString();
    // At least the logo's half second from the start passes before the window can be mapped:
    // the logo's time must count from when the window is exposed, not from the start.
    QThread::msleep(900);
    ::kill(static_cast<pid_t>(wm_.processId()), SIGCONT);
    std::string window;
    ASSERT_TRUE(ProgramCopy::WaitFor(&program_, [&]() {
        window = Tool("xdotool", {"search", "--onlyvisible", "--name", "^murmel Noise"});
        return !window.empty();
    }));
    window = window.substr(0, window.find('\n'));
    const QRect client = ClientRect(window);
    const pid_t pid = static_cast<pid_t>(program_.processId());
    // The first frame that shows anything in the window shows the logo.
    bool logo_seen = false;
    bool view_first = false;
    ProgramCopy::WaitFor(&program_, [&]() {
        ::kill(pid, SIGSTOP);
        const QImage shot(QString::fromStdString(Shot("window_manager_late_logo.png")));
        ::kill(pid, SIGCONT);
        logo_seen = LogoPixels(shot, client) > 100;
        view_first = !logo_seen && GreyPixels(shot, client) > 1000;
        return logo_seen || view_first;
    });
    EXPECT_TRUE(logo_seen) << (view_first ? "the view showed without the logo before it"
                                          : "the window showed nothing");
    // Then the view replaces it.
    EXPECT_TRUE(ProgramCopy::WaitFor(&program_, [&]() {
        const QImage later(QString::fromStdString(Shot("window_manager_after_logo.png")));
        return LogoPixels(later, client) == 0 && GreyPixels(later, client) > 1000;
    })) << "the view did not replace the logo";
    Close();
}

// The file chooser opens centred over the main window's frame, the first time in a run too.
TEST_F(WindowManagerTest, FileChooserOpensCentredEveryTime) {
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitFramed(window));
    const QRect client = ClientRect(window);
    // The frame: the client area grown by the manager's frame extents (left, right, top, bottom).
    const std::string property =
        Tool("xprop", {"-id", QString::fromStdString(window), "_NET_FRAME_EXTENTS"});
    ASSERT_NE(property.find('='), std::string::npos) << property;
    std::istringstream extents(property.substr(property.find('=') + 1));
    int left = 0, right = 0, top = 0, bottom = 0;
    char comma;
    extents >> left >> comma >> right >> comma >> top >> comma >> bottom;
    ASSERT_GT(top, 0) << "the window manager framed the window";
    const QRect frame = client.adjusted(-left, -top, right, bottom);
    for (int time = 1; time <= 2; ++time) {
        // File -> Load *.wav: the first item of the first menu. On a busy machine the menu may
        // not be open yet when the keys come; then it is closed and opened again, waiting
        // longer.
        std::string chooser;
        for (int attempt = 1; attempt <= 4 && chooser.empty(); ++attempt) {
            Tool("xdotool", {"mousemove", QString::number(client.left() + 20),
                             QString::number(client.top() + 8), "click", "1"});
            QThread::msleep(400 * attempt);
            Tool("xdotool", {"key", "Down", "Return"});
            for (int i = 0; i < 40; ++i) {
                chooser = Tool("xdotool", {"search", "--onlyvisible", "--name", "Select"});
                if (!chooser.empty()) break;
                QThread::msleep(50);
            }
            if (chooser.empty()) Tool("xdotool", {"key", "Escape", "Escape"});
        }
        ASSERT_FALSE(chooser.empty()) << "time " << time;
        chooser = chooser.substr(0, chooser.find('\n'));
        QThread::msleep(300);
        if (time == 1) Shot("window_manager_chooser.png");
        const QRect shown = ClientRect(chooser);
        EXPECT_EQ(shown.left(), frame.left() + (frame.width() - shown.width()) / 2)
            << "time " << time;
        EXPECT_EQ(shown.top(), frame.top() + (frame.height() - shown.height()) / 2)
            << "time " << time;
        Tool("xdotool", {"key", "Escape"});
        for (int i = 0; i < 100; ++i) {
            if (Tool("xdotool", {"search", "--onlyvisible", "--name", "Select"}).empty()) break;
            QThread::msleep(50);
        }
    }
    Close();
}

} // namespace
