/*
 * Decides whether this process is the one that owns a data folder. claim() tries a non-blocking
 * file lock: the winner goes on to listen() on a local socket, and a loser sends one line to that
 * socket through askRunningCopy() and waits for one line back. Both sides derive the socket's name
 * from the folder with serverNameFor(), so they meet without any other exchange. The lock settles
 * ownership; the socket just carries the request to show the window.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr QByteArrayView kActivateRequest = "activate\n";
constexpr QByteArrayView kActivatedReply = "shown\n";
constexpr int kRetryPauseMs = 50;

} // namespace

SingleInstance::SingleInstance(QString dataDirectory, QObject* parent)
    : QObject(parent), m_dataDirectory(std::move(dataDirectory))
{
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // frees the lock
    }
}

QString SingleInstance::serverNameFor(const QString& dataDirectory)
{
    const QString canonical = QFileInfo(dataDirectory).absoluteFilePath();
    // 24 hex digits are the first 12 bytes of the digest. The fixed length keeps the socket's path
    // short however deep the data folder lies, since the system limits a Unix socket path to
    // roughly a hundred bytes.
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    return QDir(runtime).filePath(u"gridwright-"_s + QString::fromLatin1(digest));
}

bool SingleInstance::isPrivateFolder(const QString& path)
{
    const QFileInfo folder(path);
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // isDir() follows links, hence the separate link test. Mode 0700 passes, while 0750 fails on
    // the group's read and execute bits.
    return folder.isDir() && !folder.isSymLink() && folder.ownerId() == ::getuid() &&
           (folder.permissions() & kOthers) == 0;
}

SingleInstance::Role SingleInstance::claim(int waitMs)
{
    if (!QDir().mkpath(m_dataDirectory)) {
        m_failure = u"Cannot create the data folder %1"_s.arg(m_dataDirectory);
        return Role::failed;
    }
    const QByteArray lockPath = QFile::encodeName(QDir(m_dataDirectory).filePath(u"instance.lock"_s));
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
    // the lock after this process ends. O_NOFOLLOW makes the open fail when the name is a symbolic
    // link.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_failure = u"Cannot lock the data folder %1"_s.arg(m_dataDirectory);
        return Role::failed;
    }
    // The lock belongs to the open file: a process that is gone holds none.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Stored before listen(), so the destructor frees the lock even when listening fails.
        m_lockFd = fd;
        if (!listen()) {
            m_failure = u"Cannot listen for later starts: %1"_s.arg(m_server->errorString());
            return Role::failed;
        }
        return Role::primary;
    }
    // Saved first because close() may change errno. EWOULDBLOCK means that somebody else holds the
    // lock; other errors end the claim.
    const int lockError = errno;
    ::close(fd);
    if (lockError != EWOULDBLOCK) {
        m_failure = u"Cannot lock the data folder %1"_s.arg(m_dataDirectory);
        return Role::failed;
    }
    if (askRunningCopy(waitMs)) {
        return Role::secondary;
    }
    m_failure = u"Gridwright is already running on %1 but does not answer"_s.arg(m_dataDirectory);
    return Role::failed;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    const QString name = serverNameFor(m_dataDirectory);
    // Only this user may talk to the socket. In the user's runtime folder, which nobody else may
    // enter, it is so already; elsewhere Qt makes the socket itself private (binding it in a
    // private folder of its own first, a millisecond of start-up).
    if (!isPrivateFolder(QFileInfo(name).absolutePath())) {
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    }
    // Holding the lock proves that a socket file left under this name belongs to nobody.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    // The line may arrive in pieces, so a short remainder waits for more. The
                    // request is 9 bytes with its newline: 10 bytes without one can't be it, and
                    // the connection is dropped.
                    if (socket->bytesAvailable() > kActivateRequest.size()) {
                        socket->abort();
                    }
                    return;
                }
                if (socket->readLine(64) == kActivateRequest) {
                    emit activationRequested();
                    socket->write(kActivatedReply.data(), kActivatedReply.size());
                }
                // Closes once the reply has been written out; the disconnected signal then deletes
                // the socket.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningCopy(int waitMs)
{
    const QString name = serverNameFor(m_dataDirectory);
    // One deadline covers connecting, writing and reading over all retries. The waits below last
    // at least 1 ms, even when the time has just run out.
    const QDeadlineTimer deadline(waitMs);
    // The running copy may have taken the lock a moment ago and not listen yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivateRequest.data(), kActivateRequest.size());
            socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
                   && socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            }
            // After a connection the result is final: a timeout or a different line gives false
            // without another try.
            return socket.readLine(64) == kActivatedReply;
        }
        QThread::msleep(kRetryPauseMs);
    }
    return false;
}

} // namespace host
