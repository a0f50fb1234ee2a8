/*
 * Checks what FilmDeletionCleaner does when a video or a game is deleted: storage seconds go back
 * to the team's ledger, media and takes are removed, and videos drop the deleted game. The fixture
 * opens a document engine in a temporary directory and commits through the triggers, so a test can
 * assert right after remove() without waiting. Removed media and log lines are collected in lists,
 * which show both what was done and what was reported. Ledgers, videos and takes are plain
 * documents that each test seeds before it deletes something.
 */
#include <platform/documents/document_engine.h>
#include <platform/documents/document_triggers.h>
#include <platform/film/film_deletion_cleaner.h>
#include <platform/log.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::DocumentTriggers;
using platform::DocumentWrite;
using platform::FilmDeletionCleaner;

namespace {

// A stored id as text, "<none>" for null or absent.
QString textOrNone(const QVariant& value)
{
    // A null value and an absent field both become the same text, so a test can compare ids
    // without caring which of the two is stored.
    return value.isNull() ? u"<none>"_s : value.toString();
}

// The cleaner on a database of its own, driven synchronously: every commit runs the triggers it
// fires before it returns, as the database's worker does.
class FilmDeletionCleanerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_engine = platform::DocumentEngine::open(m_dir.filePath(u"documents.db"_s), &error);
        ASSERT_TRUE(m_engine) << error.toStdString();
        FilmDeletionCleaner::install(m_triggers, [this](const QString& teamId, const QString& videoId) {
            m_mediaRemoved.append(teamId + u'/' + videoId);
        });
        // The log sink is shared by the whole process and this one captures the fixture, so
        // TearDown has to reset it before the fixture is gone.
        platform::setLogSink([this](const QString& line) { m_log.append(line); });
    }
    void TearDown() override { platform::setLogSink({}); }

    void commit(const QList<DocumentWrite>& writes)
    {
        // The cleaner runs inside this call because the triggers are handed to the commit; a write
        // made straight on the engine would bypass this path.
        DocumentTriggers::commit(&m_triggers, *m_engine, writes, DocumentTriggers::kBackend);
    }
    void seed(const QString& path, const QVariantMap& data)
    {
        DocumentWrite write;
        write.path = path;
        write.data = data;
        commit({write});
    }
    void remove(const QString& path)
    {
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Delete;
        write.path = path;
        commit({write});
    }
    QVariantMap read(const QString& path) { return m_engine->get(path, DocumentTriggers::kBackend).data(); }
    bool exists(const QString& path) { return m_engine->get(path, DocumentTriggers::kBackend).exists(); }
    // A ledger without the field also reads as 0, so a test that cares whether the ledger exists
    // checks exists() instead.
    double used(const QString& teamId = u"T1"_s)
    {
        return read(u"filmTeams/"_s + teamId).value(u"storageUsedSeconds"_s).toDouble();
    }

    // An invalid QVariant leaves its field out altogether, which differs from storing null or zero
    // and lets a test build a video without a length.
    static QVariantMap readyVideo(const QVariant& storageSeconds, const QVariant& durationSeconds)
    {
        QVariantMap video{{u"teamId"_s, u"T1"_s}, {u"status"_s, u"ready"_s}, {u"gameIds"_s, QVariantList()}};
        if (storageSeconds.isValid()) {
            video.insert(u"storageSeconds"_s, storageSeconds);
        }
        if (durationSeconds.isValid()) {
            video.insert(u"durationSeconds"_s, durationSeconds);
        }
        return video;
    }

    // Declared before the engine, so the engine closes its file before the directory is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<platform::DocumentEngine> m_engine;
    DocumentTriggers m_triggers;
    QStringList m_mediaRemoved;
    QStringList m_log;
};

// The second handling passes the same change twice in one call, so it covers a repeat within a
// batch as well as one after an earlier commit.
TEST_F(FilmDeletionCleanerTest, ADeletedVideoGivesItsCountedSecondsBackOnceEvenWhenSeenTwice)
{
    seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 1000.0}, {u"storageCapSeconds"_s, 72000.0}});
    const QVariantMap video = readyVideo(90.4, 90);
    seed(u"teams/T1/videos/v1"_s, video);
    remove(u"teams/T1/videos/v1"_s);
    // 1000 less the exact 90.4 s gives 909.6; the rounded 90 s would give 910. The cap next to it
    // must survive the update.
    EXPECT_DOUBLE_EQ(used(), 1000.0 - 90.4);
    EXPECT_EQ(read(u"filmTeams/T1"_s).value(u"storageCapSeconds"_s).toDouble(), 72000.0);

    // The same deletion handled again returns nothing more.
    const DocumentTriggers::Change again{u"teams/T1/videos/v1"_s,
                                         {{u"teamId"_s, u"T1"_s}, {u"videoId"_s, u"v1"_s}},
                                         video,
                                         std::nullopt};
    // Calls the handler directly, with no new commit. The change has the video as its earlier
    // state and nothing as its later one, which is how a deletion looks.
    FilmDeletionCleaner::videosChanged(*m_engine, {again, again}, {});
    EXPECT_DOUBLE_EQ(used(), 1000.0 - 90.4);
}

