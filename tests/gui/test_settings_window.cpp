// Window placement files on real windows (normal and maximised round trips, correction into
// the work area, moving without resizing), centring dialogs, and the save-file dialog.
//
// The offscreen platform has one 800 x 800 screen whose work area is the whole screen, and
// gives shown windows a 2-pixel frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/shell/app_config.h"
#include "gui/shell/settings_window.h"
#include "modal_answer.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { SmallFiles_SetFolder(dir_.path().c_str()); }
    void TearDown() override { ChooseSaveFile_SetHandlerForTests(nullptr); }

    // A placement file written byte by byte: rectangle and, when given, the show state.
    void WritePlacement(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t show_state = -1) {
        std::vector<uint8_t> bytes;
        for (int32_t v : {left, top, right, bottom})
            testfiles::PutU32(&bytes, uint32_t(v));
        if (show_state >= 0) testfiles::PutU32(&bytes, uint32_t(show_state));
        ASSERT_TRUE(testfiles::WriteFile(dir_.File(name), bytes));
    }

    TempDir dir_;
};

// Window-state changes reach the widget through the event loop.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Frame rectangle as stored: left, top, right, bottom (exclusive).
QRect FromFile(const std::vector<uint8_t>& bytes) {
    const auto at = [&](size_t offset) { return int32_t(testfiles::GetU32(bytes, offset)); };
    return QRect(QPoint(at(0), at(4)), QPoint(at(8) - 1, at(12) - 1));
}

TEST_F(SettingsWindowTest, NormalWindowRoundTrip) {
    QWidget window;
    window.setGeometry(120, 90, 330, 250);
    window.show();
    const QRect frame = window.frameGeometry();
    ASSERT_TRUE(SaveWindowRect(&window, "main.rect"));
    const std::vector<uint8_t> bytes = testfiles::ReadFile(dir_.File("main.rect"));
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(FromFile(bytes), frame);
    EXPECT_EQ(testfiles::GetU32(bytes, 16), 1u);

    QWidget again;
    ASSERT_TRUE(LoadWindowRect(&again, "main.rect", true));
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.frameGeometry(), frame);
    EXPECT_EQ(again.size(), window.size());
}

TEST_F(SettingsWindowTest, MaximisedWindowReopensMaximisedOverItsNormalRectangle) {
    QWidget window;
    window.setGeometry(150, 140, 300, 200);
    window.show();
    const QRect normal_frame = window.frameGeometry();
    window.showMaximized();
    Settle();
    ASSERT_TRUE(window.isMaximized());
    ASSERT_NE(window.frameGeometry(), normal_frame);
    ASSERT_TRUE(SaveWindowRect(&window, "main.rect"));
    const std::vector<uint8_t> bytes = testfiles::ReadFile(dir_.File("main.rect"));
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(FromFile(bytes), normal_frame);
    EXPECT_EQ(testfiles::GetU32(bytes, 16), 3u);

    QWidget again;
    ASSERT_TRUE(LoadWindowRect(&again, "main.rect", true));
    Settle();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.frameGeometry(), QRect(WorkArea()));
    again.showNormal();
    Settle();
    EXPECT_EQ(again.frameGeometry(), normal_frame);
}

TEST_F(SettingsWindowTest, MinimisedWindowSavesStateTwoAndReopensNormal) {
    QWidget window;
    window.setGeometry(200, 210, 240, 160);
    window.show();
    const QRect normal_frame = window.frameGeometry();
    window.showMinimized();
    Settle();
    ASSERT_TRUE(window.isMinimized());
    ASSERT_TRUE(SaveWindowRect(&window, "noise_design.rect"));
    const std::vector<uint8_t> bytes = testfiles::ReadFile(dir_.File("noise_design.rect"));
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(FromFile(bytes), normal_frame);
    EXPECT_EQ(testfiles::GetU32(bytes, 16), 2u);

    QWidget again;
    ASSERT_TRUE(LoadWindowRect(&again, "noise_design.rect", true));
    Settle();
    EXPECT_FALSE(again.isMinimized());
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.frameGeometry(), normal_frame);
}

TEST_F(SettingsWindowTest, MissingFilePlacesNothing) {
    QWidget window;
    window.setGeometry(10, 20, 100, 80);
    EXPECT_FALSE(LoadWindowRect(&window, "main.rect", true));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(10, 20, 100, 80));
    EXPECT_FALSE(SaveWindowRect(nullptr, "main.rect"));
}

