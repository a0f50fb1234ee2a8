/*
 * Filters clips by unit, finds where playback can start and words the rows and messages of clip
 * lists. The functions share no changing state; each works from the list or clip it is given.
 */
#include "clip_list.h"

using namespace Qt::StringLiterals;

const QList<ClipUnit>& clipUnits()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<ClipUnit> units{
        {u"O"_s, u"Offense"_s},
        {u"D"_s, u"Defense"_s},
        {u"ST"_s, u"Special Teams"_s},
    };
    return units;
}

QList<CloudClip> clipsOfUnits(const QList<CloudClip>& clips, const QSet<QString>& units)
{
    if (units.isEmpty()) {
        return clips;
    }
    QList<CloudClip> kept;
    for (const CloudClip& clip : clips) {
        // The match is exact, and the clips that pass keep their order.
        if (units.contains(clip.unit)) {
            kept.append(clip);
        }
    }
    return kept;
}

std::optional<int> firstReadyClip(const QList<CloudClip>& clips)
{
    // The index belongs to the list passed in. After filtering, use it on the filtered list, not
    // on the full one.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (clips.at(i).isReady()) {
            return int(i);
        }
    }
    return std::nullopt;
}

QString clipTitle(const CloudClip& clip)
{
    return u"Play "_s + QString::number(clip.playNumber);
}

QString clipRowSubtitle(const CloudClip& clip)
{
    QStringList parts;
    if (!clip.opponent.isEmpty()) {
        parts.append(u"vs "_s + clip.opponent);
    }
    if (!clip.season.isEmpty()) {
        parts.append(clip.season);
    }
    // Added without a test, so the row has at least one part. A full row reads like "vs Eagles ·
    // Fall · O · blitz".
    parts.append(clip.unit);
    for (const QString& tag : clip.tags) {
        if (!tag.isEmpty()) {
            parts.append(tag);
        }
    }
    return parts.join(u" · "_s);
}

QString clipCountText(qsizetype n)
{
    return QString::number(n) + (n == 1 ? u" clip"_s : u" clips"_s);
}

QString gameClipsEmptyText(bool unitsChosen)
{
    return unitsChosen ? u"No clips match these units."_s : u"No clips saved for this game yet."_s;
}