TEST_F(FilmDeletionCleanerTest, WhatAVideoGivesBackDependsOnWhatWasCounted)
{
    // The amount is storageSeconds if present, otherwise durationSeconds: 100 less 12.6 gives
    // 87.4, not 87. Returning 50 s to a ledger of 20 stops at 0. Videos that are not ready return
    // nothing, even with a length of 40 s.
    const struct {
        const char* name;
        QVariantMap video;
        double before;
        double after;
    } cases[] = {
        {"exact seconds first", readyVideo(12.6, 13), 100.0, 100.0 - 12.6},
        {"whole seconds of an older video", readyVideo({}, 90), 100.0, 10.0},
        {"never below nothing", readyVideo(50.0, 50), 20.0, 0.0},
        {"a video still processing was not counted",
         {{u"status"_s, u"processing"_s}, {u"durationSeconds"_s, 40}},
         100.0,
         100.0},
        {"an errored video was not counted", {{u"status"_s, u"errored"_s}}, 100.0, 100.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case uses a new video id and sets the ledger afresh, so no case depends on an
        // earlier deletion.
        const QString path = u"teams/T1/videos/c%1"_s.arg(++n);
        seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, c.before}});
        seed(path, c.video);
        remove(path);
        EXPECT_DOUBLE_EQ(used(), c.after) << c.name;
    }
    // A video that was never counted is an ordinary case, so it must not leave a log line either.
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join(u'\n').toStdString();
}

TEST_F(FilmDeletionCleanerTest, AMissingLedgerOrLengthIsLoggedAndChangesNoLedger)
{
    // No ledger: nothing is made up, and the media and takes still go.
    seed(u"teams/T1/videos/v1"_s, readyVideo(30.0, 30));
    seed(u"filmTapeTakes/k1"_s, {{u"teamId"_s, u"T1"_s}, {u"videoId"_s, u"v1"_s}});
    remove(u"teams/T1/videos/v1"_s);
    // A missing ledger must not be created by the deletion, and it must not hold up the rest of
    // the cleanup.
    EXPECT_FALSE(exists(u"filmTeams/T1"_s));
    EXPECT_FALSE(exists(u"filmTapeTakes/k1"_s));
    EXPECT_EQ(m_mediaRemoved, QStringList{u"T1/v1"_s});
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_EQ(m_log.first(),
              u"[FilmDeletionCleaner] Team T1 has no usable storage ledger; the 30 s of video v1 are not returned"_s);

    // A ready video without a usable length.
    m_log.clear();
    seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 500.0}});
    // The three unusable lengths are an absent one, a number held as text and a negative one. Each
    // deletion logs one line and leaves the ledger at 500.
    for (const QVariant& length : {QVariant(), QVariant(u"90"_s), QVariant(-5.0)}) {
        seed(u"teams/T1/videos/v2"_s, readyVideo({}, length));
        remove(u"teams/T1/videos/v2"_s);
    }
    EXPECT_EQ(used(), 500.0);
    EXPECT_EQ(m_log.size(), 3);
    EXPECT_EQ(m_log.value(0), u"[FilmDeletionCleaner] Video v2 of team T1 has no usable length; the storage ledger "
                              u"is left as it is"_s);
    // A later real deletion is still returned.
    seed(u"teams/T1/videos/v3"_s, readyVideo(100.0, 100));
    remove(u"teams/T1/videos/v3"_s);
    EXPECT_EQ(used(), 400.0);
}

