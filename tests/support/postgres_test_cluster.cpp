/*
 * Runs throwaway PostgreSQL servers as child processes. A cluster is either made here (folder,
 * initdb, server, then the template database) or attached to by its folder when another process
 * started it. SQL goes through execute, which opens a connection for each call; creating and
 * dropping databases build on it. A positive m_serverPid means this object has a server to signal
 * and reap, while m_attached decides whether stop drops databases or ends the server and removes
 * the folder.
 */
#include "postgres_test_cluster.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QThread>


#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {

const QString kBinaries = u"/usr/lib/postgresql/15/bin/"_s;
// Starting a cluster on a busy machine takes seconds; this only bounds a server that never comes up.
constexpr qint64 kStartLimitMs = 120000;

// The account the server programs run under; the ids count only when asPostgres is set.
struct Owner {
    bool asPostgres = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Owner ownerOfClusters()
{
    Owner owner;
    if (geteuid() != 0) {
        return owner; // initdb and postgres run as this user
    }
    const passwd* entry = getpwnam("postgres");
    if (entry != nullptr) {
        owner.asPostgres = true;
        owner.uid = entry->pw_uid;
        owner.gid = entry->pw_gid;
    }
    return owner;
}

// Starts `program` with `arguments` (as the postgres user when running as root), its output
// appended to `logFile`; the process id, or -1.
pid_t spawn(const Owner& owner, const QString& program, const QStringList& arguments, const QString& logFile,
            bool diesWithParent = true)
{
    // The whole command line is built before the fork, since allocating memory in the child could
    // hang on a lock another thread held.
    QList<QByteArray> words;
    if (owner.asPostgres) {
        words = {"/usr/bin/setpriv", "--reuid=postgres", "--regid=postgres", "--init-groups"};
        if (diesWithParent) {
            words.append({"--pdeathsig", "KILL"});
        }
        words.append("--");
    }
    words.append(QFile::encodeName(program));
    for (const QString& argument : arguments) {
        words.append(argument.toUtf8());
    }
    // These pointers lead into the buffers of `words`, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logFile);
    // Under setpriv the death signal is left to its --pdeathsig option, because the kernel clears
    // the setting when a process changes its user.
    const bool killWithParent = diesWithParent && !owner.asPostgres;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
        }
        if (killWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        } else {
            // Out of the caller's session: what ends the caller's process group leaves it be.
            setsid();
        }
        execv(argv[0], argv.data());
        // Reached only when the exec fails. The parent sees exit status 127, and _exit keeps the
        // child from running the parent's exit handlers.
        _exit(127);
    }
    return pid;
}

bool runToEnd(const Owner& owner, const QString& program, const QStringList& arguments, const QString& logFile,
              QString* error)
{
    const pid_t pid = spawn(owner, program, arguments, logFile);
    if (pid < 0) {
        *error = u"Cannot start %1"_s.arg(program);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure too. The log is opened for appending by each program, so
    // its last 2000 bytes hold the newest output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile file(logFile);
        file.open(QIODevice::ReadOnly);
        *error = u"%1 failed: %2"_s.arg(program, QString::fromUtf8(file.readAll().right(2000)));
        return false;
    }
    return true;
}

QString quoted(const QString& value)
{
    QString text = value;
    // Backslashes are doubled first. For it's the result is 'it\'s'; in the other order the
    // backslash added before the quote would itself be doubled, and the quote would end the value
    // early.
    text.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u"'"_s + text + u"'"_s;
}

} // namespace

PostgresTestCluster* PostgresTestCluster::shared(QString* error)
{
    // Made once per program and stopped when the program ends.
    static std::unique_ptr<PostgresTestCluster> cluster;
    static QString failure;
    // A failed attempt is remembered as well: later calls return null with the same reason instead
    // of trying again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PostgresTestCluster> started(new PostgresTestCluster());
        const QString sharedFolder = qEnvironmentVariable(kSharedFolderVariable);
        if (sharedFolder.isEmpty() ? started->start(&failure) : started->attach(sharedFolder, &failure)) {
            cluster = std::move(started);
        }
    }
    if (!cluster && error != nullptr) {
        *error = failure;
    }
    return cluster.get();
}

