// Single instance through QLockFile and QLocalServer in the user's runtime folder.
//
// The lock file decides who runs; the local server only carries the requests of later
// starts ("raise", "open <path>"). The server's socket lives in the runtime folder (mode 0700
// by the session), and the server is opened with UserAccessOption, so no other user can reach
// it or take its name. A connection carries one line of bounded length and lives a few
// seconds at most, so a stuck or chatty client costs nothing.
#include "gui/shell/instance_guard.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>

#include "engine/shell/app_config.h"

namespace {

constexpr char kOpenPrefix[] = "open ";
// "open " + a path of at most 259 bytes + "\n".
constexpr qint64 kMaxRequest = sizeof kOpenPrefix - 1 + kPathMax;
constexpr int kClientMilliseconds = 5000;
// A start that hands over a file waits this long for a program that is still starting up
// (its lock is taken, its server not yet listening), so that files opened together from a
// file manager (one start each) all arrive.
constexpr int kHandOverWaitMilliseconds = 5000;

struct InstanceGuard {
    std::unique_ptr<QLockFile> lock; // the "mutex"
    std::unique_ptr<QLocalServer> server;
    QPointer<QWidget> window;
    void (*open_handler)(const char* path) = nullptr;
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

// An absolute path of at most 259 bytes with no line break or NUL in it.
bool IsHandOverPath(const char* path, size_t length) {
    return length > 0 && length < static_cast<size_t>(kPathMax) && path[0] == '/' &&
           std::memchr(path, '\0', length) == nullptr && std::memchr(path, '\n', length) == nullptr;
}

// One request line, without its line feed.
void HandleRequest(const QByteArray& line) {
    if (line == "raise") {
        BringForward(g_guard.window);
        return;
    }
    if (!line.startsWith(kOpenPrefix)) return;
    const QByteArray path = line.mid(sizeof kOpenPrefix - 1);
    if (!IsHandOverPath(path.constData(), static_cast<size_t>(path.size()))) return;
    BringForward(g_guard.window);
    if (g_guard.open_handler != nullptr) g_guard.open_handler(path.constData());
}

// Reads the request once its line is complete; a client that sends more than the longest
// request without a line break is cut off.
void ReadRequest(QLocalSocket* client) {
    if (client->canReadLine()) {
        QByteArray line = client->readLine(kMaxRequest + 1);
        // The first line is the request; whatever follows it is not read.
        client->abort();
        if (line.endsWith('\n')) {
            line.chop(1);
            HandleRequest(line);
        }
    } else if (client->bytesAvailable() > kMaxRequest) {
        client->abort();
    }
}

void ServeClient(QLocalSocket* client) {
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    QTimer::singleShot(kClientMilliseconds, client, [client]() { client->abort(); });
    QObject::connect(client, &QLocalSocket::readyRead, client, [client]() { ReadRequest(client); });
    if (client->bytesAvailable() > 0) ReadRequest(client);
}

// Sends one request line to the running instance; false when its server cannot be reached.
bool SendRequest(const QString& server, const QByteArray& request) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(request);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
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

bool InstanceGuard_Acquire(const char* mutex_name, const char* block_name, const char* open_path) {
    g_guard.lock = std::make_unique<QLockFile>(RuntimePath(mutex_name));
    // A lock left by a process that no longer runs is taken over; a live one is never stale.
    g_guard.lock->setStaleLockTime(0);
    if (g_guard.lock->tryLock(0)) return true;
    const bool other_instance = g_guard.lock->error() == QLockFile::LockFailedError;
    g_guard.lock.reset();
    if (!other_instance) return false;
    const QString server = RuntimePath(block_name);
    const bool hand_over =
        open_path != nullptr && IsHandOverPath(open_path, std::strlen(open_path));
    if (!hand_over) {
        // The running instance listens once its window is published; before that nothing is
        // brought forward and this start still ends.
        SendRequest(server, "raise\n");
        return false;
    }
    const QByteArray request = QByteArray(kOpenPrefix) + QByteArray(open_path) + '\n';
    QElapsedTimer waited;
    waited.start();
    while (!SendRequest(server, request) && waited.elapsed() < kHandOverWaitMilliseconds)
        QThread::msleep(50);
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
        while (QLocalSocket* client = raw->nextPendingConnection())
            ServeClient(client);
    });
    g_guard.server = std::move(server);
    return true;
}

void InstanceGuard_SetOpenHandler(void (*handler)(const char* path)) {
    g_guard.open_handler = handler;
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
