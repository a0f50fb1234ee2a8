/*
 * Checks the map from take ids to video file paths, kept as one JSON object under a single
 * preference key, and the rules for deleting the files. LocalTakesTest replaces the disk with a
 * set of paths that count as existing, and reads or plants the stored text directly.
 * LocalTakeFilesTest works on a real temporary folder, with symbolic links and chosen file ages,
 * to show which files may be deleted when a take is forgotten or old ones are pruned.
 */
#include <app/services/local_takes.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Must be the key LocalTakes itself uses, since the tests read and write the store behind its
// back.
const QString kKey = u"film_local_takes_v1"_s;

class LocalTakesTest : public ::testing::Test {
protected:
    // Built on first use and again after m_takes is reset, which gives a new object that has read
    // nothing yet. The existence check looks at files when it is called, so a test may change the
    // set at any time.
    LocalTakes& takes()
    {
        if (!m_takes) {
            m_takes = std::make_unique<LocalTakes>(store, [this](const QString& path) { return files.contains(path); });
        }
        return *m_takes;
    }
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(store.storedString(kKey).value_or(QString()).toUtf8()).object();
    }

    platform::FakePreferencesStore store;
    QSet<QString> files;
    std::unique_ptr<LocalTakes> m_takes;
};

TEST_F(LocalTakesTest, RememberedPathsAreStoredWholeAndForgotten)
{
    files = {u"/takes/a.mp4"_s, u"/takes/b.mp4"_s};
    ASSERT_TRUE(testing_support::runTask(takes().remember(u"k1"_s, u"/takes/a.mp4"_s)));
    ASSERT_TRUE(testing_support::runTask(takes().remember(u"k2"_s, u"/takes/b.mp4"_s)));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/takes/a.mp4"_s}, {u"k2"_s, u"/takes/b.mp4"_s}}));
    EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k2"_s)), std::optional<QString>(u"/takes/b.mp4"_s));

    // With the record of writes emptied, forgetting an unknown id can be seen to write nothing.
    store.clearWrites();
    ASSERT_TRUE(testing_support::runTask(takes().forget(u"unknown"_s)));
    EXPECT_TRUE(store.writes().isEmpty());
    ASSERT_TRUE(testing_support::runTask(takes().forget(u"k1"_s)));
    EXPECT_EQ(stored(), QJsonObject({{u"k2"_s, u"/takes/b.mp4"_s}}));
}

TEST_F(LocalTakesTest, ATakeWhoseFileIsGoneIsForgottenWhenAskedFor)
{
    store.put(kKey, u"{\"k1\":\"/takes/a.mp4\",\"k2\":\"/takes/b.mp4\",\"k3\":\"/takes/c.mp4\"}"_s);
    files = {u"/takes/a.mp4"_s, u"/takes/c.mp4"_s};
    // The file of k2 is not in the set, so k2 drops out of both the answer and the stored map. k9
    // was never stored and is just left out.
    const auto found = testing_support::runTask(takes().pathsFor({u"k3"_s, u"k2"_s, u"k1"_s, u"k9"_s}));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (QMap<QString, QString>{{u"k1"_s, u"/takes/a.mp4"_s}, {u"k3"_s, u"/takes/c.mp4"_s}}));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/takes/a.mp4"_s}, {u"k3"_s, u"/takes/c.mp4"_s}}));
}

TEST_F(LocalTakesTest, ABadStoredValueReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    for (const QString& bad : {u"[\"/takes/a.mp4\"]"_s, u"{\"k1\": 5}"_s, u"not json"_s}) {
        // A new object has to read the value planted next, instead of relying on what the last one
        // held.
        m_takes.reset();
        store.put(kKey, bad);
        files = {u"/takes/a.mp4"_s};
        EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k1"_s)), std::optional<std::optional<QString>>(std::optional<QString>()));
        ASSERT_TRUE(testing_support::runTask(takes().remember(u"k2"_s, u"/takes/a.mp4"_s)));
        EXPECT_EQ(stored(), QJsonObject({{u"k2"_s, u"/takes/a.mp4"_s}})) << bad.toStdString();
    }
    m_takes.reset();
    store.setFailAllReads(true);
    EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k2"_s)), std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(LocalTakesTest, OperationsStartedTogetherKeepEachOthersChanges)
{
    files = {u"/a"_s, u"/b"_s};
    // QCoro tasks start when called, so both are under way before either is awaited. If each
    // changed its own copy of the list, the later write would lose the other's entry.
    auto first = takes().remember(u"k1"_s, u"/a"_s);
    auto second = takes().remember(u"k2"_s, u"/b"_s);
    ASSERT_TRUE(testing_support::runTask(std::move(first)));
    ASSERT_TRUE(testing_support::runTask(std::move(second)));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/a"_s}, {u"k2"_s, u"/b"_s}}));
}


// A real takes folder on disk.
class LocalTakeFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        takes.setTakesFolder(folder);
    }
    QString make(const QString& path, qint64 ageMs = 0)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("take");
        // Flushed before the time is set, because a buffered write on close would move the
        // modification time again.
        file.flush();
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(kNowMs - ageMs), QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    // A fixed now makes file ages exact; prune is given the same value.
    static constexpr qint64 kNowMs = 1'760'000'000'000;
    static constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    QTemporaryDir dir;
    QString folder = dir.filePath(u"film_takes"_s);
    platform::FakePreferencesStore store;
    LocalTakes takes{store};
};