// Placements corrected into the work area: (left, top, right, bottom) in the file and the
// frame expected after loading with resizing. A file of 16 bytes has no show state.
struct CorrectionCase {
    const char* what;
    int32_t left, top, right, bottom;
    int32_t show_state; // -1: not in the file
    QRect expected_frame;
};

TEST_F(SettingsWindowTest, LoadedRectangleIsCorrectedIntoTheWorkArea) {
    const QRect work = WorkArea();
    ASSERT_EQ(work, QRect(0, 0, 800, 800)) << "cases below assume the offscreen screen";
    const CorrectionCase cases[] = {
        {.what = "inside",
         .left = 50,
         .top = 60,
         .right = 350,
         .bottom = 260,
         .show_state = 1,
         .expected_frame = QRect(50, 60, 300, 200)},
        {.what = "left of the work area",
         .left = -50,
         .top = 100,
         .right = 250,
         .bottom = 300,
         .show_state = 1,
         .expected_frame = QRect(0, 100, 300, 200)},
        {.what = "above and right",
         .left = 700,
         .top = -30,
         .right = 1000,
         .bottom = 170,
         .show_state = 1,
         .expected_frame = QRect(500, 0, 300, 200)},
        {.what = "below",
         .left = 100,
         .top = 700,
         .right = 400,
         .bottom = 900,
         .show_state = 1,
         .expected_frame = QRect(100, 600, 300, 200)},
        {.what = "larger than the work area",
         .left = 100,
         .top = 100,
         .right = 1100,
         .bottom = 1000,
         .show_state = 1,
         .expected_frame = QRect(0, 0, 800, 800)},
        {.what = "no show state",
         .left = 40,
         .top = 30,
         .right = 240,
         .bottom = 130,
         .show_state = -1,
         .expected_frame = QRect(40, 30, 200, 100)},
        {.what = "minimised state",
         .left = 40,
         .top = 30,
         .right = 240,
         .bottom = 130,
         .show_state = 2,
         .expected_frame = QRect(40, 30, 200, 100)},
    };
    for (const CorrectionCase& c : cases) {
        WritePlacement("main.rect", c.left, c.top, c.right, c.bottom, c.show_state);
        QWidget window;
        ASSERT_TRUE(LoadWindowRect(&window, "main.rect", true)) << c.what;
        EXPECT_TRUE(window.isVisible()) << c.what;
        EXPECT_FALSE(window.isMaximized()) << c.what;
        EXPECT_EQ(window.frameGeometry(), c.expected_frame) << c.what;
    }
}

TEST_F(SettingsWindowTest, RectangleAtTheEndOfTheRangePlacesNothing) {
    // The minimum width added to a left edge near the largest coordinate wraps around.
    WritePlacement("main.rect", 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF1, 0x7FFFFFF1, 1);
    QWidget window;
    window.setMinimumSize(100, 80);
    window.setGeometry(10, 20, 100, 80);
    EXPECT_FALSE(LoadWindowRect(&window, "main.rect", true));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(10, 20, 100, 80));
}

TEST_F(SettingsWindowTest, TooSmallRectangleGetsTheWindowsMinimumSize) {
    WritePlacement("main.rect", 100, 100, 100, 90, 1);
    QWidget window;
    window.setMinimumSize(120, 70);
    ASSERT_TRUE(LoadWindowRect(&window, "main.rect", true));
    EXPECT_EQ(window.size(), QSize(120, 70));
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(100, 100));
}

TEST_F(SettingsWindowTest, WithoutResizeOnlyTheFrameMoves) {
    WritePlacement("noise_design.rect", 700, 30, 900, 130, 1);
    QWidget window;
    window.resize(260, 180);
    ASSERT_TRUE(LoadWindowRect(&window, "noise_design.rect", false));
    EXPECT_EQ(window.size(), QSize(260, 180));
    // The corrected rectangle (200 wide, shifted to end at the work area's right edge) gives
    // the top-left corner; the window's own size is kept.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(600, 30));
}

