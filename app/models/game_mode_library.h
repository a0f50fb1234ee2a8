#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the game-mode browser shows, decided without a window.
//
// A folder is kept for the game unless its id is among the excluded ids. A play is visible in the
// game when no folder lists it, or when at least one kept folder lists it (a play listed in a
// left-out folder and in a kept one stays visible). `plays` are the flag plays of type play, in
// store order; every result keeps that order.
namespace game_mode_library {

bool isGroupKept(const QString& groupId, const QSet<QString>& excludedGroupIds);
QList<PlayGroup> keptGroups(const QList<PlayGroup>& groups, const QSet<QString>& excludedGroupIds);
QList<Play> visiblePlays(const QList<Play>& plays, const QList<PlayGroup>& groups, const QSet<QString>& excludedGroupIds);
// The tag names carried by the visible plays, whatever is selected, sorted by character code.
QStringList availableTagNames(const QList<Play>& plays, const QList<PlayGroup>& groups,
                              const QSet<QString>& excludedGroupIds);

struct Filter {
    std::optional<QString> groupId; // none: every visible play
    QSet<QString> tagNames;         // empty: any tags; otherwise at least one of them
    QString search;                 // contained in the name, case-insensitively, untrimmed
};
// With a folder: the plays that folder lists (none when no folder has the id); then the tags,
// then the search.
QList<Play> filterPlays(const QList<Play>& plays, const QList<PlayGroup>& groups,
                        const QSet<QString>& excludedGroupIds, const Filter& filter);

// "1 play", "0 plays", "2 plays".
QString countText(qsizetype count);
// "No plays in this view" when any folder was left out, else "No plays in this folder".
QString emptyStateText(bool anyExcluded);

} // namespace game_mode_library
