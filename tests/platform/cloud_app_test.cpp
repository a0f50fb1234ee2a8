#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/storage/file_storage.h>

#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