TEST_F(LocalTakeFilesTest, OnlyRegularFilesInsideTheTakesFolderAreDeleted)
{
    const QString inside = make(folder + u"/t_c_1.mp4"_s);
    const QString outside = make(dir.filePath(u"outside.mp4"_s));
    const QString linkTarget = make(dir.filePath(u"target.mp4"_s));
    const QString link = folder + u"/link.mp4"_s;
    ASSERT_TRUE(QFile::link(linkTarget, link));
    ASSERT_TRUE(QDir().mkpath(folder + u"/sub"_s));
    const QString nested = make(folder + u"/sub/t.mp4"_s);
    const QString linkedFolder = dir.filePath(u"linked"_s);
    ASSERT_TRUE(QFile::link(folder, linkedFolder));
    // The order of the rows matters: the row that deletes inside comes after the one that expects
    // it to survive, and the last row repeats it to show that a missing file answers false.
    // survivor is a path that must still exist after the call; empty means there is none to check.
    const struct {
        const char* name;
        QString path;
        bool deleted;
        QString survivor;
    } cases[] = {
        {"through a linked folder", linkedFolder + u"/t_c_1.mp4"_s, false, inside},
        {"with dots out of the folder", folder + u"/../outside.mp4"_s, false, outside},
        {"outside the folder", outside, false, outside},
        {"a symbolic link", link, false, linkTarget},
        {"in a folder below", nested, false, nested},
        {"the folder itself", folder, false, folder},
        {"empty", QString(), false, folder},
        {"inside", inside, true, QString()},
        {"already gone", inside, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalTakes::deleteTakeFile(c.path, folder), c.deleted);
        if (!c.survivor.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(c.survivor));
        }
    }
    // exists() follows links, so the link itself needs its own check.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(LocalTakeFilesTest, ForgettingATakeDeletesItsFileButNeverOneOutsideTheFolder)
{
    const QString inside = make(folder + u"/t_c_1.mp4"_s);
    const QString outside = make(dir.filePath(u"mine.mp4"_s));
    ASSERT_TRUE(testing_support::runTask(takes.remember(u"in"_s, inside)));
    ASSERT_TRUE(testing_support::runTask(takes.remember(u"out"_s, outside)));
    ASSERT_TRUE(testing_support::runTask(takes.forgetAndDelete(u"in"_s)));
    ASSERT_TRUE(testing_support::runTask(takes.forgetAndDelete(u"out"_s)));
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(testing_support::runTask(takes.pathsFor({u"in"_s, u"out"_s}))->isEmpty());
}

TEST_F(LocalTakeFilesTest, PruningRemovesOldReadyCopiesAndOrphansAndNothingStillWorking)
{
    using Standing = LocalTakes::TakeStanding;
    const QString oldReady = make(folder + u"/old_ready.mp4"_s, 20 * kDayMs);
    const QString newReady = make(folder + u"/new_ready.mp4"_s, 20 * kDayMs);
    const QString uploading = make(folder + u"/uploading.mp4"_s, 40 * kDayMs);
    const QString unread = make(folder + u"/unread.mp4"_s, 40 * kDayMs);
    // Files with no entry are orphans: at two days old this one goes, while the half-day-old one
    // stays. queued is nine days old but is named in the call to prune, and the partial recording
    // stays despite its three days.
    const QString orphan = make(folder + u"/orphan.mp4"_s, 2 * kDayMs);
    const QString freshOrphan = make(folder + u"/fresh.mp4"_s, kDayMs / 2);
    const QString queued = make(folder + u"/queued.mp4"_s, 9 * kDayMs);
    const QString recording = make(folder + u"/.recording.mp4.partial"_s, 3 * kDayMs);
    const QString outside = make(dir.filePath(u"outside.mp4"_s), 40 * kDayMs);
    const struct {
        QString id;
        QString path;
    } entries[] = {{u"oldReady"_s, oldReady}, {u"newReady"_s, newReady}, {u"uploading"_s, uploading},
                   {u"unread"_s, unread}, {u"outside"_s, outside}};
    for (const auto& e : entries) {
        ASSERT_TRUE(testing_support::runTask(takes.remember(e.id, e.path)));
    }
    // oldReady and newReady are both 20 days old on disk, so the time in the standing decides: 14
    // days ago is removed, 13 is kept. unread has no standing and is kept, and outside stays
    // because it lies beyond the folder.
    const QHash<QString, Standing> standings{
        {u"oldReady"_s, Standing{Standing::Kind::ready, kNowMs - 14 * kDayMs}},
        {u"newReady"_s, Standing{Standing::Kind::ready, kNowMs - 13 * kDayMs}},
        {u"uploading"_s, Standing{Standing::Kind::working, std::nullopt}},
        {u"outside"_s, Standing{Standing::Kind::ready, kNowMs - 30 * kDayMs}},
    };
    // The inner lambda takes the answer as a parameter, which the coroutine frame owns; a captured
    // value would live in the closure and could be gone by the time the body runs.
    auto read = [standings](QStringList) -> QCoro::Task<QHash<QString, Standing>> {
        return [](QHash<QString, Standing> answer) -> QCoro::Task<QHash<QString, Standing>> { co_return answer; }(standings);
    };
    const auto result = testing_support::runTask(takes.prune(read, {queued}, kNowMs));
    ASSERT_TRUE(result.has_value());
    // Only oldReady counts, though outside has been ready for longer still.
    EXPECT_EQ(result->localCopiesRemoved, 1);
    EXPECT_EQ(result->orphansRemoved, 1);
    EXPECT_FALSE(QFileInfo::exists(oldReady));
    EXPECT_FALSE(QFileInfo::exists(orphan));
    for (const QString& kept : {newReady, uploading, unread, freshOrphan, queued, recording, outside}) {
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    }
    const auto left = testing_support::runTask(takes.pathsFor({u"oldReady"_s, u"newReady"_s, u"uploading"_s, u"unread"_s}));
    EXPECT_EQ(left->keys(), (QStringList{u"newReady"_s, u"unread"_s, u"uploading"_s}));
}

} // namespace
