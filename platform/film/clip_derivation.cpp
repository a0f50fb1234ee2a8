/*
 * Works out what a game's clips should be from its cuts, without reading or writing the database
 * itself. derive gathers the live cuts, sorts and numbers them, and builds a clip for each one
 * that has a usable span and a ready video. It compares each clip with the stored one and returns
 * a Plan: documents to write, clips to delete and media jobs to run. Media and creation time are
 * carried over from the stored clip, so input.clips must hold the current state.
 */
#include "clip_derivation.h"

#include <platform/documents/document_values.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
namespace dv = document_values;
namespace {

bool isNumber(const QVariant& value)
{
    const dv::Kind kind = dv::kindOf(value);
    return kind == dv::Kind::Integer || kind == dv::Kind::Double;
}

// A number field, or nothing when it is absent or of another kind.
std::optional<double> numberAt(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isNumber(value)) {
        return std::nullopt;
    }
    return value.toDouble();
}

struct LiveCut {
    QString id;
    QString videoId;
    double startSec = 0.0;
    double endSec = 0.0;
    // Points into Input::cuts, so it is valid only while the input lives and its cuts stay
    // unchanged.
    const QVariantMap* data = nullptr;
};

// Start, then end, then id; a time that is not a number comes before every number.
bool comesBefore(const LiveCut& a, const LiveCut& b)
{
    const auto order = [](double x, double y) {
        if (x < y) {
            return -1;
        }
        if (y < x) {
            return 1;
        }
        // NaN is neither less nor greater than anything. Without a rank of its own it would seem
        // equal to every number, and std::stable_sort needs a consistent order.
        const bool xNan = std::isnan(x);
        const bool yNan = std::isnan(y);
        return xNan == yNan ? 0 : (xNan ? -1 : 1);
    };
    if (const int byStart = order(a.startSec, b.startSec); byStart != 0) {
        return byStart < 0;
    }
    if (const int byEnd = order(a.endSec, b.endSec); byEnd != 0) {
        return byEnd < 0;
    }
    return a.id < b.id;
}

QString unitOf(const QVariantMap& cut)
{
    const QString side = dv::textAt(cut, u"side"_s);
    // Every side other than D or ST, a missing one included, counts as O.
    return side == u"D"_s || side == u"ST"_s ? side : u"O"_s;
}

QStringList tagLabelsOf(const QVariantMap& cut, const QHash<QString, QString>& teamLabels)
{
    QStringList labels;
    for (const QVariant& tag : cut.value(u"tags"_s).toList()) {
        // Entries that are not text or are empty are dropped; the others keep their order and any
        // repeats.
        if (dv::kindOf(tag) == dv::Kind::String && !tag.toString().isEmpty()) {
            labels.append(ClipDerivation::tagLabel(teamLabels, tag.toString()));
        }
    }
    return labels;
}

bool isReadyVideo(const QVariantMap* video)
{
    return video != nullptr && dv::textAt(*video, u"status"_s) == u"ready"_s
           && !dv::textAt(*video, u"muxPlaybackId"_s).isEmpty();
}

bool sameDocument(const QVariantMap& a, const QVariantMap& b)
{
    return dv::identical(QVariant(a), QVariant(b));
}

} // namespace

QVariantMap ClipSpan::toMap() const
{
    return {{u"videoId"_s, videoId}, {u"startSec"_s, startSec}, {u"endSec"_s, endSec}};
}

std::optional<ClipSpan> ClipSpan::fromValue(const QVariant& value)
{
    if (dv::kindOf(value) != dv::Kind::Map) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const std::optional<double> start = numberAt(map, u"startSec"_s);
    const std::optional<double> end = numberAt(map, u"endSec"_s);
    // All three fields must be present and of the right kind; a partial span counts as none.
    if (dv::kindOf(map.value(u"videoId"_s)) != dv::Kind::String || !start || !end) {
        return std::nullopt;
    }
    return ClipSpan{map.value(u"videoId"_s).toString(), *start, *end};
}

