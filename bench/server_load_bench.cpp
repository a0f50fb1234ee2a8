// A whole team listening to one gridwright-server: real server processes (the program an operator
// runs) on a database of the benchmark's PostgreSQL cluster (tests/support/postgres_test_cluster.h,
// started as the tests start it), N WebSocket clients on loopback, every one a signed-in member of
// one team (a coach in ten, the rest players) listening to the team's 1,000 cuts of a game and to
// the game's document. A writer (the team's owner) commits a change of one cut over HTTPS ten
// times a second for a bounded time. Reported, in one run:
// - BM_TeamListening: write → update at every client, p50 and p99 over every (commit, client)
//   pair, with the server's resident memory and processor time (all instances together, as a
//   share of one core) over the writing, and the machine's load average at the end;
// - BM_OneClientAlone: the same with one client (the anchor for the fan-out);
// - BM_InProcessListener: the same commits until a listener of the document database in this
//   process, on the same database, hears them (the anchor without the server's sockets).
// Each waits at most kStragglerMs after the last commit; updates that never came are counted.
//
// Flags (before Google Benchmark's own): --clients=N (default 50), --seconds=S (default 10),
// --instances=I (default 1: clients split evenly across I instances, the writer on the first).
// E.g. --clients=200 --seconds=60, or --clients=200 --seconds=60 --instances=2.

#include <platform/caller.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/document_json.h>
#include <platform/documents/document_write.h>
#include <platform/film/film_room_rules.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/server/server_process.h>
#include <tests/server/server_test_support.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCuts = 1000;
constexpr int kCommitsPerSecond = 10;
constexpr int kStragglerMs = 10'000;
constexpr int kSetupLimitMs = 300'000;
const QString kTeam = u"bench-team"_s;
const QString kGame = u"g1"_s;
const QString kGamePath = u"teams/bench-team/games/g1"_s;

struct Settings {
    int clients = 50;
    int seconds = 10;
    int instances = 1;
};

Settings& settings()
{
    static Settings values;
    return values;
}

// Nanoseconds on one monotonic clock for the whole run.
qint64 nowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

bool runUntil(const std::function<bool()>& done, int limitMs)
{
    return testing_support::waitUntil(done, limitMs);
}

QSslConfiguration trusted()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
    return tls;
}

QVariantMap cutFields(int index, const QString& label)
{
    return {{u"teamId"_s, kTeam}, {u"gameId"_s, kGame}, {u"startSec"_s, 2.0 * index}, {u"endSec"_s, 2.0 * index + 1.5},
            {u"label"_s, label}};
}

QString cutPath(int index)
{
    return u"filmCuts/c%1"_s.arg(index, 4, 10, QLatin1Char('0'));
}

// The commit number a cut's label carries ("w<n>"), or -1.
int commitNumberOf(const QVariantMap& fields)
{
    const QString label = fields.value(u"label"_s).toString();
    bool ok = false;
    const int number = label.startsWith(u'w') ? label.mid(1).toInt(&ok) : -1;
    return ok ? number : -1;
}

// What a server process uses, from /proc: resident memory and processor time.
struct ProcessUse {
    double residentMb = 0;
    double cpuSeconds = 0;
};

ProcessUse processUse(qint64 pid)
{
    ProcessUse use;
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                use.residentMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        use.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }
    return use;
}

double loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

// The run's servers, team and accounts, made once: the database, the team's documents, the
// instances, and one account per client plus the owner who writes.
struct LoadSetup {
    QTemporaryDir folder;
    server_testing::TestDatabase database;
    std::vector<std::unique_ptr<server_testing::ServerProcess>> instances;
    // Access tokens: [0] the owner's, then one per client.
    QStringList tokens;
    QStringList uids;
    QTimer drain;

    // The setup, made on first use; null before.
    static LoadSetup*& made()
    {
        static LoadSetup* setup = nullptr;
        return setup;
    }
    static LoadSetup& get()
    {
        if (made() == nullptr) {
            made() = new LoadSetup();
            made()->start();
        }
        return *made();
    }

