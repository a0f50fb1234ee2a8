#pragma once

#include <app/models/film/film_annotation.h>
#include <app/models/film/film_cut.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The texts and small decisions of the game film screen, kept apart from its controller so that
// they are checked without a player.

// A tag's label: the team's label, else the system label, else the identifier.
QString gameFilmTagLabel(const QString& tagId, const QHash<QString, QString>& teamLabels);

// One small label of a cut row.
struct CutRowChip {
    // `play`: the playbook play the cut is linked to.
    enum class Kind { side, down, gained, tag, play };
    Kind kind = Kind::tag;
    QString text;
    // The tag it stands for (tags and the gained chip); empty otherwise.
    QString tagId;
    // A down the coach pinned (drawn with a pin).
    bool pinned = false;
    friend bool operator==(const CutRowChip&, const CutRowChip&) = default;
};

// The side, the down, "1st down gained" and the other tags of a cut, in that order.
QList<CutRowChip> cutRowChips(const FilmCut& cut, const QHash<QString, QString>& teamLabels);

// "Clear · 3/10".
QString clearFiltersText(qsizetype visible, qsizetype live);
// "Play all cuts" without filters, "Play filtered cuts" with either.
QString playAllToolTip(bool filtered);
// "No teach tape yet", "Watch teach tape", "Watch teach tape (3)".
QString teachTapeButtonText(qsizetype tapes);
// The cut list's line when it has no rows; empty when it has.
QString cutListEmptyText(qsizetype live, qsizetype visible, bool editor);
// "Remove film from this game?"'s text, naming the other games that keep the film.
QString removeFilmMessage(qsizetype otherGames);
// The time text under the film: collapsed position and visible length ("01:05 / 42:10").
QString filmTimeText(double collapsedPositionSec, double visibleDurationSec);

// The first drawing whose time the playhead passed going forward from `fromSec` (not included)
// to `toSec` (included); at high speed the ticks fall too far apart to land near every drawing.
std::optional<FilmAnnotation> annotationCrossed(const QList<FilmAnnotation>& annotations, double fromSec, double toSec);