PostgresTestCluster::~PostgresTestCluster()
{
    stop();
}

bool PostgresTestCluster::start(QString* error, const QString& folderToUse, bool outlivesProcess)
{
    const Owner owner = ownerOfClusters();
    QByteArray folder = QFile::encodeName(folderToUse.isEmpty() ? QDir::tempPath() + u"/gridwright-pg-XXXXXX"_s : folderToUse);
    // mkdtemp writes the chosen name over the XXXXXX in place, so m_folder is read back from the
    // buffer afterwards. A folder given by the caller must not exist yet, or mkdir fails.
    if (folderToUse.isEmpty() ? mkdtemp(folder.data()) == nullptr : ::mkdir(folder.constData(), 0700) != 0) {
        *error = u"Cannot make a folder for the test cluster"_s;
        return false;
    }
    m_folder = QFile::decodeName(folder);
    // The folder is open to its owner only, so the postgres user could not work in it while it
    // belonged to root.
    if (owner.asPostgres && chown(folder.constData(), owner.uid, owner.gid) != 0) {
        *error = u"Cannot hand %1 to the postgres user"_s.arg(m_folder);
        return false;
    }
    const QString data = m_folder + u"/data"_s;
    const QString log = m_folder + u"/cluster.log"_s;
    if (!runToEnd(owner, kBinaries + u"initdb"_s,
                  {u"--no-sync"_s, u"-D"_s, data, u"-U"_s, u"postgres"_s, u"--auth=trust"_s, u"--encoding=UTF8"_s,
                   u"--locale=C"_s, u"--no-instructions"_s},
                  log, error)) {
        return false;
    }
    // CREATE DATABASE needs a server that answers, which startServer has waited for by the time it
    // returns true.
    return startServer(error, outlivesProcess)
           && execute(u"postgres"_s, u"CREATE DATABASE "_s + QString::fromLatin1(kTemplate), error);
}

bool PostgresTestCluster::attach(const QString& folder, QString* error)
{
    m_folder = folder;
    // Set before anything can fail, so that the destructor of a failed attempt leaves the shared
    // server and its folder alone.
    m_attached = true;
    if (PQping(connectionString(u"postgres"_s).toUtf8().constData()) != PQPING_OK) {
        *error = u"The shared test cluster in %1 does not answer"_s.arg(folder);
        m_folder.clear();
        return false;
    }
    // A template of the program's own, to which it may add what its tests need while other
    // programs copy theirs.
    const QString own = u"%1_%2"_s.arg(QString::fromLatin1(kTemplate)).arg(::getpid());
    if (!execute(u"postgres"_s, u"CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY"_s.arg(own, QString::fromLatin1(kTemplate)),
                 error)) {
        m_folder.clear();
        return false;
    }
    m_template = own;
    // Listed only once it exists, for stop to drop along with the test databases.
    m_databases.append(own);
    return true;
}

bool PostgresTestCluster::startForPrograms(const QString& folder, QString* error)
{
    // What an earlier run that never ended left there goes first.
    QString ignored;
    // The result can be ignored: if the old folder is still there, the mkdir in start fails and
    // reports it.
    stopForPrograms(folder, &ignored);
    std::unique_ptr<PostgresTestCluster> cluster(new PostgresTestCluster());
    if (!cluster->start(error, folder, true)) {
        return false;
    }
    // Left running: stopForPrograms ends it by its process id.
    cluster->m_serverPid = -1;
    // With no process id and no folder left, the destructor finds nothing to stop or remove.
    cluster->m_folder.clear();
    return true;
}

