/*
 * Checks ClipDerivation::derive, which turns a game's cuts, videos, tag labels and stored clips
 * into a plan of clip writes, deletions and encode jobs. No database or encoder takes part: each
 * test keeps its state in one Input, and the helpers change it as storage and encoding would. A
 * round is derive, apply to store the plan, finishEncode for a job, then derive again to see the
 * outcome. The order matters, because finishEncode edits a clip that apply must have stored first.
 * An empty plan means the stored clips already match the cuts.
 */
#include <platform/film/clip_derivation.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using platform::ClipDerivation;
using platform::ClipMediaJob;
using platform::ClipSpan;
using platform::Timestamp;

namespace {

// Fields in extra are inserted last and replace the defaults, so a test can also swap a valid
// value for a bad one, such as startSec as text.
QVariantMap cut(const QString& videoId, double start, double end, const QVariantMap& extra = {})
{
    QVariantMap data{{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"G1"_s}, {u"videoId"_s, videoId},
                     {u"startSec"_s, start},  {u"endSec"_s, end},   {u"tags"_s, QVariantList()}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        data.insert(it.key(), it.value());
    }
    return data;
}

// Only a ready video gets a playback id, the one the encode jobs are expected to carry as their
// source. The default length of 60 s decides which cuts lie past the film's end.
QVariantMap video(const QString& status, qint64 durationSeconds = 60)
{
    QVariantMap data{{u"status"_s, status}, {u"durationSeconds"_s, durationSeconds}};
    if (status == u"ready"_s) {
        data.insert(u"muxPlaybackId"_s, u"srcplayback"_s);
    }
    return data;
}

// V1 is the only video put in the game, so a cut that names another id refers to a video that does
// not exist.
ClipDerivation::Input gameWith(const QList<ClipDerivation::Document>& cuts, const QString& videoStatus = u"ready"_s)
{
    ClipDerivation::Input input;
    input.teamId = u"T1"_s;
    input.gameId = u"G1"_s;
    input.game = QVariantMap{{u"season"_s, u"2026"_s}, {u"opponent"_s, u"Hawks"_s}, {u"week"_s, u"3"_s}};
    input.cuts = cuts;
    input.videos.insert(u"V1"_s, video(videoStatus));
    input.now = Timestamp::fromMSecs(1000);
    return input;
}

// Stores what a plan writes and deletes, as the clip maker does.
void apply(ClipDerivation::Input& input, const ClipDerivation::Plan& plan)
{
    // The insert replaces the whole clip, so media fields survive a rewrite only if the plan's
    // data carry them over.
    for (const ClipDerivation::Write& write : plan.writes) {
        input.clips.insert(write.clipId, write.data);
    }
    for (const QString& id : plan.deletions) {
        input.clips.remove(id);
    }
}

// What a finished encode stores on the clip.
void finishEncode(ClipDerivation::Input& input, const ClipMediaJob& job, bool ok)
{
    // The clip must already be stored: operator[] would otherwise add an empty one under this id
    // without any complaint.
    QVariantMap& clip = input.clips[job.clipId];
    if (ok) {
        // The end second is part of the id, so media of different trims can be told apart: c1
        // ending at 10 s gives "clip-c110".
        clip.insert(u"muxPlaybackId"_s, QString(u"clip-"_s + job.clipId + QString::number(job.span.endSec)));
        clip.insert(u"muxAssetId"_s, u"asset"_s);
        clip.insert(u"mediaSpan"_s, job.span.toMap());
    } else {
        // A failure records the span that failed and leaves the playback id and mediaSpan of an
        // earlier encode in place.
        clip.insert(u"failedSpan"_s, job.span.toMap());
    }
}

QMap<QString, qint64> numbers(const ClipDerivation::Input& input)
{
    QMap<QString, qint64> result;
    for (auto it = input.clips.cbegin(); it != input.clips.cend(); ++it) {
        result.insert(it.key(), it->value(u"playNumber"_s).toLongLong());
    }
    return result;
}

} // namespace

