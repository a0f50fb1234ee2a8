/*
 * Runs InstallationSecrets against a real temporary folder and checks both what key() answers and
 * what it leaves on disk. A key lives base64-encoded in a file named after it, and later calls and
 * later instances read that file instead of drawing again. The random sources are seeded, so a
 * second instance with another seed shows by answering the same key that it read the file. A
 * refused or failed request must give no value and a reason in the error text, and a damaged file
 * stays untouched.
 */
#include <platform/config/installation_secrets.h>

#include <platform/random_source.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using platform::InstallationSecrets;
using platform::SeededRandomSource;

namespace {

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Permissions as the owner's view of them (Qt also reports ReadUser and so on).
constexpr auto kPermissionBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QByteArray keyFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A random source that runs a hook before answering, to stand in for another process acting
// at that moment.
class HookedRandomSource final : public platform::RandomSource {
public:
    explicit HookedRandomSource(std::function<void()> hook) : m_hook(std::move(hook)) {}
    QByteArray bytes(int count) override
    {
        // The hook runs before the bytes are drawn, so its changes on disk are complete when the
        // caller receives its key. uniform() does not trigger it.
        m_hook();
        return m_inner.bytes(count);
    }
    quint32 uniform(quint32 upperBound) override { return m_inner.uniform(upperBound); }

private:
    std::function<void()> m_hook;
    SeededRandomSource m_inner{7};
};

class InstallationSecretsTest : public ::testing::Test {
protected:
    QString secretsDir() const { return m_dir.filePath(u"data/secrets"_s); }
    QString keyPath(const QString& name) const { return secretsDir() + u'/' + name + u".key"_s; }

    QTemporaryDir m_dir;
    SeededRandomSource m_random{42};
};

TEST_F(InstallationSecretsTest, KeyIsGeneratedOnceAndStoredForTheOwnerOnly)
{
    testing_support::LogCapture log;
    InstallationSecrets secrets(secretsDir(), m_random);
    QString error;
    const auto key = secrets.key(u"playback-token"_s, 32, &error);
    ASSERT_TRUE(key.has_value()) << error.toStdString();
    EXPECT_EQ(key->size(), 32);

    EXPECT_EQ(QFile::permissions(keyPath(u"playback-token"_s)) & kPermissionBits, kOwnerOnlyFile);
    EXPECT_EQ(QFile::permissions(secretsDir()) & kPermissionBits, kOwnerOnlyFolder);
    EXPECT_EQ(QByteArray::fromBase64(keyFileBytes(keyPath(u"playback-token"_s)).trimmed()), *key);
    EXPECT_EQ(QDir(secretsDir()).entryList(QDir::Files), QStringList{u"playback-token.key"_s}); // no leftovers

    // Another start of the application reads the same key; another name gets its own.
    SeededRandomSource otherRandom(99);
    InstallationSecrets again(secretsDir(), otherRandom);
    EXPECT_EQ(again.key(u"playback-token"_s, 32), key);
    const auto other = again.key(u"download_token"_s, 32);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(*other, *key);

    // Keys never reach the log.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(key->toBase64())));
    }
}

// A prefetched key is made and stored on a thread of its own; key() answers it, or the reason it
// could not be had, just as without the prefetch.
TEST_F(InstallationSecretsTest, PrefetchedKeysAnswerWhatKeyWouldHave)
{
    InstallationSecrets secrets(secretsDir(), m_random);
    secrets.prefetch(u"playback-token"_s, 32);
    // The refusal of this name surfaces in the key() call below, which must give the same reason
    // as a call without a prefetch.
    secrets.prefetch(u"not a name"_s, 32);
    QString error;
    const auto key = secrets.key(u"playback-token"_s, 32, &error);
    ASSERT_TRUE(key.has_value()) << error.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(keyFileBytes(keyPath(u"playback-token"_s)).trimmed()), *key);
    EXPECT_EQ(secrets.key(u"playback-token"_s, 32), key) << "read back once the prefetch is used";

    EXPECT_FALSE(secrets.key(u"not a name"_s, 32, &error).has_value());
    EXPECT_TRUE(error.contains(u"is not a key name"_s)) << error.toStdString();

    // A prefetch for another size is not what this call asked for.
    secrets.prefetch(u"sized"_s, 32);
    // The error still holds the refusal of the previous name. The prefetch stored 32 bytes under
    // this name, so asking for 64 meets a file of the wrong size and fails rather than making a
    // new key.
    error.clear();
    EXPECT_FALSE(secrets.key(u"sized"_s, 64, &error).has_value());
    EXPECT_TRUE(error.contains(u"does not hold a key of 64 bytes"_s)) << error.toStdString();
}

