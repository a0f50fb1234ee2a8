#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

class PostgresConnection;

// A named thread with a PostgreSQL connection of its own that LISTENs on channels and hands every
// notification to `onNotification` the moment it arrives (on this thread), so that whoever waits
// for commits of other instances is woken at once instead of polling.
//
// Each time the connection is made, the first time included, `onConnected` runs on this thread
// after LISTEN is in place, with the connection: notifications sent while no connection
// listened are lost, so the owner reads back there what it may have missed. A lost connection is
// made again every kRetryMs. The destructor stops the thread and joins it.
class PostgresNotificationListener final : public QThread {
public:
    using ConnectedHandler = std::function<void(PostgresConnection& connection)>;
    using NotificationHandler = std::function<void(const QByteArray& channel, const QByteArray& payload)>;

    static constexpr int kRetryMs = 250;
    // The connection's application_name, by which an administrator (or a test) finds it.
    static constexpr const char* kApplicationName = "gridwright-listener";

    PostgresNotificationListener(const QString& threadName, QByteArray connectionString, QList<QByteArray> channels,
                                 ConnectedHandler onConnected, NotificationHandler onNotification);
    ~PostgresNotificationListener() override;
    PostgresNotificationListener(const PostgresNotificationListener&) = delete;
    PostgresNotificationListener& operator=(const PostgresNotificationListener&) = delete;

    // Waits (start-up) until the first connection has been tried; true when it listens. Why it
    // does not is in `error`.
    bool waitUntilListening(QString* error);

protected:
    void run() override;

private:
    // Connects and listens; nothing (and the reason) when it cannot.
    std::unique_ptr<PostgresConnection> listen(QString* error);
    // Serves the connection until it is lost (false) or the thread is told to stop (true).
    bool serve(PostgresConnection& connection);
    // Sleeps up to `ms`, or less when told to stop; true when told to stop.
    bool sleepOrStop(int ms);

    QByteArray m_connectionString;
    QList<QByteArray> m_channels;
    ConnectedHandler m_onConnected;
    NotificationHandler m_onNotification;
    // Written to stop the thread: poll() watches it beside the connection's socket.
    int m_stopPipe[2] = {-1, -1};
    // Stops the thread too, should the pipe not have been made.
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_firstTried = false;
    std::atomic<bool> m_listening = false;
    QString m_firstError;
};

} // namespace platform
