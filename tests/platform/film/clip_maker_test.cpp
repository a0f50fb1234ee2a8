/*
 * Runs ClipMaker against a test database, with manual timers and a fake encoder, to check when
 * cut, tag, video and game changes lead to clips and encodes. A committed write fires the
 * triggers, which mark the game through the shared Target; once the quiet time has passed, the
 * maker's pass writes the clips and asks the encoder for media. Nothing moves on by itself: a test
 * writes, advances the clock, and then answers the encode if it needs the result. The helpers
 * settle the event loop after each step, so that assertions see finished work.
 */
#include <tests/platform/documents/document_test_support.h>
#include <tests/support/doubles/manual_one_shot_timers.h>
#include <tests/support/test_support.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/write_batch.h>
#include <platform/film/clip_maker.h>
#include <platform/film/clip_media.h>

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::ClipMaker;
using platform::ClipMedia;
using platform::ClipMediaJob;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Encodes on request of the test: each job waits until finish() answers it.
class FakeClipMedia final : public ClipMedia {
public:
    // The promise and the result are shared because the suspended coroutine and this entry both
    // need them: finish() fills them in here and the coroutine reads them after it resumes.
    struct Pending {
        ClipMediaJob job;
        std::shared_ptr<QPromise<void>> promise;
        std::shared_ptr<Made> made;
    };

    // The job is taken by value, so it lives in the coroutine's frame and stays valid across the
    // suspension.
    QCoro::Task<Made> makeClipMedia(ClipMediaJob job) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        auto made = std::make_shared<Made>();
        QFuture<void> future = promise->future();
        // The promise is started before the job is queued, so an entry that finish() takes from
        // the list already has a running future behind it.
        promise->start();
        pending.append(Pending{job, promise, made});
        asked.append(job);
        // Suspends until finish() answers this job. The result is read only after that, since it
        // is still empty when the job is queued.
        co_await future;
        co_return *made;
    }

    void removeClipMedia(const QString& teamId, const QString& assetId) override
    {
        removed.append(teamId + u'/' + assetId);
    }

    // Answers the oldest pending job.
    void finish(bool ok)
    {
        // A fatal assertion leaves only the function it stands in, so the calling test goes on
        // after a failure here.
        ASSERT_FALSE(pending.isEmpty());
        const Pending next = pending.takeFirst();
        // Failures count too, so the number in an asset or playback id is the position of the
        // answer: the second answer gives "asset2" and "play2" even if the first one failed.
        ++made;
        if (ok) {
            *next.made = Made{u"asset"_s + QString::number(made), u"play"_s + QString::number(made), std::nullopt};
        } else {
            *next.made = Made{{}, {}, u"The film's media are missing."_s};
        }
        // This comes last because it releases the waiting coroutine, which then reads the result
        // set above.
        next.promise->finish();
    }

    QList<Pending> pending;
    // Holds each job ever requested, while pending loses a job once it is answered. Tests count
    // encodes by this list.
    QList<ClipMediaJob> asked;
    QStringList removed;
    int made = 0;
};

class ClipMakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto triggers = std::make_shared<platform::DocumentTriggers>();
        // The same Target goes to the triggers and to the maker. It is the link between them, so
        // with two separate ones a mark would not reach this maker.
        auto target = std::make_shared<ClipMaker::Target>();
        ClipMaker::install(*triggers, target);
        m_db.database()->setTriggers(triggers);
        m_db.seed(u"teams/T1/games/G1"_s, {{u"teamId"_s, u"T1"_s}, {u"opponent"_s, u"Hawks"_s}, {u"season"_s, u"2026"_s}});
        // At 600 s the film is long enough for the cuts the tests make, the last of which ends at
        // 599.9 s.
        m_db.seed(u"teams/T1/videos/V1"_s, {{u"teamId"_s, u"T1"_s},
                                             {u"gameId"_s, u"G1"_s},
                                             {u"status"_s, u"ready"_s},
                                             {u"muxPlaybackId"_s, u"source"_s},
                                             {u"durationSeconds"_s, 600}});
        ClipMaker::Options options;
        options.documents = m_db.admin();
        // The maker gets a plain pointer, so the fake has to outlive it.
        options.media = &m_media;
        options.timers = m_timers.factory();
        m_maker = std::make_unique<ClipMaker>(std::move(options), target);
    }

    // Each call passes the full set of fields, so an extra from an earlier call, such as the
    // deleted flag, is gone unless it is given again.
    void writeCut(const QString& id, double start, double end, const QVariantMap& extra = {})
    {
        QVariantMap data{{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"G1"_s}, {u"videoId"_s, u"V1"_s},
                         {u"startSec"_s, start},  {u"endSec"_s, end},   {u"tags"_s, QVariantList()}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            data.insert(it.key(), it.value());
        }
        ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmCuts/"_s + id).set(data)));
        settle(); // the trigger's mark reaches the maker
    }

    // Lets what the maker started (marks, passes) end.
    void settle()
    {
        runUntilIdle();
        // Waits for the passes only, so it returns even while an encode is unanswered. The second
        // run of the loop delivers what the end of a pass has queued.
        ASSERT_TRUE(waitUntil([this] { return !m_maker->isMaking(); }));
        runUntilIdle();
    }

    // Moves the quiet time on and lets the pass finish.
    void advance(int ms)
    {
        m_timers.advanceMs(ms);
        settle();
    }

    // Answers the oldest encode and lets the maker record it.
    void finishEncode(bool ok)
    {
        m_media.finish(ok);
        runUntilIdle();
        // Unlike settle(), this waits for the maker to be wholly idle. The tests that use it have
        // exactly one job pending when they call it.
        ASSERT_TRUE(waitUntil([this] { return m_maker->isIdle(); }));
    }

    QVariantMap clip(const QString& id) const { return m_db.read(u"teams/T1/games/G1/clips/"_s + id); }

    TestDatabase m_db;
    FakeClipMedia m_media;
    ManualOneShotTimers m_timers;
    // Declared last so that it is destroyed first, while the database, the encoder and the timers
    // it uses still exist.
    std::unique_ptr<ClipMaker> m_maker;
};

} // namespace

