/*
 * Keeps one LISTENing libpq connection alive from a thread of its own. run() connects through
 * listen(), lets the owner catch up, then blocks in serve() until the connection fails or a stop
 * is asked for, and after a pause starts over. The outcome of the first try reaches
 * waitUntilListening() through atomics. Since both handlers run until the destructor has joined
 * the thread, what they use must live that long.
 */
#include "postgres_notification_listener.h"

#include "postgres_connection.h"

#include <platform/log.h>

#include <QDeadlineTimer>

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

PostgresNotificationListener::PostgresNotificationListener(const QString& threadName, QByteArray connectionString,
                                                           QList<QByteArray> channels, ConnectedHandler onConnected,
                                                           NotificationHandler onNotification)
    : m_connectionString(std::move(connectionString)), m_channels(std::move(channels)),
      m_onConnected(std::move(onConnected)), m_onNotification(std::move(onNotification))
{
    setObjectName(threadName);
    // Without a pipe both ends stay -1, which poll() ignores; serve() then wakes every kRetryMs to
    // look at m_stopping instead.
    if (::pipe(m_stopPipe) != 0) {
        m_stopPipe[0] = m_stopPipe[1] = -1;
    }
    // Comes last: run() may read every member at once.
    start();
}

PostgresNotificationListener::~PostgresNotificationListener()
{
    m_stopping = true;
    if (m_stopPipe[1] >= 0) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &stop, 1);
    }
    // The pipe may be closed only after the join, as the thread still polls its read end.
    wait();
    for (int fd : m_stopPipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool PostgresNotificationListener::waitUntilListening(QString* error)
{
    while (!m_firstTried.load()) {
        QThread::msleep(1);
    }
    if (!m_listening.load() && error != nullptr) {
        *error = m_firstError;
    }
    return m_listening.load();
}

std::unique_ptr<PostgresConnection> PostgresNotificationListener::listen(QString* error)
{
    std::unique_ptr<PostgresConnection> connection = PostgresConnection::open(m_connectionString, error);
    if (!connection) {
        return nullptr;
    }
    if (PostgresResult named = connection->exec("SELECT set_config('application_name', $1, false)",
                                                {QByteArray(kApplicationName)});
        !named.ok()) {
        *error = named.errorMessage();
        return nullptr;
    }
    for (const QByteArray& channel : m_channels) {
        // LISTEN takes no parameters, so the channel goes into the text as a quoted identifier,
        // which also keeps its upper and lower case.
        char* quoted = PQescapeIdentifier(connection->handle(), channel.constData(), static_cast<size_t>(channel.size()));
        const QByteArray sql = "LISTEN " + QByteArray(quoted);
        PQfreemem(quoted);
        if (PostgresResult listening = connection->exec(sql.constData()); !listening.ok()) {
            *error = listening.errorMessage();
            return nullptr;
        }
    }
    return connection;
}

void PostgresNotificationListener::run()
{
    bool wasLost = false;
    for (;;) {
        QString error;
        std::unique_ptr<PostgresConnection> connection = listen(&error);
        if (connection) {
            if (wasLost) {
                logLine(u"[PostgresNotificationListener] %1 listens again"_s.arg(objectName()));
            }
            if (m_onConnected) {
                m_onConnected(*connection);
            }
            m_listening = true;
        }
        // m_firstError is a plain QString: it is written before the atomic flag is set and not
        // again, so the waiting thread can read it without a lock.
        if (!m_firstTried.load()) {
            m_firstError = error;
            m_firstTried = true;
        }
        if (connection) {
            if (serve(*connection)) {
                return;
            }
            m_listening = false;
            logLine(u"[PostgresNotificationListener] %1 lost its connection"_s.arg(objectName()));
            wasLost = true;
        }
        connection.reset();
        if (sleepOrStop(kRetryMs)) {
            return;
        }
    }
}

bool PostgresNotificationListener::serve(PostgresConnection& connection)
{
    PGconn* handle = connection.handle();
    for (;;) {
        pollfd watched[2] = {{PQsocket(handle), POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        const int ready = ::poll(watched, 2, m_stopPipe[0] >= 0 ? -1 : kRetryMs);
        // Looked at before the socket, so a stop wins over notifications still waiting. The byte
        // is never read from the pipe, which therefore stays readable for any later poll().
        if (watched[1].revents != 0 || m_stopping.load()) {
            return true;
        }
        if (ready <= 0) {
            continue; // interrupted by a signal, or the time to look at m_stopping
        }
        if (PQconsumeInput(handle) == 0 || PQstatus(handle) != CONNECTION_OK) {
            return false;
        }
        // One read can bring several notifications; poll() would not wake for those libpq has
        // already buffered, so the queue is emptied here.
        while (PGnotify* notification = PQnotifies(handle)) {
            // Both strings lie in the block PQfreemem releases, hence the copies first.
            const QByteArray channel(notification->relname);
            const QByteArray payload(notification->extra);
            PQfreemem(notification);
            if (m_onNotification) {
                m_onNotification(channel, payload);
            }
        }
    }
}

bool PostgresNotificationListener::sleepOrStop(int ms)
{
    pollfd stop = {m_stopPipe[0], POLLIN, 0};
    return ::poll(&stop, 1, ms) > 0 || m_stopping.load();
}

} // namespace platform