    void start()
    {
        QString error;
        if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
            qFatal("No certificate: %s", qPrintable(error));
        }
        database = server_testing::freshDatabase(&error);
        if (database.name.isEmpty()) {
            qFatal("No PostgreSQL: %s", qPrintable(error));
        }
        QJsonObject config = server_testing::programConfig(database, folder.filePath(u"data"_s));
        // Every account signs up from this one address.
        config.insert(u"authRateLimit"_s,
                      QJsonObject{{u"perAddress"_s, 100'000}, {u"perEmail"_s, 100}, {u"windowSeconds"_s, 60}});
        for (int i = 0; i < settings().instances; ++i) {
            const QString path =
                server_testing::writeProgramConfig(config, folder.filePath(u"instance-%1.json"_s.arg(i)));
            auto instance = std::make_unique<server_testing::ServerProcess>();
            if (instance->start(path).isEmpty()) {
                qFatal("The server did not start: %s", instance->output().constData());
            }
            instances.push_back(std::move(instance));
        }
        // The servers' output is read as it comes, so that a full pipe never stops them.
        QObject::connect(&drain, &QTimer::timeout, &drain, [this] {
            for (const auto& instance : instances) {
                instance->output();
            }
        });
        drain.start(200);
        signUp(settings().clients + 1);
        seedTeam();
    }

    QString address(int instance) const { return instances.at(static_cast<size_t>(instance))->address(); }

    void signUp(int accounts)
    {
        QNetworkAccessManager network;
        int answered = 0;
        tokens = QStringList(accounts);
        uids = QStringList(accounts);
        for (int i = 0; i < accounts; ++i) {
            QNetworkRequest request(QUrl(address(0) + u"/v1/auth/signUp"_s));
            request.setSslConfiguration(trusted());
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
            const QJsonObject body{{u"email"_s, u"member%1@bench.test"_s.arg(i)}, {u"password"_s, u"Zebra-Quartz-9051"_s}};
            QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, i, &answered] {
                const QJsonObject grant = QJsonDocument::fromJson(reply->readAll()).object();
                tokens[i] = grant.value(u"accessToken"_s).toString();
                uids[i] = grant.value(u"uid"_s).toString();
                ++answered;
                reply->deleteLater();
            });
        }
        if (!runUntil([&] { return answered == accounts; }, kSetupLimitMs)
            || std::any_of(tokens.cbegin(), tokens.cend(), [](const QString& token) { return token.isEmpty(); })) {
            qFatal("The accounts could not sign up");
        }
    }

    // The team (the first account owns it, every other is a member), its game and its cuts,
    // written with the backend's rights, as only the backend writes members.
    void seedTeam()
    {
        QString error;
        std::unique_ptr<platform::PostgresDocumentStorage> storage =
            platform::PostgresDocumentStorage::open(database.connection, &error);
        std::unique_ptr<platform::DocumentEngine> engine =
            storage ? platform::DocumentEngine::open(std::move(storage), &error) : nullptr;
        if (!engine) {
            qFatal("Cannot open the database: %s", qPrintable(error));
        }
        const platform::DocumentEngine::Access backend{platform::Caller::nobody(), true};
        QList<platform::DocumentWrite> writes;
        const auto set = [&writes](const QString& path, const QVariantMap& data) {
            writes.append({platform::DocumentWrite::Kind::Set, path, data, {}, std::nullopt});
        };
        const auto flush = [&] {
            engine->commit(writes, backend);
            writes.clear();
        };
        set(u"teams/"_s + kTeam, {{u"ownerId"_s, uids.at(0)}, {u"name"_s, u"Bench Hawks"_s}});
        for (qsizetype i = 0; i < uids.size(); ++i) {
            const QString role = i == 0 ? u"owner"_s : (i % 10 == 1 ? u"coach"_s : u"player"_s);
            set(u"teams/%1/members/%2"_s.arg(kTeam, uids.at(i)), {{u"role"_s, role}});
            if (writes.size() >= 400) {
                flush();
            }
        }
        set(kGamePath, {{u"teamId"_s, kTeam}, {u"name"_s, u"Opener"_s}});
        flush();
        for (int i = 0; i < kCuts; ++i) {
            set(cutPath(i), cutFields(i, u"run"_s));
            if (writes.size() >= 400) {
                flush();
            }
        }
        flush();
    }
};

