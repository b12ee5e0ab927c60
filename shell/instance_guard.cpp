// Single instance through QLockFile and QLocalServer in the user's runtime folder.
//
// The lock file decides who runs; the local server only carries the "raise" request. The
// server's socket lives in the runtime folder (mode 0700 by the session), and the server is
// opened with UserAccessOption, so no other user can reach it or take its name.
#include "shell/instance_guard.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <memory>
#include <string>

namespace {

struct InstanceGuard {
    std::unique_ptr<QLockFile> lock; // the "mutex"
    std::unique_ptr<QLocalServer> server;
    QPointer<QWidget> window;
};

InstanceGuard g_guard;
std::string g_runtime_folder;

QString RuntimePath(const char* name) {
    return QDir(QString::fromUtf8(InstanceGuard_RuntimeFolder())).filePath(QString::fromUtf8(name));
}

// Bring forward: a visible window is shown in its normal state and activated.
void BringForward(QWidget* window) {
    if (window == nullptr || !window->isVisible()) return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

const char* InstanceGuard_RuntimeFolder() {
    if (g_runtime_folder.empty()) {
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        g_runtime_folder = folder.toStdString();
    }
    return g_runtime_folder.c_str();
}

bool InstanceGuard_Acquire(const char* mutex_name, const char* block_name) {
    g_guard.lock = std::make_unique<QLockFile>(RuntimePath(mutex_name));
    // A lock left by a process that no longer runs is taken over; a live one is never stale.
    g_guard.lock->setStaleLockTime(0);
    if (g_guard.lock->tryLock(0)) return true;
    const bool other_instance = g_guard.lock->error() == QLockFile::LockFailedError;
    g_guard.lock.reset();
    if (other_instance) {
        // The running instance listens once its window is published; before that nothing is
        // brought forward and this start still ends.
        QLocalSocket socket;
        socket.connectToServer(RuntimePath(block_name));
        if (socket.waitForConnected(1000)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
    }
    return false;
}

bool InstanceGuard_Publish(const char* /*mutex_name*/, const char* block_name, QWidget* window) {
    if (!g_guard.lock) return false;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = RuntimePath(block_name);
    // We hold the lock, so a socket file of that name is a leftover of a crashed run.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) return false;
    g_guard.window = window;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw]() {
        while (QLocalSocket* client = raw->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client]() {
                while (client->canReadLine()) {
                    const QByteArray line = client->readLine(256).trimmed();
                    if (line == "raise") BringForward(g_guard.window);
                }
            });
        }
    });
    g_guard.server = std::move(server);
    return true;
}

void InstanceGuard_Release() {
    if (g_guard.server) {
        g_guard.server->close();
        g_guard.server.reset();
    }
    if (g_guard.lock) {
        g_guard.lock->unlock();
        g_guard.lock.reset();
    }
    g_guard.window = nullptr;
}