TEST_F(ClipMakerTest, ACutEditIsMadeIntoAClipAfterThreeQuietSecondsAndItsEncodeMakesItReady)
{
    writeCut(u"c1"_s, 12.0, 19.5, {{u"playId"_s, u"play-1"_s}});
    // One millisecond short of the quiet time; the next step completes the 3000 ms.
    advance(2999);
    EXPECT_FALSE(m_db.exists(u"teams/T1/games/G1/clips/c1"_s)) << "still within the quiet time";
    advance(1);
    EXPECT_EQ(clip(u"c1"_s).value(u"status"_s).toString(), u"processing"_s);
    EXPECT_EQ(clip(u"c1"_s).value(u"playId"_s).toString(), u"play-1"_s);
    ASSERT_EQ(m_media.asked.size(), 1);
    EXPECT_EQ(m_media.asked[0].sourcePlaybackId, u"source"_s);

    finishEncode(true);
    EXPECT_EQ(clip(u"c1"_s).value(u"status"_s).toString(), u"ready"_s);
    EXPECT_EQ(clip(u"c1"_s).value(u"muxPlaybackId"_s).toString(), u"play1"_s);
    EXPECT_TRUE(m_maker->isIdle());
}

TEST_F(ClipMakerTest, ATrimDraggedForAWhileIsEncodedOnceAfterTheLastMove)
{
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    finishEncode(true);
    // The five moves end at 5.5, 6.0, 6.5, 7.0 and 7.5 s, one second apart. Together they take
    // longer than the quiet time, so a wait counted from the first move would already have started
    // a pass.
    for (int step = 1; step <= 5; ++step) {
        writeCut(u"c1"_s, 0.0, 5.0 + step * 0.5);
        advance(1000);
    }
    EXPECT_EQ(m_media.asked.size(), 1) << "no pass while the edits go on";
    // One second has passed since the last move, so two more complete its three quiet seconds.
    advance(2000);
    ASSERT_EQ(m_media.asked.size(), 2);
    EXPECT_DOUBLE_EQ(m_media.asked[1].span.endSec, 7.5);
    EXPECT_EQ(clip(u"c1"_s).value(u"status"_s).toString(), u"ready"_s) << "plays its earlier media meanwhile";
    finishEncode(true);
    EXPECT_EQ(clip(u"c1"_s).value(u"muxPlaybackId"_s).toString(), u"play2"_s);
    EXPECT_EQ(m_media.removed, QStringList{u"T1/asset1"_s}) << "the earlier media go once the new are in";
}

TEST_F(ClipMakerTest, ADeletedCutTakesItsClipAndMediaAlongAndARestoredOneComesBackUnderTheSameId)
{
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    finishEncode(true);
    writeCut(u"c1"_s, 0.0, 5.0, {{u"deleted"_s, true}});
    advance(3000);
    EXPECT_FALSE(m_db.exists(u"teams/T1/games/G1/clips/c1"_s));
    EXPECT_EQ(m_media.removed, QStringList{u"T1/asset1"_s});
    // Written without the deleted flag, the cut is live again under its old id.
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    EXPECT_TRUE(m_db.exists(u"teams/T1/games/G1/clips/c1"_s));
}

TEST_F(ClipMakerTest, AFailedEncodeIsErroredAndTheStartPassWritesNothingWhenNothingChanged)
{
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    finishEncode(false);
    EXPECT_EQ(clip(u"c1"_s).value(u"status"_s).toString(), u"errored"_s);

    const qint64 before = m_db.read(u"teams/T1/games/G1/clips/c1"_s).size();
    // The version shows a rewrite even when the data stay equal, which the field count alone would
    // miss.
    platform::DocumentSnapshot first = *runTask(m_db.admin().doc(u"teams/T1/games/G1/clips/c1"_s).get());
    // The pass over all games is called directly, so no edit and no quiet time come before it.
    ASSERT_TRUE(runTask(m_maker->makeEveryGame()));
    settle();
    platform::DocumentSnapshot again = *runTask(m_db.admin().doc(u"teams/T1/games/G1/clips/c1"_s).get());
    EXPECT_EQ(first.version(), again.version()) << "nothing written";
    EXPECT_EQ(m_db.read(u"teams/T1/games/G1/clips/c1"_s).size(), before);
    EXPECT_EQ(m_media.asked.size(), 1) << "a failed span is not tried again";
}