TEST(ClipDerivationTest, FilmStillProcessingGivesNoClipsThenReadyFilmGivesOneProcessingClipPerShortLiveCut)
{
    const QList<ClipDerivation::Document> cuts{
        {u"c1"_s, cut(u"V1"_s, 10, 20)},
        {u"c2"_s, cut(u"V1"_s, 0, 5)},
        {u"long"_s, cut(u"V1"_s, 20, 20 + 181)},
        {u"gone"_s, cut(u"V1"_s, 30, 35, {{u"deleted"_s, true}})},
    };
    ClipDerivation::Input input = gameWith(cuts, u"processing"_s);
    EXPECT_TRUE(ClipDerivation::derive(input).isEmpty());

    // The length of 600 s matters: the cut "long" ends at 201 s, so it is left out for its 181 s
    // and not for running past the film.
    input.videos[u"V1"_s] = video(u"ready"_s, 600);
    const ClipDerivation::Plan plan = ClipDerivation::derive(input);
    ASSERT_EQ(plan.writes.size(), 2);
    // Clips are ordered by start time and not by their place in the list: c2 starts at 0 s and
    // comes first, c1 starts at 10 s and gets play number 2.
    EXPECT_EQ(plan.writes[0].clipId, u"c2"_s);
    const QVariantMap first = plan.writes[1].data;
    EXPECT_EQ(first.value(u"status"_s).toString(), u"processing"_s);
    EXPECT_EQ(first.value(u"playNumber"_s).toLongLong(), 2);
    EXPECT_EQ(first.value(u"opponent"_s).toString(), u"Hawks"_s);
    EXPECT_EQ(first.value(u"week"_s).toString(), u"3"_s);
    EXPECT_EQ(first.value(u"unit"_s).toString(), u"O"_s);
    EXPECT_FALSE(first.contains(u"playId"_s));
    ASSERT_EQ(plan.jobs.size(), 2);
    EXPECT_EQ(plan.jobs[1], (ClipMediaJob{u"T1"_s, u"G1"_s, u"c1"_s, u"srcplayback"_s, ClipSpan{u"V1"_s, 10, 20}}));

    apply(input, plan);
    for (const ClipMediaJob& job : plan.jobs) {
        finishEncode(input, job, true);
    }
    // The encodes changed only the media fields, so this round writes both clips once more to turn
    // their status to ready, and asks for no encode because each mediaSpan matches its cut.
    const ClipDerivation::Plan afterEncode = ClipDerivation::derive(input);
    ASSERT_EQ(afterEncode.writes.size(), 2);
    EXPECT_TRUE(afterEncode.jobs.isEmpty());
    EXPECT_EQ(afterEncode.writes[0].data.value(u"status"_s).toString(), u"ready"_s);
    apply(input, afterEncode);
    EXPECT_TRUE(ClipDerivation::derive(input).isEmpty()) << "nothing changed, nothing written";
}