bool PostgresTestCluster::stopForPrograms(const QString& folder, QString* error)
{
    QFile pidFile(folder + u"/data/postmaster.pid"_s);
    if (pidFile.open(QIODevice::ReadOnly)) {
        // The first line of the file is the server's process id. Text that is not a number gives
        // 0, which the check below must reject, as kill with 0 would signal the caller's own
        // process group.
        const pid_t pid = static_cast<pid_t>(pidFile.readLine().trimmed().toLong());
        if (pid > 0 && kill(pid, SIGINT) == 0) {
            QElapsedTimer waited;
            waited.start();
            // Not this process's child (no waitpid): gone once its process id file is removed,
            // which it does last, or it can no longer be signalled.
            while (pidFile.exists() && kill(pid, 0) == 0) {
                if (waited.elapsed() > kStartLimitMs) {
                    *error = u"postgres (process %1) did not stop"_s.arg(pid);
                    return false;
                }
                QThread::msleep(20);
            }
        }
    }
    // Also reached when there was no id file or the process had already gone, so a leftover folder
    // is cleared and a missing one counts as success.
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
        *error = u"Cannot remove %1"_s.arg(folder);
        return false;
    }
    return true;
}

bool PostgresTestCluster::startServer(QString* error, bool outlivesProcess)
{
    const Owner owner = ownerOfClusters();
    const QString data = m_folder + u"/data"_s;
    const QString log = m_folder + u"/cluster.log"_s;
    // The -k option puts the socket into the cluster's folder, where connectionString points its
    // host. The last argument is reversed: a server that outlives the process must not die with
    // its parent.
    const pid_t pid = spawn(owner, kBinaries + u"postgres"_s,
                            {u"-D"_s, data, u"-k"_s, m_folder, u"-c"_s, u"listen_addresses="_s, u"-c"_s, u"fsync=off"_s,
                             u"-c"_s, m_walBeforeAnswer ? u"synchronous_commit=on"_s : u"synchronous_commit=off"_s,
                             u"-c"_s, u"full_page_writes=off"_s, u"-c"_s, u"max_connections=200"_s},
                            log, !outlivesProcess);
    if (pid < 0) {
        *error = u"Cannot start postgres"_s;
        return false;
    }
    m_serverPid = pid;
    const QByteArray probe = connectionString(u"postgres"_s).toUtf8();
    QElapsedTimer waited;
    waited.start();
    while (PQping(probe.constData()) != PQPING_OK) {
        int status = 0;
        // Checks without blocking whether the server has already ended. If so it has been reaped
        // here, and the id is reset so that no later signal goes to an unrelated process that got
        // the same number.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_serverPid = -1;
            QFile file(log);
            file.open(QIODevice::ReadOnly);
            *error = u"postgres ended at start: "_s + QString::fromUtf8(file.readAll().right(2000));
            return false;
        }
        // The process id is kept on this path, so stop can still end the slow server.
        if (waited.elapsed() > kStartLimitMs) {
            *error = u"postgres did not accept connections"_s;
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

std::unique_ptr<PostgresTestCluster> PostgresTestCluster::startOwn(QString* error)
{
    std::unique_ptr<PostgresTestCluster> cluster(new PostgresTestCluster());
    cluster->m_walBeforeAnswer = true;
    if (!cluster->start(error)) {
        return nullptr;
    }
    return cluster;
}

void PostgresTestCluster::stopServer(int signal)
{
    if (m_serverPid <= 0) {
        return;
    }
    // A stopped process acts on SIGKILL at once, but other signals such as SIGINT wait until it is
    // continued, and the wait below would not return.
    if (signal != SIGKILL) {
        thawServer();
    }
    kill(static_cast<pid_t>(m_serverPid), signal);
    int status = 0;
    while (waitpid(static_cast<pid_t>(m_serverPid), &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the server as gone but keeps the folder, which is what restartServer needs.
    m_serverPid = -1;
}

bool PostgresTestCluster::restartServer(QString* error)
{
    if (m_serverPid > 0) {
        return true;
    }
    // After a crash the old backends hold the shared memory until they notice; the new server
    // refuses to start until they are gone.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (startServer(error)) {
            return true;
        }
        // This clock started before the one in startServer, so after a timeout there the limit has
        // passed here too, and no second server is launched beside the first.
        if (waited.elapsed() > kStartLimitMs) {
            return false;
        }
        QThread::msleep(100);
    }
}

QList<long> PostgresTestCluster::serverProcesses() const
{
    QList<long> processes;
    if (m_serverPid <= 0) {
        return processes;
    }
    // The server goes first in the list; freezing follows this order and thawing reverses it.
    processes.append(m_serverPid);
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const long pid = entry.toLong(&isNumber);
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        // A process may end between the listing and the open; it is then skipped.
        if (!isNumber || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid …": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // Cutting two characters past the last parenthesis drops it and the space: "812 (a b) S
        // 810" leaves "S 810", whose second field is the parent's id.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLong() == m_serverPid) {
            processes.append(pid);
        }
    }
    return processes;
}

void PostgresTestCluster::freezeServer()
{
    for (const long pid : serverProcesses()) {
        kill(static_cast<pid_t>(pid), SIGSTOP);
    }
}

void PostgresTestCluster::thawServer()
{
    const QList<long> processes = serverProcesses();
    // Backwards, so the server goes on last, after its children.
    for (auto it = processes.crbegin(); it != processes.crend(); ++it) {
        kill(static_cast<pid_t>(*it), SIGCONT);
    }
}

void PostgresTestCluster::stop()
{
    if (m_attached) {
        for (const QString& name : std::as_const(m_databases)) {
            // Errors are dropped, as nobody is left to handle them; FORCE ends sessions still open
            // on the database, which would otherwise block the drop.
            execute(u"postgres"_s, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name), nullptr);
        }
        m_databases.clear();
        return;
    }
    if (m_serverPid > 0) {
        // A frozen server would never see the signal.
        thawServer();
        // SIGINT: the fast shutdown, which ends every session and leaves at once.
        kill(static_cast<pid_t>(m_serverPid), SIGINT);
        int status = 0;
        // Waiting for the exit matters for the next step: the folder must not be removed while the
        // server still writes to it.
        while (waitpid(static_cast<pid_t>(m_serverPid), &status, 0) < 0 && errno == EINTR) {
        }
        m_serverPid = -1;
    }
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
        m_folder.clear();
    }
}