TEST_F(InstallationSecretsTest, NamesThatAreNotPlainWordsAreRefused)
{
    InstallationSecrets secrets(secretsDir(), m_random);
    // Besides separators and dots, the list holds a letter beyond ASCII, a name of 65 letters that
    // is refused for its length alone, and one ending in a newline, which a pattern anchored with
    // a dollar sign could let through.
    for (const QString& name :
         {u"../escape"_s, u"a/b"_s, u""_s, u"two words"_s, u"."_s, u"ü"_s, u"key\n"_s, QString(65, u'a')}) {
        QString error;
        EXPECT_FALSE(secrets.key(name, 32, &error).has_value()) << name.toStdString();
        EXPECT_TRUE(error.contains(u"is not a key name"_s)) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(secrets.key(u"short"_s, 8, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // Seen from data/secrets, "../escape" resolves to data/escape.key, so that is where a name
    // used unchecked would leave its file.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"data/escape.key"_s)));
    // Names and sizes are checked before any work on disk: after nine refusals not even the folder
    // exists.
    EXPECT_FALSE(QFileInfo::exists(secretsDir()));
}

TEST_F(InstallationSecretsTest, DamagedKeyIsReportedAndLeftAsItIs)
{
    QDir().mkpath(secretsDir());
    // The wrong-size content is valid base64 but decodes to 16 bytes instead of 32, so only the
    // length gives it away. An empty file counts as damaged, not as a missing key to be generated.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"not-base64", "this is not base64!\n"},
        {"wrong-size", QByteArray(16, 'k').toBase64() + '\n'},
        {"empty", QByteArray()},
    };
    InstallationSecrets secrets(secretsDir(), m_random);
    for (const auto& item : cases) {
        const QString name = QString::fromLatin1(item.name);
        QFile file(keyPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(item.content);
        file.close();
        QString error;
        EXPECT_FALSE(secrets.key(name, 32, &error).has_value()) << item.name;
        EXPECT_TRUE(error.contains(u"does not hold a key of 32 bytes"_s)) << error.toStdString();
        EXPECT_EQ(keyFileBytes(keyPath(name)), item.content) << item.name;
    }
}

TEST_F(InstallationSecretsTest, KeyReadableByOthersIsRestrictedToItsOwner)
{
    InstallationSecrets secrets(secretsDir(), m_random);
    const auto key = secrets.key(u"signing"_s, 32);
    ASSERT_TRUE(key.has_value());
    QFile::setPermissions(keyPath(u"signing"_s), kOwnerOnlyFile | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    // The capture starts after the key was made, so the list compared below holds only what the
    // second key() call logs.
    testing_support::LogCapture log;
    EXPECT_EQ(secrets.key(u"signing"_s, 32), key);
    EXPECT_EQ(QFile::permissions(keyPath(u"signing"_s)) & kPermissionBits, kOwnerOnlyFile);
    EXPECT_EQ(log.lines(), QStringList{u"[InstallationSecrets] Restricted "_s + keyPath(u"signing"_s)
                                       + u" to its owner"_s});
}

TEST_F(InstallationSecretsTest, KeyStoredFirstByAnotherProcessWins)
{
    // While this process draws its key, another one stores its own.
    const QByteArray theirs(32, '\x5a');
    // No file exists when key() starts, so it goes on to draw, and the hook stores the rival key
    // at that moment. Opening the file works only if the folder is created before the draw. The
    // file closes as the hook returns, so its content is flushed before key() tries to store its
    // own. A failed ASSERT_TRUE leaves just the lambda, not the test.
    HookedRandomSource racing([&] {
        QFile file(keyPath(u"signing"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(theirs.toBase64() + '\n');
        file.setPermissions(kOwnerOnlyFile);
    });
    InstallationSecrets secrets(secretsDir(), racing);
    QString error;
    EXPECT_EQ(secrets.key(u"signing"_s, 32, &error), std::optional<QByteArray>(theirs)) << error.toStdString();
    EXPECT_EQ(keyFileBytes(keyPath(u"signing"_s)), theirs.toBase64() + '\n');
    // The losing key must leave no file of its own behind, not even a temporary one.
    EXPECT_EQ(QDir(secretsDir()).entryList(QDir::Files), QStringList{u"signing.key"_s});
}

TEST_F(InstallationSecretsTest, FolderThatCannotBeCreatedIsReported)
{
    // A regular file where a parent folder is needed makes creation fail for every user, including
    // root, whom a read-only folder would not stop.
    QFile blocker(m_dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    InstallationSecrets secrets(m_dir.filePath(u"file/secrets"_s), m_random);
    QString error;
    EXPECT_FALSE(secrets.key(u"signing"_s, 32, &error).has_value());
    EXPECT_TRUE(error.contains(u"cannot create the folder"_s)) << error.toStdString();
}

TEST(InstallationSecretsDefaults, DefaultDirectoryIsInTheApplicationDataFolder)
{
    // The location depends on the application's name, so the expected path is asked of Qt in the
    // same process rather than spelled out.
    EXPECT_EQ(InstallationSecrets::defaultDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/secrets"_s);
}

} // namespace
