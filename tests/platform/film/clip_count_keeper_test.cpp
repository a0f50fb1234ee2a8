#include <tests/platform/documents/document_test_support.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/write_batch.h>
#include <platform/film/clip_count_keeper.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::ClipCountKeeper;

namespace {

QVariantMap clip(const QString& gameId, const QVariant& playId, const QString& teamId = u"T1"_s)
{
    return {{u"teamId"_s, teamId}, {u"gameId"_s, gameId}, {u"playId"_s, playId}, {u"status"_s, u"processing"_s}};
}

QString clipPath(const QString& gameId, const QString& clipId)
{
    return u"teams/T1/games/%1/clips/%2"_s.arg(gameId, clipId);
}

class ClipCountKeeperTest : public ::testing::Test {
protected:
    void installKeeper()
    {
        auto triggers = std::make_shared<platform::DocumentTriggers>();
        ClipCountKeeper::install(*triggers);
        m_db.database()->setTriggers(triggers);
    }

    void write(const QList<QPair<QString, QVariantMap>>& clips)
    {
        platform::WriteBatch batch = m_db.admin().batch();
        for (const auto& [path, data] : clips) {
            batch.set(m_db.admin().doc(path), data);
        }
        ASSERT_TRUE(succeeds(batch.commit()));
    }

    // The game's counts by play; empty when it has no counts document.
    QVariantMap plays(const QString& gameId) const
    {
        return m_db.read(ClipCountKeeper::countsPath(u"T1"_s, gameId)).value(u"plays"_s).toMap();
    }

    TestDatabase m_db;
};

} // namespace

TEST_F(ClipCountKeeperTest, CountsFollowClipsAddedRelinkedAndDeleted)
{
    installKeeper();
    write({
        {clipPath(u"g1"_s, u"c1"_s), clip(u"g1"_s, u"p1"_s)},
        {clipPath(u"g1"_s, u"c2"_s), clip(u"g1"_s, u"p1"_s)},
        {clipPath(u"g1"_s, u"c3"_s), clip(u"g1"_s, u"p2"_s)},
        // Not counted: no play, an empty play, a clip naming another game or team than its place.
        {clipPath(u"g1"_s, u"c4"_s), clip(u"g1"_s, QVariant())},
        {clipPath(u"g1"_s, u"c5"_s), clip(u"g1"_s, u""_s)},
        {clipPath(u"g1"_s, u"c6"_s), clip(u"g9"_s, u"p1"_s)},
        {clipPath(u"g1"_s, u"c7"_s), clip(u"g1"_s, u"p1"_s, u"T2"_s)},
        {clipPath(u"g2"_s, u"c8"_s), clip(u"g2"_s, u"p1"_s)},
    });
    const QVariantMap g1 = m_db.read(ClipCountKeeper::countsPath(u"T1"_s, u"g1"_s));
    EXPECT_EQ(g1.value(u"teamId"_s).toString(), u"T1"_s);
    EXPECT_EQ(g1.value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(g1.value(u"clips"_s).toLongLong(), 3);
    EXPECT_EQ(plays(u"g1"_s), (QVariantMap{{u"p1"_s, 2}, {u"p2"_s, 1}}));
    EXPECT_EQ(plays(u"g2"_s), (QVariantMap{{u"p1"_s, 1}}));

    // A clip relinked to another play, one that gains a play, one deleted.
    ASSERT_TRUE(succeeds(m_db.admin().doc(clipPath(u"g1"_s, u"c2"_s)).update(QVariantMap{{u"playId"_s, u"p3"_s}})));
    ASSERT_TRUE(succeeds(m_db.admin().doc(clipPath(u"g1"_s, u"c4"_s)).update(QVariantMap{{u"playId"_s, u"p2"_s}})));
    ASSERT_TRUE(succeeds(m_db.admin().doc(clipPath(u"g1"_s, u"c1"_s)).remove()));
    EXPECT_EQ(plays(u"g1"_s), (QVariantMap{{u"p2"_s, 2}, {u"p3"_s, 1}}));
    EXPECT_EQ(m_db.read(ClipCountKeeper::countsPath(u"T1"_s, u"g1"_s)).value(u"clips"_s).toLongLong(), 3);

    // A change of what does not count (the status) leaves the counts as they are; a game whose
    // last counted clip goes loses its document.
    ASSERT_TRUE(succeeds(m_db.admin().doc(clipPath(u"g2"_s, u"c8"_s)).update(QVariantMap{{u"status"_s, u"ready"_s}})));
    EXPECT_EQ(plays(u"g2"_s), (QVariantMap{{u"p1"_s, 1}}));
    ASSERT_TRUE(succeeds(m_db.admin().doc(clipPath(u"g2"_s, u"c8"_s)).remove()));
    EXPECT_FALSE(m_db.exists(ClipCountKeeper::countsPath(u"T1"_s, u"g2"_s)));
}

TEST_F(ClipCountKeeperTest, ClipsStoredBeforeTheCountsAreCountedOnceAtStart)
{
    // Stored without the keeper: two games' clips, and counts left behind for a game whose clips
    // are gone.
    write({
        {clipPath(u"g1"_s, u"c1"_s), clip(u"g1"_s, u"p1"_s)},
        {clipPath(u"g1"_s, u"c2"_s), clip(u"g1"_s, u"p2"_s)},
        {clipPath(u"g2"_s, u"c3"_s), clip(u"g2"_s, u"p2"_s)},
        {ClipCountKeeper::countsPath(u"T1"_s, u"g3"_s),
         {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g3"_s}, {u"clips"_s, 1}, {u"plays"_s, QVariantMap{{u"p9"_s, 1}}}}},
    });
    EXPECT_FALSE(m_db.exists(ClipCountKeeper::countsPath(u"T1"_s, u"g1"_s)));

    m_db.database()->runAsBackend(&ClipCountKeeper::countIfNeverCounted);
    EXPECT_EQ(plays(u"g1"_s), (QVariantMap{{u"p1"_s, 1}, {u"p2"_s, 1}}));
    EXPECT_EQ(plays(u"g2"_s), (QVariantMap{{u"p2"_s, 1}}));
    EXPECT_FALSE(m_db.exists(ClipCountKeeper::countsPath(u"T1"_s, u"g3"_s)));

    // Once only: a later start reads the marker and counts nothing again.
    write({{clipPath(u"g2"_s, u"c4"_s), clip(u"g2"_s, u"p2"_s)}});
    m_db.reopen();
    m_db.database()->runAsBackend(&ClipCountKeeper::countIfNeverCounted);
    EXPECT_EQ(plays(u"g2"_s), (QVariantMap{{u"p2"_s, 1}}));
    // Counting everything again finds the clip the keeper did not see.
    m_db.database()->runAsBackend([](platform::DocumentEngine& engine) {
        EXPECT_EQ(ClipCountKeeper::countEveryGame(engine), 1);
    });
    EXPECT_EQ(plays(u"g2"_s), (QVariantMap{{u"p2"_s, 2}}));
}