// One member's listen socket: the cuts and the game; each commit number a cut's label brings
// is recorded with the time it came.
class MemberClient {
public:
    MemberClient(const QString& address, const QString& token, std::function<void(int commit)> heard)
        : m_heard(std::move(heard))
    {
        m_socket.setSslConfiguration(trusted());
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString& text) { receive(text); });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this, token] {
            send({{u"type"_s, u"token"_s}, {u"token"_s, token}});
            const QJsonObject cuts = platform::document_json::encodeQuery(cutsQuery());
            send({{u"type"_s, u"listen"_s}, {u"id"_s, u"cuts"_s}, {u"target"_s, cuts}});
            send({{u"type"_s, u"listen"_s}, {u"id"_s, u"game"_s}, {u"target"_s, kGamePath}});
        });
        QUrl url(address);
        url.setScheme(u"wss"_s);
        url.setPath(u"/v1/listen"_s);
        m_socket.open(url);
    }

    static platform::QueryDefinition cutsQuery()
    {
        platform::QueryDefinition query;
        query.collectionPath = u"filmCuts"_s;
        query.filters = {{platform::FieldPath::fromDotted(u"teamId"_s), platform::QueryOperator::Equal, kTeam},
                         {platform::FieldPath::fromDotted(u"gameId"_s), platform::QueryOperator::Equal, kGame}};
        query.orders = {{platform::FieldPath::fromDotted(u"startSec"_s), platform::QueryDirection::Ascending}};
        return query;
    }

    bool isListening() const { return m_cutsHeard && m_gameHeard; }
    const QString& failure() const { return m_failure; }

private:
    void send(const QJsonObject& message)
    {
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    void receive(const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = message.value(u"type"_s).toString();
        if (type == u"error"_s) {
            m_failure = message.value(u"message"_s).toString();
            return;
        }
        if (type != u"snapshot"_s) {
            return;
        }
        const QString id = message.value(u"id"_s).toString();
        if (id == u"game"_s) {
            m_gameHeard = true;
            return;
        }
        const bool full = message.value(u"full"_s).toBool();
        m_cutsHeard = true;
        if (full) {
            return;
        }
        for (const QJsonValue& document : message.value(u"documents"_s).toArray()) {
            const platform::DocumentSnapshot snapshot = platform::document_json::decodeSnapshot(document, u"document"_s);
            if (const int commit = commitNumberOf(snapshot.data()); commit >= 0) {
                m_heard(commit);
            }
        }
    }

    QWebSocket m_socket;
    std::function<void(int commit)> m_heard;
    bool m_cutsHeard = false;
    bool m_gameHeard = false;
    QString m_failure;
};

// Commits one cut's change after another at kCommitsPerSecond, as the owner over HTTPS; the
// moment each was sent.
class Writer {
public:
    explicit Writer(const QString& address, const QString& token) : m_address(address), m_token(token)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1000 / kCommitsPerSecond);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { commitNext(); });
    }

    // Commits `count` changes, numbered from `first`.
    void start(int first, int count)
    {
        m_next = first;
        m_last = first + count - 1;
        m_timer.start();
        commitNext();
    }
    bool isDone() const { return m_next > m_last && m_inFlight == 0; }
    int failures() const { return m_failures; }
    qint64 sentAt(int commit) const { return m_sentNs.value(commit, -1); }

