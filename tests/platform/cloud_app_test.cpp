#include <platform/auth/auth_service.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/remote_backend_plugin.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/listener_registration.h>
#include <platform/storage/file_storage.h>

#include <tests/support/test_certificate.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

platform::CloudApp::Options appOptions(const QString& directory)
{
    platform::CloudApp::Options options;
    options.dataDirectory = directory;
    options.useDefaultSettings = true;
    options.hashCost = platform::PasswordHasher::Cost::minimal();
    options.connectivity = std::make_shared<platform::FakeConnectivity>();
    return options;
}

std::unique_ptr<platform::CloudApp> makeApp(const QString& directory)
{
    QString error;
    auto app = platform::CloudApp::create(appOptions(directory), &error);
    EXPECT_TRUE(app) << error.toStdString();
    return app;
}

QCoro::Task<bool> signUpAndWriteOwnDocument(platform::CloudApp* app)
{
    const auto credential = co_await app->auth().createUserWithEmailAndPassword(u"coach@example.com"_s, u"secret1"_s);
    const QString uid = credential.user.uid;
    platform::DocumentReference doc = app->firestore().doc(u"users/"_s + uid);
    QVariantMap data{{u"cloudSyncEnabled"_s, true}};
    co_await doc.set(data);
    const platform::DocumentSnapshot snapshot = co_await doc.get();
    co_return snapshot.exists() && snapshot.data().value(u"cloudSyncEnabled"_s).toBool();
}

QCoro::Task<QString> readOtherUsersDocument(platform::CloudApp* app)
{
    try {
        co_await app->firestore().doc(u"users/someone-else"_s).get();
    } catch (const platform::BackendError& error) {
        co_return error.code();
    }
    co_return QString();
}

// A clock that counts how often any thread reads it.
class CountingClock final : public platform::Clock {
public:
    QDateTime now() const override
    {
        m_reads.fetch_add(1);
        return QDateTime(QDate(2026, 1, 15), QTime(12, 0));
    }
    qint64 monotonicMs() const override
    {
        m_reads.fetch_add(1);
        return 0;
    }
    int reads() const { return m_reads.load(); }

private:
    mutable std::atomic<int> m_reads = 0;
};

// The code of the failure of a write; empty when it succeeded.
QCoro::Task<QString> writeFailure(platform::DocumentReference doc)
{
    const QVariantMap data{{u"n"_s, 1}};
    try {
        co_await doc.set(data);
    } catch (const platform::BackendError& error) {
        co_return error.code();
    }
    co_return QString();
}

// The libraries mapped into this process whose file names end with `fileName`.
QStringList mappedLibraries(const QString& fileName)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read /proc/self/maps";
        return {};
    }
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (text.endsWith(u'/' + fileName)) {
            found.append(text);
        }
    }
    return found;
}

void writeSettings(const QString& path, const QByteArray& json)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// An embedded start (also one whose settings name the embedded backend) loads nothing of the
// team server's client, and serves every interface from the data folder.
TEST(CloudApp, AnEmbeddedStartLoadsNoRemoteBackend)
{
    QTemporaryDir dir;
    platform::CloudApp::Options options = appOptions(dir.path());
    options.useDefaultSettings = false;
    options.settingsPath = dir.filePath(u"config/deployment.json"_s);
    // A plug-in that exists beside the tests, so that loading it would show. (A test before this
    // one in the same program may have loaded it for good: then nothing new may be mapped.)
    const QString standIn = u"libGridwrightRemoteBackendStandIn.so"_s;
    const QString plugIn = QString::fromLatin1(platform::kRemoteBackendFileName);
    options.remoteBackendPlugin = standIn;
    const QStringList mappedBefore = mappedLibraries(standIn) + mappedLibraries(plugIn);
    writeSettings(options.settingsPath, R"({"backend": "embedded", "backendCertificate": "no-such.pem"})");
    QString error;
    auto app = platform::CloudApp::create(options, &error);
    ASSERT_TRUE(app) << error.toStdString();
    EXPECT_FALSE(app->usesTeamServer());
    EXPECT_EQ(&app->auth(), static_cast<platform::AuthBackend*>(&app->embeddedAuth()));
    EXPECT_EQ(runTask(signUpAndWriteOwnDocument(app.get())), std::optional<bool>(true));
    EXPECT_EQ(mappedLibraries(standIn) + mappedLibraries(plugIn), mappedBefore);
}

