#pragma once

#include <app/models/film/cloud_clip.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the clip lists (a game's clips, a play's clips, the film-room playbook) decide, without
// any window: unit filters, the first clip "Play all" starts at, and the texts of a clip row.

struct ClipUnit {
    QString code;
    QString label;
};

// "O" "Offense", "D" "Defense", "ST" "Special Teams", in this order.
const QList<ClipUnit>& clipUnits();

// The clips whose unit is among `units`; every clip when no unit is chosen.
QList<CloudClip> clipsOfUnits(const QList<CloudClip>& clips, const QSet<QString>& units);

// The index of the first ready clip; none when no clip is ready.
std::optional<int> firstReadyClip(const QList<CloudClip>& clips);

// "Play " and the play number.
QString clipTitle(const CloudClip& clip);

// The row's details joined by " · ": "vs " and the opponent (when there is one), the season (when
// there is one), the unit, then each tag.
QString clipRowSubtitle(const CloudClip& clip);

// n and " clip" or " clips".
QString clipCountText(qsizetype n);

// The message of an empty game list: "No clips saved for this game yet." without a unit chosen,
// else "No clips match these units.".
QString gameClipsEmptyText(bool unitsChosen);
