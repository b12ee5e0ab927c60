// The real program as a separate process: a copy of it in a fresh folder, so that its data
// folder (qvn_temp beside it) and its runtime folder (the instance lock and socket) belong to
// one test alone.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "engine/shell/instance_key.h"
#include "tests/support/test_files.h"

class ProgramCopy {
  public:
    ProgramCopy() {
        program_ = folder_.File("murmelnoise");
        const std::string command =
            "cp '" MURMEL_BIN_DIR "/murmelnoise' '" + program_ + "' && mkdir '" + Runtime() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    const std::string& Folder() const { return folder_.path(); }
    std::string Runtime() const { return folder_.File("runtime"); }
    std::string DataFile(const std::string& name) const { return folder_.File("qvn_temp/" + name); }
    QProcessEnvironment Environment(const char* platform) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime()));
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (platform != nullptr) env.insert("QT_QPA_PLATFORM", platform);
        return env;
    }
    // Starts the copy with `arguments` in `working_folder` (the copy's folder when empty).
    void Start(QProcess* process, const QProcessEnvironment& env, const QStringList& arguments = {},
               const std::string& working_folder = "") const {
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(
            QString::fromStdString(working_folder.empty() ? Folder() : working_folder));
        process->start(QString::fromStdString(program_), arguments);
        ASSERT_TRUE(process->waitForStarted(5000));
    }
    // The running program publishes its socket once its window exists.
    bool WaitPublished(QProcess* process) const {
        const std::string socket = folder_.File("runtime/" + SocketName(*process));
        return WaitFor(process,
                       [&]() { return QFileInfo::exists(QString::fromStdString(socket)); });
    }
    // The instance socket's name for a program started with the process's environment, as
    // this user.
    static std::string SocketName(const QProcess& process, uint32_t user_id = getuid()) {
        const QProcessEnvironment env = process.processEnvironment();
        const std::string wayland = env.value("WAYLAND_DISPLAY").toStdString();
        const std::string display = env.value("DISPLAY").toStdString();
        return InstanceKey_Name("map_murmelnoise", user_id, wayland.c_str(), display.c_str());
    }
    // Polls `condition` for up to 10 s while the process runs.
    static bool WaitFor(QProcess* process, const std::function<bool()>& condition) {
        for (int i = 0; i < 400 && process->state() == QProcess::Running; ++i) {
            if (condition()) return true;
            QThread::msleep(25);
        }
        return condition();
    }

  private:
    testfiles::TempDir folder_;
    std::string program_;
};

// SIGTERM closes the program as Quit does; its exit code, or -1 when it did not end normally.
inline int TerminateProgram(QProcess* process) {
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    if (!process->waitForFinished(10000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}