private:
    void commitNext()
    {
        if (m_next > m_last) {
            m_timer.stop();
            return;
        }
        const int commit = m_next++;
        platform::DocumentWrite write{platform::DocumentWrite::Kind::Set, cutPath(commit % kCuts),
                                      cutFields(commit % kCuts, u"w%1"_s.arg(commit)), {}, std::nullopt};
        const QJsonObject body{{u"clientId"_s, u"bench-writer-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(commit)},
                               {u"writes"_s, QJsonArray{platform::document_json::encodeWrite(write)}}};
        QNetworkRequest request(QUrl(m_address + u"/v1/commit"_s));
        request.setSslConfiguration(trusted());
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        m_sentNs.insert(commit, nowNs());
        ++m_inFlight;
        QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                ++m_failures;
                std::fprintf(stderr, "commit failed: %s\n", reply->readAll().constData());
            }
            --m_inFlight;
            reply->deleteLater();
        });
    }

    QString m_address;
    QString m_token;
    QNetworkAccessManager m_network;
    QTimer m_timer;
    QHash<int, qint64> m_sentNs;
    int m_next = 0;
    int m_last = -1;
    int m_inFlight = 0;
    int m_failures = 0;
};

// The run's commit numbers go on from one benchmark to the next, so that no label repeats.
int takeCommitNumbers(int count)
{
    static int next = 1;
    const int first = next;
    next += count;
    return first;
}

struct Heard {
    std::vector<double> latenciesMs;
    qint64 updates = 0;
};

void report(benchmark::State& state, Heard& heard, qint64 expected)
{
    std::vector<double>& ms = heard.latenciesMs;
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double share) {
        return ms.empty() ? 0.0 : ms.at(std::min(ms.size() - 1, static_cast<size_t>(share * static_cast<double>(ms.size()))));
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    state.counters["updates"] = static_cast<double>(heard.updates);
    state.counters["missing"] = static_cast<double>(expected - heard.updates);
    state.counters["load_1m"] = loadAverage();
    state.SetIterationTime(at(0.50) / 1000.0);
}