QString ClipDerivation::systemTagLabel(const QString& tagId)
{
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 7> labels{{
        {"down_1"_L1, "1st"_L1},
        {"down_2"_L1, "2nd"_L1},
        {"down_3"_L1, "3rd"_L1},
        {"down_4"_L1, "4th"_L1},
        {"first_down_gained"_L1, "1st down gained"_L1},
        {"flag"_L1, "Flag"_L1},
        {"red_zone"_L1, "Red Zone"_L1},
    }};
    for (const auto& [id, label] : labels) {
        if (tagId == id) {
            return label;
        }
    }
    return {};
}

QString ClipDerivation::tagLabel(const QHash<QString, QString>& teamLabels, const QString& tagId)
{
    // A team's own label wins even over a system one. An empty label is passed over, so down_1
    // becomes "1st", and an id known to neither is shown as it is.
    if (const auto found = teamLabels.constFind(tagId); found != teamLabels.cend() && !found->isEmpty()) {
        return *found;
    }
    const QString system = systemTagLabel(tagId);
    return system.isEmpty() ? tagId : system;
}

ClipDerivation::Plan ClipDerivation::derive(const Input& input)
{
    Plan plan;
    std::vector<LiveCut> live;
    // Without a game no cut is live, so each stored clip ends up among the deletions.
    if (input.game) {
        for (const Document& cut : input.cuts) {
            // Only a real boolean true removes a cut; the text "true" does not.
            if (cut.data.value(u"deleted"_s).typeId() == QMetaType::Bool && cut.data.value(u"deleted"_s).toBool()) {
                continue;
            }
            if (dv::textAt(cut.data, u"gameId"_s) != input.gameId || dv::textAt(cut.data, u"teamId"_s) != input.teamId) {
                continue;
            }
            const std::optional<double> start = numberAt(cut.data, u"startSec"_s);
            const std::optional<double> end = numberAt(cut.data, u"endSec"_s);
            // A missing time becomes NaN, so the cut stays in the list and takes a number, though
            // it yields no clip.
            live.push_back(LiveCut{cut.id, dv::textAt(cut.data, u"videoId"_s), start.value_or(qQNaN()),
                                   end.value_or(qQNaN()), &cut.data});
        }
    }
    std::stable_sort(live.begin(), live.end(), comesBefore);

    const QVariantMap game = input.game.value_or(QVariantMap());
    QSet<QString> kept;
    int number = 0;
    for (const LiveCut& cut : live) {
        // Counted before the checks, so a skipped cut still uses its number. Of cuts at 0–5, 10–10
        // and 20–25 the first and last become plays 1 and 3, and a video that becomes ready later
        // does not renumber the others.
        ++number;
        const double duration = cut.endSec - cut.startSec;
        // The isfinite test is needed for NaN, which would slip through the comparisons after it.
        if (!std::isfinite(duration) || duration <= 0.0 || duration > kMaxClipSeconds || cut.startSec < 0.0) {
            continue;
        }
        const auto videoFound = input.videos.constFind(cut.videoId);
        const QVariantMap* video = videoFound == input.videos.cend() ? nullptr : &*videoFound;
        if (!isReadyVideo(video)) {
            // Leaving before kept.insert means that a clip already stored for this cut is deleted
            // at the end.
            continue;
        }
        kept.insert(cut.id);
        const QVariantMap stored = input.clips.value(cut.id);
        const ClipSpan span{cut.videoId, cut.startSec, cut.endSec};

        QVariantMap data;
        data.insert(u"teamId"_s, input.teamId);
        data.insert(u"gameId"_s, input.gameId);
        data.insert(u"season"_s, dv::textAt(game, u"season"_s));
        data.insert(u"opponent"_s, dv::textAt(game, u"opponent"_s));
        data.insert(u"week"_s, dv::textAt(game, u"week"_s));
        data.insert(u"unit"_s, unitOf(*cut.data));
        data.insert(u"tags"_s, tagLabelsOf(*cut.data, input.tagLabels));
        data.insert(u"playNumber"_s, qint64(number));
        if (const QString playId = dv::textAt(*cut.data, u"playId"_s); !playId.isEmpty()) {
            data.insert(u"playId"_s, playId);
        }
        data.insert(u"cutId"_s, cut.id);
        data.insert(u"videoId"_s, cut.videoId);
        data.insert(u"startSec"_s, cut.startSec);
        data.insert(u"endSec"_s, cut.endSec);
        const QVariant createdAt = stored.value(u"createdAt"_s);
        // Keeping the stored time matters for the comparison below: a fresh one each time would
        // make every clip look changed.
        data.insert(u"createdAt"_s, dv::kindOf(createdAt) == dv::Kind::Timestamp
                                        ? createdAt
                                        : QVariant::fromValue(input.now));

        // The media the clip has now, and what became of the last encode.
        const QString playbackId = dv::textAt(stored, u"muxPlaybackId"_s);
        const QString assetId = dv::textAt(stored, u"muxAssetId"_s);
        const std::optional<ClipSpan> mediaSpan = ClipSpan::fromValue(stored.value(u"mediaSpan"_s));
        const std::optional<ClipSpan> failedSpan = ClipSpan::fromValue(stored.value(u"failedSpan"_s));
        const bool hasMedia = !playbackId.isEmpty() && mediaSpan.has_value();
        // Media is kept even when the cut has moved, so the clip has something to play until the
        // new job is done.
        if (hasMedia) {
            data.insert(u"muxPlaybackId"_s, playbackId);
            data.insert(u"muxAssetId"_s, assetId);
            data.insert(u"mediaSpan"_s, mediaSpan->toMap());
        }
        const std::optional<double> filmSeconds = numberAt(*video, u"durationSeconds"_s);
        // An unknown or zero film length switches this check off.
        const bool pastEnd = filmSeconds && *filmSeconds > 0.0 && cut.startSec >= *filmSeconds;
        // The order of the branches matters. Media that matches the span wins over everything,
        // then come spans known to fail, and only the rest get a job. Media for 10–15 with a cut
        // moved to 12–18 stays ready with its old mediaSpan while a job for 12–18 is planned.
        if (hasMedia && *mediaSpan == span) {
            data.insert(u"status"_s, u"ready"_s);
        } else if (pastEnd) {
            data.insert(u"status"_s, u"errored"_s);
            data.insert(u"failedSpan"_s, span.toMap());
        } else if (failedSpan && *failedSpan == span) {
            // A span that failed is not tried again. Moving the cut makes the spans differ, which
            // leaves failedSpan out of the new document and plans a job.
            data.insert(u"status"_s, u"errored"_s);
            data.insert(u"failedSpan"_s, failedSpan->toMap());
        } else {
            data.insert(u"status"_s, hasMedia ? u"ready"_s : u"processing"_s);
            // The job is planned again on each derivation until the stored clip has matching media
            // or a matching failedSpan.
            plan.jobs.append(ClipMediaJob{input.teamId, input.gameId, cut.id,
                                          dv::textAt(*video, u"muxPlaybackId"_s), span});
        }
        // Normalized before comparing, so that a mere difference in form from the stored values
        // does not cause a write.
        data = dv::normalizeMap(data, false, u"clips"_s);
        if (!sameDocument(data, stored)) {
            plan.writes.append(Write{cut.id, data});
        }
    }
    for (auto it = input.clips.cbegin(); it != input.clips.cend(); ++it) {
        if (!kept.contains(it.key())) {
            plan.deletions.append(it.key());
        }
    }
    // Makes the plan independent of the order in which the container is walked.
    std::sort(plan.deletions.begin(), plan.deletions.end());
    return plan;
}

} // namespace platform