// Centring: window size, parent placement and state, and where the window's frame ends up.
TEST_F(SettingsWindowTest, CenterWindowOverShownParentElseTheWorkArea) {
    const QRect work = WorkArea();
    enum class Parent { kNone, kShown, kHidden, kMinimised, kAtTheEdge };
    struct Case {
        const char* what;
        Parent parent;
    };
    const Case cases[] = {
        {.what = "no parent", .parent = Parent::kNone},
        {.what = "shown parent", .parent = Parent::kShown},
        {.what = "hidden parent", .parent = Parent::kHidden},
        {.what = "minimised parent", .parent = Parent::kMinimised},
        {.what = "parent at the bottom-right edge", .parent = Parent::kAtTheEdge},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.setGeometry(100, 150, 400, 300);
        if (c.parent == Parent::kShown) parent.show();
        if (c.parent == Parent::kMinimised) parent.showMinimized();
        if (c.parent == Parent::kAtTheEdge) {
            parent.setGeometry(650, 700, 400, 300);
            parent.show();
        }
        QDialog dialog(c.parent == Parent::kNone ? nullptr : &parent);
        dialog.resize(201, 101);
        CenterWindow(&dialog);
        EXPECT_TRUE(dialog.isVisible()) << c.what;
        const QRect frame = dialog.frameGeometry();
        EXPECT_EQ(frame.size(), QSize(205, 105)) << c.what;
        QPoint expected;
        switch (c.parent) {
        case Parent::kShown: {
            const QRect p = parent.frameGeometry();
            expected = QPoint(p.left() + (p.width() - 205) / 2, p.top() + (p.height() - 105) / 2);
            break;
        }
        case Parent::kAtTheEdge:
            // Centred over the parent it would stick out: kept inside the work area.
            expected = QPoint(work.right() + 1 - 205, work.bottom() + 1 - 105);
            break;
        default:
            expected = QPoint(work.left() + (work.width() - 205) / 2,
                              work.top() + (work.height() - 105) / 2);
        }
        EXPECT_EQ(frame.topLeft(), expected) << c.what;
    }
}

TEST_F(SettingsWindowTest, CenterWindowKeepsAWindowLargerThanTheWorkAreaAtItsTopLeft) {
    // Left and top are clamped first, then right and bottom: a window wider than the work area
    // ends with its right edge on the work area's right edge.
    QWidget window;
    window.resize(900, 300);
    CenterWindow(&window);
    const QRect work = WorkArea();
    EXPECT_EQ(window.frameGeometry().right(), work.right());
    EXPECT_EQ(window.frameGeometry().top(), work.top() + (work.height() - 304) / 2);
}

// ChooseSaveFile through the test seam: the handler sees the caller's arguments.
struct SeamCall {
    QWidget* owner = nullptr;
    std::string path;
    std::string title;
    std::string extension;
    std::vector<std::string> filter;
};
SeamCall g_call;

bool AnswerChosen(QWidget* owner, char* path, const char* title, const char* extension,
                  const char* const* filter) {
    g_call.owner = owner;
    g_call.path = path;
    g_call.title = title;
    g_call.extension = extension;
    g_call.filter.clear();
    for (int i = 0; filter[i][0] != '\0'; ++i)
        g_call.filter.push_back(filter[i]);
    std::strcpy(path, "/tmp/chosen.wav");
    return true;
}

const char* const kWavFilter[] = {"Wave File (*.wav)", "*.wav", ""};

TEST_F(SettingsWindowTest, ChooseSaveFileSeamGetsTheArguments) {
    ChooseSaveFile_SetHandlerForTests(AnswerChosen);
    QWidget owner;
    char path[kPathMax] = "/home/someone/noise.wav";
    EXPECT_TRUE(ChooseSaveFile(&owner, path, "Save Wave File..", "wav", kWavFilter));
    EXPECT_EQ(g_call.owner, &owner);
    EXPECT_EQ(g_call.path, "/home/someone/noise.wav");
    EXPECT_EQ(g_call.title, "Save Wave File..");
    EXPECT_EQ(g_call.extension, "wav");
    EXPECT_EQ(g_call.filter, (std::vector<std::string>{"Wave File (*.wav)", "*.wav"}));
    EXPECT_STREQ(path, "/tmp/chosen.wav");
}