// A start on a team server goes through the plug-in only; when the plug-in is missing or refuses,
// the start stops with one line naming the server and why, and nothing is made in the data folder
// (no fall-back to the embedded backend).
TEST(CloudApp, AServerNamedStartStopsWithOneLineWhenItsPlugInCannotServeIt)
{
    QTemporaryDir dir;
    QString reason;
    const QString certificate = testing_support::selfSignedCertificate(u"team"_s, &reason).certificatePath;
    ASSERT_FALSE(certificate.isEmpty()) << reason.toStdString();
    const struct {
        const char* name;
        QString plugin;
        QString expected;
    } cases[] = {
        {"missing plug-in", u"libGridwrightNoSuchBackend.so"_s,
         u"the settings name the team server https://teams.example.org:8443/base, but its client cannot be loaded: "_s},
        {"plug-in refuses", u"libGridwrightRemoteBackendStandIn.so"_s,
         u"the settings name the team server https://teams.example.org:8443/base, but its client cannot start: "
         "stand-in refuses version 1, "
         "https://teams.example.org:8443/base, %1 certificate bytes, data in %2"_s},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        QTemporaryDir data;
        platform::CloudApp::Options options = appOptions(data.filePath(u"data"_s));
        options.useDefaultSettings = false;
        options.settingsPath = dir.filePath(u"deployment.json"_s);
        options.remoteBackendPlugin = item.plugin;
        QFile::remove(options.settingsPath);
        writeSettings(options.settingsPath, QJsonDocument(QJsonObject{{u"backend"_s, u"https://teams.example.org:8443/base"_s},
                                                                      {u"backendCertificate"_s, certificate}})
                                                .toJson());
        QFile pem(certificate);
        ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
        const QString expected = item.expected.contains(u"%1"_s)
                                     ? item.expected.arg(QString::number(pem.readAll().size()), options.dataDirectory)
                                     : item.expected;
        QString error;
        auto failure = platform::CloudApp::StartFailure::Stores;
        EXPECT_FALSE(platform::CloudApp::create(options, &error, &failure));
        EXPECT_EQ(failure, platform::CloudApp::StartFailure::Deployment);
        EXPECT_TRUE(error.startsWith(expected)) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n'));
        EXPECT_FALSE(QFile::exists(data.filePath(u"data/auth.db"_s)));
        EXPECT_FALSE(QFile::exists(data.filePath(u"data/documents.db"_s)));
        // What the embedded start's test looks for shows once a plug-in is loaded.
        EXPECT_EQ(mappedLibraries(item.plugin).isEmpty(), item.plugin != u"libGridwrightRemoteBackendStandIn.so"_s);
    }
}

TEST(CloudApp, ServicesShareTheSignedInUserAndItsAccessRights)
{
    QTemporaryDir dir;
    auto app = makeApp(dir.path());
    ASSERT_TRUE(app);
    EXPECT_EQ(runTask(signUpAndWriteOwnDocument(app.get())), std::optional<bool>(true));
    EXPECT_EQ(runTask(readOtherUsersDocument(app.get())), std::optional<QString>(u"permission-denied"_s));
}

TEST(CloudApp, SecondAppOnTheSameDirectorySeesTheSameSession)
{
    QTemporaryDir dir;
    {
        auto first = makeApp(dir.path());
        ASSERT_TRUE(first);
        ASSERT_TRUE(runTask(signUpAndWriteOwnDocument(first.get())).value_or(false));
    }
    auto second = makeApp(dir.path());
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->auth().currentUser().has_value());
    EXPECT_EQ(second->auth().currentUser()->email, u"coach@example.com"_s);
}

// Stores and references share the document database with the app and may outlive it, as a call
// that timed out does while it waits for its answer. Once the app is gone nothing of it is used:
// what was asked before still happens, what is asked later answers "unavailable", and the clock
// the app was given is not read again (the test's clock is gone by then in real fixtures).
TEST(CloudApp, DocumentHandlesThatOutliveTheAppUseNothingOfIt)
{
    QTemporaryDir dir;
    CountingClock clock;
    platform::CloudApp::Options options = appOptions(dir.path());
    options.clock = &clock;
    QString error;
    auto app = platform::CloudApp::create(options, &error);
    ASSERT_TRUE(app) << error.toStdString();
    const platform::DocumentStore store = app->privilegedFirestore();
    QCoro::Task<QString> askedBefore = writeFailure(store.doc(u"teams/before"_s));
    app.reset();
    const int readsWhenGone = clock.reads();

    EXPECT_EQ(runTask(std::move(askedBefore)), std::optional<QString>(QString()));
    EXPECT_EQ(runTask(writeFailure(store.doc(u"teams/after"_s))), std::optional<QString>(u"unavailable"_s));
    QObject context;
    QString listenerFailure;
    const platform::ListenerRegistration listening = store.doc(u"teams/before"_s).onSnapshot(
        &context, [](const platform::DocumentSnapshot&) {},
        [&listenerFailure](const platform::BackendError& failure) { listenerFailure = failure.code(); });
    EXPECT_TRUE(testing_support::waitUntil([&] { return !listenerFailure.isEmpty(); }));
    EXPECT_EQ(listenerFailure, u"unavailable"_s);
    EXPECT_EQ(clock.reads(), readsWhenGone);

    app = platform::CloudApp::create(options, &error);
    ASSERT_TRUE(app) << error.toStdString();
    const platform::DocumentStore reopened = app->privilegedFirestore();
    EXPECT_TRUE(runTask(reopened.doc(u"teams/before"_s).get()).value_or(platform::DocumentSnapshot()).exists());
    EXPECT_FALSE(runTask(reopened.doc(u"teams/after"_s).get()).value_or(platform::DocumentSnapshot()).exists());
}

// The stores open all at once; whichever cannot be opened fails the opening with its reason, and
// its file is left as it was. So does the video service's token key.
TEST(CloudApp, AStoreThatCannotBeOpenedFailsTheOpeningAndIsLeftUntouched)
{
    const QString stores[] = {u"auth.db"_s, u"documents.db"_s, u"storage/storage.db"_s,
                              u"secrets/playback-token.key"_s};
    for (const QString& store : stores) {
        SCOPED_TRACE(store.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(store);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray garbage = QByteArray("not a database, some text a user left here\n").repeated(100);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        const platform::CloudApp::Options options = appOptions(dir.path());
        QString error;
        std::unique_ptr<platform::CloudApp> app = platform::CloudApp::startOpening(options, &error);
        ASSERT_TRUE(app) << error.toStdString();
        EXPECT_FALSE(app->finishOpening().isEmpty());
        app.reset();

        EXPECT_FALSE(platform::CloudApp::create(options, &error));
        EXPECT_FALSE(error.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), garbage);
    }
}

} // namespace
