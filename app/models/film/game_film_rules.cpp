/*
 * Holds the display rules of the game film screen: tag labels, the chips of a cut's row, button
 * and message texts, the time readout and the choice of an annotation to show during playback. The
 * functions keep no state and work from their arguments alone, so the caller supplies current
 * counts, labels and positions each time.
 */
#include "game_film_rules.h"

#include <app/models/film/film_downs.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/models/film/system_film_tags.h>

#include <cmath>

using namespace Qt::StringLiterals;

// Looks in the team's labels first, then the system labels, and shows the raw id if neither knows
// the tag. An empty team label still wins, because only its presence is tested.
QString gameFilmTagLabel(const QString& tagId, const QHash<QString, QString>& teamLabels)
{
    const auto team = teamLabels.constFind(tagId);
    if (team != teamLabels.cend()) {
        return *team;
    }
    return systemTagLabel(tagId).value_or(tagId);
}

// Builds the chips in a fixed order: side, down, first down gained, then the remaining tags in the
// cut's own order. A side that isn't one of the three known values shows as a dash.
QList<CutRowChip> cutRowChips(const FilmCut& cut, const QHash<QString, QString>& teamLabels)
{
    QList<CutRowChip> chips;
    if (cut.side) {
        const bool known = *cut.side == u"O"_s || *cut.side == u"D"_s || *cut.side == u"ST"_s;
        chips.append({CutRowChip::Kind::side, known ? *cut.side : u"—"_s, {}, false});
    }
    if (const std::optional<int> down = downFromTags(cut.tags)) {
        const QString id = downTagId(*down);
        chips.append({CutRowChip::Kind::down, systemTagLabel(id).value_or(id), id, cut.downPinned.has_value()});
    }
    const QString gained = QString(kFirstDownGainedTagId);
    if (cut.tags.contains(gained)) {
        chips.append({CutRowChip::Kind::gained, gameFilmTagLabel(gained, teamLabels), gained, false});
    }
    for (const QString& tag : cut.tags) {
        // Skips the gained tag and all down tags, which the steps above deal with; otherwise they
        // would show twice.
        if (tag == gained || downOfTag(tag).has_value()) {
            continue;
        }
        chips.append({CutRowChip::Kind::tag, gameFilmTagLabel(tag, teamLabels), tag, false});
    }
    return chips;
}

QString clearFiltersText(qsizetype visible, qsizetype live)
{
    return u"Clear · %1/%2"_s.arg(visible).arg(live);
}

QString playAllToolTip(bool filtered)
{
    return filtered ? u"Play filtered cuts"_s : u"Play all cuts"_s;
}

QString teachTapeButtonText(qsizetype tapes)
{
    if (tapes <= 0) {
        return u"No teach tape yet"_s;
    }
    return tapes == 1 ? u"Watch teach tape"_s : u"Watch teach tape (%1)"_s.arg(tapes);
}

QString cutListEmptyText(qsizetype live, qsizetype visible, bool editor)
{
    // Tested before the filters, since a game without plays also has none visible and would
    // wrongly blame them.
    if (live == 0) {
        return editor ? u"No plays yet. Play the film and tap Split at the end of each play — everyone on the team sees it instantly."_s
                      : u"No plays yet — your coaches haven't cut this game."_s;
    }
    return visible == 0 ? u"No plays match those filters."_s : QString();
}

QString removeFilmMessage(qsizetype otherGames)
{
    QString text = u"This game's plays on it are deleted. The film itself stays in Cloud storage"_s;
    if (otherGames >= 1) {
        text += u" (and in the %1 other %2 using it)"_s.arg(otherGames).arg(otherGames == 1 ? u"game"_s : u"games"_s);
    }
    return text + u" — delete it there to free storage."_s;
}

QString filmTimeText(double collapsedPositionSec, double visibleDurationSec)
{
    const auto micros = [](double seconds) {
        // Rounds to whole milliseconds before converting to microseconds, and treats negative
        // times as 0: 1.2346 s becomes 1235 ms, then 1235000 µs.
        return std::chrono::microseconds(static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000.0)) * 1000);
    };
    return filmFmtDuration(micros(collapsedPositionSec)) + u" / "_s + filmFmtDuration(micros(visibleDurationSec));
}

std::optional<FilmAnnotation> annotationCrossed(const QList<FilmAnnotation>& annotations, double fromSec, double toSec)
{
    // Yields nothing when playback stands still or jumps back; the negated form also catches a
    // time that is not a number.
    if (!(toSec > fromSec)) {
        return std::nullopt;
    }
    std::optional<FilmAnnotation> first;
    for (const FilmAnnotation& annotation : annotations) {
        // The start is excluded and the end included, so consecutive steps don't report one
        // annotation twice: a mark at 5.0 is found by 4.8–5.0 but not by 5.0–5.2. The list needn't
        // be sorted; the earliest mark wins, and of equal times the first listed.
        if (annotation.timeSec > fromSec && annotation.timeSec <= toSec
            && (!first || annotation.timeSec < first->timeSec)) {
            first = annotation;
        }
    }
    return first;
}