TEST_F(FilmDeletionCleanerTest, ADeletedVideoTakesItsMediaAndItsOwnTakesOnly)
{
    seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 0.0}});
    seed(u"teams/T1/videos/v1"_s, readyVideo(5.0, 5));
    seed(u"teams/T1/videos/v2"_s, readyVideo(5.0, 5));
    // The two takes of v1 must both go, although they share a tape. The sibling differs only in
    // the video and the last one only in the team, so a take has to match on both to be removed.
    seed(u"filmTapeTakes/mine1"_s, {{u"teamId"_s, u"T1"_s}, {u"videoId"_s, u"v1"_s}, {u"tapeId"_s, u"tp"_s}});
    seed(u"filmTapeTakes/mine2"_s, {{u"teamId"_s, u"T1"_s}, {u"videoId"_s, u"v1"_s}, {u"tapeId"_s, u"tp"_s}});
    seed(u"filmTapeTakes/sibling"_s, {{u"teamId"_s, u"T1"_s}, {u"videoId"_s, u"v2"_s}});
    seed(u"filmTapeTakes/otherTeam"_s, {{u"teamId"_s, u"T2"_s}, {u"videoId"_s, u"v1"_s}});

    // A change that is not a deletion does nothing.
    seed(u"teams/T1/videos/v1"_s, readyVideo(5.0, 5));
    EXPECT_TRUE(m_mediaRemoved.isEmpty());

    remove(u"teams/T1/videos/v1"_s);
    EXPECT_FALSE(exists(u"filmTapeTakes/mine1"_s));
    EXPECT_FALSE(exists(u"filmTapeTakes/mine2"_s));
    EXPECT_TRUE(exists(u"filmTapeTakes/sibling"_s));
    EXPECT_TRUE(exists(u"filmTapeTakes/otherTeam"_s));
    EXPECT_TRUE(exists(u"teams/T1/videos/v2"_s));
    EXPECT_EQ(m_mediaRemoved, QStringList{u"T1/v1"_s});
    // The deletion is recorded, so that media finished after it go too.
    EXPECT_TRUE(exists(FilmDeletionCleaner::deletedVideoPath(u"T1"_s, u"v1"_s)));
    EXPECT_FALSE(exists(FilmDeletionCleaner::deletedVideoPath(u"T1"_s, u"v2"_s)));
}

// Deleting a game keeps its videos and only takes the game out of them. T2 has a game and videos
// under the same ids, so a cleanup that ignored the team would show up here.
TEST_F(FilmDeletionCleanerTest, ADeletedGameLeavesItsVideosAndNoOtherTeams)
{
    const QVariantMap game{{u"teamId"_s, u"T1"_s}, {u"mode"_s, u"flag"_s}};
    seed(u"teams/T1/games/g1"_s, game);
    seed(u"teams/T2/games/g1"_s, game);
    // When the deleted game is the video's gameId, the first game left in gameIds takes its place:
    // g1 with g1, g2, g3 becomes g2 with g2, g3. A gameId naming another game stays, even if it is
    // not first in the list. With no game left, the id becomes empty.
    const struct {
        const char* id;
        QVariant gameId;
        QVariantList gameIds;
        QVariant gameIdAfter;
        QVariantList gameIdsAfter;
    } cases[] = {
        {"only", u"g1"_s, {u"g1"_s}, QVariant(), {}},
        {"first", u"g1"_s, {u"g1"_s, u"g2"_s, u"g3"_s}, u"g2"_s, {u"g2"_s, u"g3"_s}},
        {"listed", u"g3"_s, {u"g2"_s, u"g1"_s, u"g3"_s}, u"g3"_s, {u"g2"_s, u"g3"_s}},
        {"named", u"g1"_s, {}, QVariant(), {}},
        {"elsewhere", u"g2"_s, {u"g2"_s}, u"g2"_s, {u"g2"_s}},
    };
    for (const auto& c : cases) {
        const QVariantMap video{{u"gameId"_s, c.gameId}, {u"gameIds"_s, c.gameIds}, {u"title"_s, u"keep"_s}};
        seed(u"teams/T1/videos/"_s + QString::fromLatin1(c.id), video);
        seed(u"teams/T2/videos/"_s + QString::fromLatin1(c.id), video);
    }

    remove(u"teams/T1/games/g1"_s);
    for (const auto& c : cases) {
        const QVariantMap mine = read(u"teams/T1/videos/"_s + QString::fromLatin1(c.id));
        EXPECT_EQ(textOrNone(mine.value(u"gameId"_s)), textOrNone(c.gameIdAfter)) << c.id;
        EXPECT_EQ(mine.value(u"gameIds"_s).toList(), c.gameIdsAfter) << c.id;
        // The title stands for the fields the cleaner has no business with; a rewrite of the whole
        // video would lose it.
        EXPECT_EQ(mine.value(u"title"_s).toString(), u"keep"_s) << c.id;
        const QVariantMap theirs = read(u"teams/T2/videos/"_s + QString::fromLatin1(c.id));
        EXPECT_EQ(textOrNone(theirs.value(u"gameId"_s)), textOrNone(c.gameId)) << c.id;
        EXPECT_EQ(theirs.value(u"gameIds"_s).toList(), c.gameIds) << c.id;
    }
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join(u'\n').toStdString();
}

} // namespace