QString PostgresTestCluster::connectionString(const QString& name) const
{
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    return u"host=%1 dbname=%2 user=postgres"_s.arg(quoted(m_folder), quoted(name));
}

QString PostgresTestCluster::createDatabase(QString* error)
{
    // On the shared cluster the process id keeps programs apart: the second database of process
    // 4211 is test_4211_2, while on an own cluster it is test_2. The counter also moves on when
    // creation fails.
    const QString name = m_attached ? u"test_%1_%2"_s.arg(::getpid()).arg(++m_nextDatabase)
                                    : u"test_%1"_s.arg(++m_nextDatabase);
    // A file copy of the small template is the quickest way to a fresh database.
    if (!execute(u"postgres"_s, u"CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY"_s.arg(name, m_template), error)) {
        return {};
    }
    if (m_attached) {
        m_databases.append(name);
    }
    return name;
}

bool PostgresTestCluster::execute(const QString& name, const QString& sql, QString* error) const
{
    const QByteArray conninfo = connectionString(name).toUtf8();
    PGconn* connection = PQconnectdb(conninfo.constData());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(connection, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        // Statements without rows and queries with rows report success differently, so both are
        // accepted.
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        PQclear(result);
    }
    // The message belongs to the connection and has to be copied before PQfinish. Callers may pass
    // null, as stop does.
    if (!ok && error != nullptr) {
        *error = QString::fromUtf8(PQerrorMessage(connection));
    }
    // Needed even when connecting failed, since libpq allocates the object anyway. Closing after
    // each call also keeps execute from holding a session on the template, which would make
    // PostgreSQL refuse to copy it.
    PQfinish(connection);
    return ok;
}

} // namespace testing_support
