#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace host {

// One running copy of the program per data folder, so that two processes never write one folder.
//
// The first start claims the folder with a lock on a file in it ("instance.lock": an advisory lock
// of the system, held through an open descriptor and freed by the system when the process ends,
// even by a crash; nothing is written, so claiming never waits on the disk) and listens on a local socket named after the folder in
// the user's runtime directory. A later start finds the lock taken, asks the running copy over
// that socket to bring its window to the front, and should then end with status 0.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process owns the folder and listens for later starts
        secondary, // another process owns it and was asked to show its window
        failed,    // the folder is owned by a process that does not answer, or cannot be locked
    };

    explicit SingleInstance(QString dataDirectory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the folder; a later start waits at most `waitMs` for the running copy to answer.
    // Blocks (it runs before the window exists).
    Role claim(int waitMs = 3000);
    // Why claim() failed, for the one line the program prints.
    QString failureReason() const { return m_failure; }

    // The local socket's full path for a data folder.
    static QString serverNameFor(const QString& dataDirectory);
    // Whether the folder is this user's own and closed to everybody else.
    static bool isPrivateFolder(const QString& path);

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    bool listen();
    bool askRunningCopy(int waitMs);

    QString m_dataDirectory;
    // The open lock file while this process holds the folder; -1 before.
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
    QString m_failure;
};

} // namespace host