// One game goes through three edits in turn, each building on the clips the one before left
// behind, so the steps cannot be reordered.
TEST(ClipDerivationTest, ASplitRenumbersLaterClipsARenameRewritesTagsAndATrimEncodesAgain)
{
    ClipDerivation::Input input = gameWith({
        {u"a"_s, cut(u"V1"_s, 0, 10, {{u"tags"_s, QVariantList{u"t1"_s, u"down_2"_s, u"nolabel"_s}}})},
        {u"b"_s, cut(u"V1"_s, 10, 20, {{u"side"_s, u"D"_s}, {u"playId"_s, u"play-7"_s}})},
    });
    input.tagLabels.insert(u"t1"_s, u"Blitz"_s);
    apply(input, ClipDerivation::derive(input));
    // Both first encodes are finished by hand with a span built from the stored clip's own times,
    // so that the later rounds start from clips whose media match their cuts.
    for (const QString& id : {u"a"_s, u"b"_s}) {
        finishEncode(input, ClipMediaJob{u"T1"_s, u"G1"_s, id, u"srcplayback"_s,
                                         *ClipSpan::fromValue(QVariantMap{{u"videoId"_s, u"V1"_s},
                                                                          {u"startSec"_s, input.clips[id][u"startSec"_s]},
                                                                          {u"endSec"_s, input.clips[id][u"endSec"_s]}})},
                     true);
    }
    apply(input, ClipDerivation::derive(input));
    EXPECT_EQ(input.clips[u"a"_s].value(u"tags"_s).toStringList(), (QStringList{u"Blitz"_s, u"2nd"_s, u"nolabel"_s}));
    EXPECT_EQ(input.clips[u"b"_s].value(u"unit"_s).toString(), u"D"_s);
    EXPECT_EQ(input.clips[u"b"_s].value(u"playId"_s).toString(), u"play-7"_s);

    // Split "a" at 5 s: the new cut's clip is 2, "b" becomes 3 without a new encode.
    input.cuts[0].data[u"endSec"_s] = 5.0;
    // The new cut is appended after "b" but starts at 5 s, so its number 2 can only come from
    // sorting by time.
    input.cuts.append({u"a2"_s, cut(u"V1"_s, 5, 10)});
    const ClipDerivation::Plan split = ClipDerivation::derive(input);
    apply(input, split);
    EXPECT_EQ(numbers(input), (QMap<QString, qint64>{{u"a"_s, 1}, {u"a2"_s, 2}, {u"b"_s, 3}}));
    // "a" needs new media because its end moved from 10 to 5, and "a2" has none yet. The span of
    // "b" is still 10 to 20, so its new number costs only a write.
    ASSERT_EQ(split.jobs.size(), 2);
    EXPECT_EQ(split.jobs[0].clipId, u"a"_s);
    EXPECT_EQ(split.jobs[1].clipId, u"a2"_s);
    EXPECT_EQ(input.clips[u"a"_s].value(u"status"_s).toString(), u"ready"_s) << "keeps playing its earlier media";

    // A renamed label rewrites the tags only.
    input.tagLabels[u"t1"_s] = u"Zone Blitz"_s;
    const ClipDerivation::Plan renamed = ClipDerivation::derive(input);
    apply(input, renamed);
    EXPECT_EQ(input.clips[u"a"_s].value(u"tags"_s).toStringList().first(), u"Zone Blitz"_s);
    // The encodes of "a" and "a2" were never finished here, so the plan may name them again. Only
    // "b", whose media match its span, must be absent.
    for (const ClipMediaJob& job : renamed.jobs) {
        EXPECT_NE(job.clipId, u"b"_s);
    }
}

// The clip takes its id from its cut, which is why deleting and restoring the cut leads back to
// the same clip.
TEST(ClipDerivationTest, ADeletedCutLosesItsClipAndARestoredOneGetsTheSameIdBack)
{
    ClipDerivation::Input input = gameWith({{u"c1"_s, cut(u"V1"_s, 0, 10)}});
    apply(input, ClipDerivation::derive(input));
    input.cuts[0].data[u"deleted"_s] = true;
    const ClipDerivation::Plan deleted = ClipDerivation::derive(input);
    EXPECT_EQ(deleted.deletions, QStringList{u"c1"_s});
    apply(input, deleted);
    input.cuts[0].data[u"deleted"_s] = false;
    const ClipDerivation::Plan restored = ClipDerivation::derive(input);
    ASSERT_EQ(restored.writes.size(), 1);
    EXPECT_EQ(restored.writes[0].clipId, u"c1"_s);

    // With the game gone its cut is still live, so the deletion that follows comes from the
    // missing game alone. Applying the restored plan first puts back the clip that is to be
    // deleted.
    input.game.reset();
    apply(input, restored);
    EXPECT_EQ(ClipDerivation::derive(input).deletions, QStringList{u"c1"_s}) << "a deleted game takes its clips";
}