// The real dialog: it starts in the proposed file's folder with its name, adds the default
// suffix, turns the filter pairs into name filters and fills the buffer.
TEST_F(SettingsWindowTest, ChooseSaveFileRunsTheSaveDialog) {
    const char* const filter[] = {"Wave File", "*.wav;*.WAV", "All", "*", ""};
    const std::string proposed = dir_.File("noise");
    char path[kPathMax];
    std::strcpy(path, proposed.c_str());
    modal::Answer([&](QWidget* widget) {
        modal::Watchdog(widget);
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Wave File.."));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir_.path()));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("wav"));
        EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Wave File (*.wav *.WAV)"),
                                                      QStringLiteral("All (*)")}));
        static_cast<QDialog*>(dialog)->accept(); // accept() is protected in QFileDialog
    });
    ASSERT_TRUE(ChooseSaveFile(nullptr, path, "Save Wave File..", ".wav", filter));
    EXPECT_EQ(std::string(path), proposed + ".wav");
}

TEST_F(SettingsWindowTest, ChooseSaveFileAsksBeforeOverwritingAndCancelKeepsTheBuffer) {
    const std::string existing = dir_.File("old.wav");
    ASSERT_TRUE(testfiles::WriteFile(existing, {1, 2, 3}));
    char path[kPathMax];
    std::strcpy(path, existing.c_str());
    bool asked = false;
    modal::Answer([&](QWidget* widget) {
        modal::Watchdog(widget);
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        // Accepting an existing name asks first; "No" returns to the dialog, which is then
        // cancelled.
        modal::Answer(
            [&, dialog](QWidget* question) {
                auto* box = qobject_cast<QMessageBox*>(question);
                ASSERT_NE(box, nullptr);
                asked = true;
                box->button(QMessageBox::No)->click();
                QTimer::singleShot(0, dialog, &QFileDialog::reject);
            },
            dialog);
        static_cast<QDialog*>(dialog)->accept(); // accept() is protected in QFileDialog
    });
    EXPECT_FALSE(ChooseSaveFile(nullptr, path, "Save", "wav", kWavFilter));
    EXPECT_TRUE(asked);
    EXPECT_EQ(std::string(path), existing);
    EXPECT_EQ(testfiles::ReadFile(existing), (std::vector<uint8_t>{1, 2, 3}));
}

// Typing a folder into the save dialog lists it in the dialog and its name completer without
// opening any file in it: a file whose type the name does not tell (kmsg, as in /proc) would
// otherwise be read, and a special file can hold that read for ever, and the dialog's closing
// with it. A FIFO and a link to it are in the folder too.
TEST_F(SettingsWindowTest, SaveDialogReadsNoFileOfAFolderTypedIntoIt) {
    const std::string folder = dir_.File("typed");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(testfiles::WriteFile(folder + "/kmsg", {'R', 'I', 'F', 'F', 0, 0, 0, 0}));
    ASSERT_TRUE(testfiles::WriteFile(folder + "/noise.wav", {'R', 'I', 'F', 'F'}));
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", (folder + "/link.wav").c_str()), 0);
    // Opening or reading a file in the folder shows as an event without IN_ISDIR.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS), 0);
    // A dialog that hangs ends the test program rather than the test run's patience.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&]() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&]() { return done; })) {
            std::fprintf(stderr, "the save dialog hung\n");
            std::_Exit(1);
        }
    });

    char path[kPathMax];
    std::strcpy(path, dir_.File("new.wav").c_str());
    std::vector<std::string> opened;
    bool listed = false;
    modal::Answer([&](QWidget* widget) {
        modal::Watchdog(widget, 20000);
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(name, nullptr);
        ASSERT_NE(model, nullptr);
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(folder + "/"));
        // The completer has the folder listed once every entry has its type.
        QElapsedTimer clock;
        clock.start();
        while (!listed && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            listed = true;
            // (The dialog leaves out FIFOs and links to them, but its model looks at them.)
            for (const char* entry : {"kmsg", "noise.wav"}) {
                const QModelIndex index =
                    model->index(QString::fromStdString(folder + "/" + entry));
                if (!index.isValid() || model->type(index).isEmpty()) listed = false;
            }
        }
        // Closing waits for the dialog's file-information thread.
        dialog->reject();
    });
    const char* const every_file[] = {"All files", "*", ""};
    const bool chosen = ChooseSaveFile(nullptr, path, "Save", "wav", every_file);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    EXPECT_TRUE(listed) << "the dialog did not list the typed folder";
    EXPECT_FALSE(chosen);

    alignas(inotify_event) char events[4096];
    ssize_t length;
    while ((length = read(watch, events, sizeof events)) > 0) {
        for (char* at = events; at < events + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_ISDIR) == 0 && event->len > 0) opened.push_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_TRUE(opened.empty()) << "opened: " << opened.front();
}

} // namespace