TEST_F(ClipMakerTest, ARenamedTagRewritesTheLabelsOfEveryGameWithoutAnEncode)
{
    m_db.seed(u"teams/T1/filmTags/t1"_s, {{u"label"_s, u"Blitz"_s}});
    // Only t1 has a stored label; down_3 becomes "3rd" without a tag document.
    writeCut(u"c1"_s, 0.0, 5.0, {{u"tags"_s, QVariantList{u"t1"_s, u"down_3"_s}}});
    advance(3000);
    finishEncode(true);
    EXPECT_EQ(clip(u"c1"_s).value(u"tags"_s).toStringList(), (QStringList{u"Blitz"_s, u"3rd"_s}));

    // No cut is touched here, so the tag's own change has to mark the game for a new pass.
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"teams/T1/filmTags/t1"_s).set({{u"label"_s, u"Zone Blitz"_s}})));
    settle();
    advance(3000);
    EXPECT_EQ(clip(u"c1"_s).value(u"tags"_s).toStringList(), (QStringList{u"Zone Blitz"_s, u"3rd"_s}));
    EXPECT_EQ(m_media.asked.size(), 1);
}

TEST_F(ClipMakerTest, AVideoThatIsNotReadyYetGivesNoClipUntilItIs)
{
    // Replaces the ready video from SetUp before the cut is written.
    m_db.seed(u"teams/T1/videos/V1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"G1"_s}, {u"status"_s, u"processing"_s}});
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    EXPECT_FALSE(m_db.exists(u"teams/T1/games/G1/clips/c1"_s));
    // The video's change alone must start the pass, as the cut is not written again. The video has
    // no length this time, and its clip is still made.
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"teams/T1/videos/V1"_s).set(
        {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"G1"_s}, {u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"source"_s}})));
    settle();
    advance(3000);
    EXPECT_EQ(clip(u"c1"_s).value(u"status"_s).toString(), u"processing"_s);
}

TEST_F(ClipMakerTest, AClipDeletedWithItsGameTakesItsMediaAlong)
{
    writeCut(u"c1"_s, 0.0, 5.0);
    advance(3000);
    finishEncode(true);
    platform::WriteBatch batch = m_db.admin().batch();
    batch.remove(m_db.admin().doc(u"teams/T1/games/G1/clips/c1"_s));
    batch.remove(m_db.admin().doc(u"teams/T1/games/G1"_s));
    ASSERT_TRUE(succeeds(batch.commit()));
    // The clock has not moved yet, so the media go with the clip's deletion itself and do not wait
    // for the quiet time.
    settle();
    EXPECT_EQ(m_media.removed, QStringList{u"T1/asset1"_s});
    advance(3000);
    EXPECT_EQ(m_media.removed, QStringList{u"T1/asset1"_s}) << "the game's pass finds nothing more to remove";
}

TEST_F(ClipMakerTest, AGameOfMorePlaysThanOneCommitHoldsGetsEveryClip)
{
    // More clip writes than one commit may hold: a season's long game cut play by play.
    constexpr int kCuts = 600;
    // kCuts has to be a multiple of this, because the inner loop always fills a whole batch: 700
    // cuts would write 900.
    constexpr int kPerBatch = 300;
    for (int first = 0; first < kCuts; first += kPerBatch) {
        platform::WriteBatch batch = m_db.admin().batch();
        for (int i = first; i < first + kPerBatch; ++i) {
            batch.set(m_db.admin().doc(u"filmCuts/c%1"_s.arg(i)),
                      QVariantMap{{u"teamId"_s, u"T1"_s},
                                  {u"gameId"_s, u"G1"_s},
                                  {u"videoId"_s, u"V1"_s},
                                  {u"startSec"_s, double(i)},
                                  {u"endSec"_s, i + 0.9},
                                  {u"tags"_s, QVariantList()}});
        }
        ASSERT_TRUE(succeeds(batch.commit()));
    }
    settle();
    advance(3000);

    const auto clips = runTask(m_db.admin().collection(u"teams/T1/games/G1/clips"_s).get());
    ASSERT_TRUE(clips);
    EXPECT_EQ(clips->size(), kCuts);
    // No job has been answered, so the maker must ask for all 600 encodes without waiting for
    // earlier ones to end.
    EXPECT_EQ(m_media.asked.size(), kCuts);
    EXPECT_TRUE(m_db.exists(u"teams/T1/games/G1/clips/c599"_s));
}