// Commits for the run's time and waits for every listener to hear each; true when it ran.
bool writeAndWait(benchmark::State& state, Writer& writer, int first, int commits, const Heard& heard, qint64 expected)
{
    writer.start(first, commits);
    if (!runUntil([&] { return writer.isDone(); }, settings().seconds * 1000 + 60'000)) {
        state.SkipWithError("the writer did not finish");
        return false;
    }
    runUntil([&] { return heard.updates >= expected; }, kStragglerMs);
    if (writer.failures() > 0) {
        state.SkipWithError("commits failed");
        return false;
    }
    return true;
}

void listenAndMeasure(benchmark::State& state, int clientCount)
{
    LoadSetup& setup = LoadSetup::get();
    const int commits = settings().seconds * kCommitsPerSecond;
    for (auto _ : state) {
        const int first = takeCommitNumbers(commits);
        Writer writer(setup.address(0), setup.tokens.at(0));
        Heard heard;
        std::vector<std::unique_ptr<MemberClient>> clients;
        for (int i = 0; i < clientCount; ++i) {
            const int instance = i % settings().instances;
            clients.push_back(std::make_unique<MemberClient>(setup.address(instance), setup.tokens.at(i + 1), [&](int commit) {
                const qint64 sent = writer.sentAt(commit);
                if (commit >= first && sent >= 0) {
                    heard.latenciesMs.push_back(static_cast<double>(nowNs() - sent) / 1e6);
                    ++heard.updates;
                }
            }));
        }
        if (!runUntil([&] { return std::all_of(clients.cbegin(), clients.cend(), [](const auto& c) { return c->isListening(); }); },
                      kSetupLimitMs)) {
            const auto failed = std::find_if(clients.cbegin(), clients.cend(), [](const auto& c) { return !c->failure().isEmpty(); });
            std::fprintf(stderr, "not every client listens%s%s\n", failed != clients.cend() ? ": " : "",
                         failed != clients.cend() ? qPrintable((*failed)->failure()) : "");
            state.SkipWithError("the clients did not all listen");
            return;
        }
        std::vector<ProcessUse> before;
        for (const auto& instance : setup.instances) {
            before.push_back(processUse(instance->pid()));
        }
        const qint64 startedNs = nowNs();
        const qint64 expected = static_cast<qint64>(commits) * clientCount;
        if (!writeAndWait(state, writer, first, commits, heard, expected)) {
            return;
        }
        const double wallSeconds = static_cast<double>(nowNs() - startedNs) / 1e9;
        double cpuSeconds = 0;
        double residentMb = 0;
        for (size_t i = 0; i < setup.instances.size(); ++i) {
            const ProcessUse after = processUse(setup.instances[i]->pid());
            cpuSeconds += after.cpuSeconds - before[i].cpuSeconds;
            residentMb += after.residentMb;
        }
        state.counters["clients"] = clientCount;
        state.counters["instances"] = settings().instances;
        state.counters["commits"] = commits;
        state.counters["server_rss_mb"] = residentMb;
        state.counters["server_cpu_pct"] = 100.0 * cpuSeconds / wallSeconds;
        report(state, heard, expected);
    }
}

void BM_TeamListening(benchmark::State& state)
{
    listenAndMeasure(state, settings().clients);
}
BENCHMARK(BM_TeamListening)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OneClientAlone(benchmark::State& state)
{
    listenAndMeasure(state, 1);
}
BENCHMARK(BM_OneClientAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A listener of the document database in this process, on the same database, for a member.
void BM_InProcessListener(benchmark::State& state)
{
    LoadSetup& setup = LoadSetup::get();
    const int commits = settings().seconds * kCommitsPerSecond;
    for (auto _ : state) {
        platform::DocumentDatabase::Options options;
        const QString connection = setup.database.connection;
        options.openStorage = [connection](QString* error) -> std::unique_ptr<platform::DocumentStorage> {
            return platform::PostgresDocumentStorage::open(connection, error);
        };
        QString error;
        const std::shared_ptr<platform::DocumentDatabase> database =
            platform::DocumentDatabase::open(u"bench"_s, &error, options);
        if (!database) {
            state.SkipWithError("cannot open the database");
            return;
        }
        database->setRules(platform::FilmRoomRules::make());
        const int first = takeCommitNumbers(commits);
        Writer writer(setup.address(0), setup.tokens.at(0));
        Heard heard;
        QObject context;
        bool listening = false;
        QHash<QString, qint64> versions;
        platform::Caller member;
        member.uid = setup.uids.at(std::min<qsizetype>(2, setup.uids.size() - 1));
        platform::DocumentListenerHub::Target target;
        target.query = MemberClient::cutsQuery();
        database->addListener(
            target, platform::DocumentDatabase::Access{member, false}, &context,
            [&](const QList<platform::DocumentSnapshot>& documents) {
                listening = true;
                for (const platform::DocumentSnapshot& document : documents) {
                    qint64& version = versions[document.path()];
                    if (version == document.version()) {
                        continue;
                    }
                    version = document.version();
                    const int commit = commitNumberOf(document.data());
                    const qint64 sent = writer.sentAt(commit);
                    if (commit >= first && sent >= 0) {
                        heard.latenciesMs.push_back(static_cast<double>(nowNs() - sent) / 1e6);
                        ++heard.updates;
                    }
                }
            },
            [&](const platform::BackendError& failure) { std::fprintf(stderr, "listener failed: %s\n", qPrintable(failure.message())); });
        if (!runUntil([&] { return listening; }, kSetupLimitMs)) {
            state.SkipWithError("the listener gave no first result");
            return;
        }
        if (!writeAndWait(state, writer, first, commits, heard, commits)) {
            return;
        }
        report(state, heard, commits);
        database->close();
    }
}
BENCHMARK(BM_InProcessListener)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes this benchmark's own flags out of the arguments; a bad one ends the program.
void takeFlags(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const auto number = [&argument](const QString& flag, int& into, int most) {
            if (!argument.startsWith(flag)) {
                return false;
            }
            bool ok = false;
            const int value = argument.mid(flag.size()).toInt(&ok);
            if (!ok || value < 1 || value > most) {
                std::fprintf(stderr, "%s: expected a number from 1 to %d\n", qPrintable(flag), most);
                std::exit(2);
            }
            into = value;
            return true;
        };
        if (number(u"--clients="_s, settings().clients, 1000) || number(u"--seconds="_s, settings().seconds, 600)
            || number(u"--instances="_s, settings().instances, 8)) {
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    takeFlags(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (LoadSetup* setup = LoadSetup::made()) {
        for (const auto& instance : setup->instances) {
            instance->stop();
        }
        delete setup;
    }
    return 0;
}