TEST(ClipDerivationTest, BadInputGivesNoClipOrAnErroredOne)
{
    struct Case {
        const char* name;
        QVariantMap cut;
        // A null status asks for a fully empty plan: no write, no deletion and no job.
        const char* status; // nullptr: no clip
        bool encodes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Malformed times and unknown videos give nothing at all, while a well-formed cut from 70 to
    // 75 s on the 60 s film gives a clip marked errored without a job. A tag of the wrong type
    // does not stop the clip from being encoded.
    const QList<Case> cases{
        {"a cut of 0 s", cut(u"V1"_s, 4, 4), nullptr, false},
        {"an end before the start", cut(u"V1"_s, 9, 4), nullptr, false},
        {"a time that is no number", cut(u"V1"_s, nan, 4), nullptr, false},
        {"a time held as text", cut(u"V1"_s, 0, 4, {{u"startSec"_s, u"0"_s}}), nullptr, false},
        {"a negative start", cut(u"V1"_s, -3, 4), nullptr, false},
        {"a cut past the film's end", cut(u"V1"_s, 70, 75), "errored", false},
        {"a video that does not exist", cut(u"V9"_s, 0, 4), nullptr, false},
        {"a tag that is no text", cut(u"V1"_s, 0, 4, {{u"tags"_s, QVariantList{7, u"x"_s}}}), "processing", true},
    };
    for (const Case& c : cases) {
        const ClipDerivation::Plan plan = ClipDerivation::derive(gameWith({{u"c1"_s, c.cut}}));
        SCOPED_TRACE(c.name);
        if (c.status == nullptr) {
            EXPECT_TRUE(plan.isEmpty());
            continue;
        }
        ASSERT_EQ(plan.writes.size(), 1);
        EXPECT_EQ(plan.writes[0].data.value(u"status"_s).toString(), QString::fromLatin1(c.status));
        EXPECT_EQ(plan.jobs.size(), c.encodes ? 1 : 0);
    }
}

// Follows the span through three trims: 0 to 10 encodes well, 0 to 12 fails, and 0 to 11 is new
// again.
TEST(ClipDerivationTest, AFailedEncodeIsErroredKeepsTheEarlierMediaAndIsNotTriedAgainUntilTheSpanChanges)
{
    ClipDerivation::Input input = gameWith({{u"c1"_s, cut(u"V1"_s, 0, 10)}});
    ClipDerivation::Plan plan = ClipDerivation::derive(input);
    apply(input, plan);
    finishEncode(input, plan.jobs[0], true);
    const QString firstMedia = input.clips[u"c1"_s].value(u"muxPlaybackId"_s).toString();

    input.cuts[0].data[u"endSec"_s] = 12.0;
    plan = ClipDerivation::derive(input);
    apply(input, plan);
    ASSERT_EQ(plan.jobs.size(), 1);
    finishEncode(input, plan.jobs[0], false);
    // This round sees a failedSpan equal to the cut's span, so it marks the clip errored instead
    // of asking again. Without that comparison each pass would repeat the same failing encode.
    plan = ClipDerivation::derive(input);
    apply(input, plan);
    EXPECT_TRUE(plan.jobs.isEmpty());
    EXPECT_EQ(input.clips[u"c1"_s].value(u"status"_s).toString(), u"errored"_s);
    EXPECT_EQ(input.clips[u"c1"_s].value(u"muxPlaybackId"_s).toString(), firstMedia);
    EXPECT_TRUE(ClipDerivation::derive(input).isEmpty());

    // An end of 11 s matches neither the failed span nor that of the earlier media, so one job is
    // due.
    input.cuts[0].data[u"endSec"_s] = 11.0;
    EXPECT_EQ(ClipDerivation::derive(input).jobs.size(), 1);
}
