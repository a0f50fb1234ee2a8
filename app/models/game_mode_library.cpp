/*
 * Decides which folders, plays and tags are shown from plain lists and a set of left-out folder
 * ids, keeping no state of its own. The visibility rule sits in visiblePlays(), which both the tag
 * list and the unfiltered play list go through, so the two agree on what is in the game. The
 * folder test is likewise shared through isGroupKept().
 */
#include "game_mode_library.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace game_mode_library {

bool isGroupKept(const QString& groupId, const QSet<QString>& excludedGroupIds)
{
    return !excludedGroupIds.contains(groupId);
}

QList<PlayGroup> keptGroups(const QList<PlayGroup>& groups, const QSet<QString>& excludedGroupIds)
{
    QList<PlayGroup> kept;
    for (const PlayGroup& group : groups) {
        if (isGroupKept(group.id, excludedGroupIds)) {
            kept.append(group);
        }
    }
    return kept;
}

QList<Play> visiblePlays(const QList<Play>& plays, const QList<PlayGroup>& groups, const QSet<QString>& excludedGroupIds)
{
    // Two sets are needed to tell a play in no folder from one found only in left-out folders. A
    // play in left-out A and kept B enters both sets and stays; one in A alone enters only
    // `listed` and is dropped.
    QSet<QString> listed;
    QSet<QString> listedByKept;
    for (const PlayGroup& group : groups) {
        const bool kept = isGroupKept(group.id, excludedGroupIds);
        for (const QString& playId : group.playIds) {
            listed.insert(playId);
            if (kept) {
                listedByKept.insert(playId);
            }
        }
    }
    QList<Play> visible;
    for (const Play& play : plays) {
        if (!listed.contains(play.id) || listedByKept.contains(play.id)) {
            visible.append(play);
        }
    }
    return visible;
}

QStringList availableTagNames(const QList<Play>& plays, const QList<PlayGroup>& groups,
                              const QSet<QString>& excludedGroupIds)
{
    // The set removes duplicates, but its order is unspecified, hence the sort below.
    QSet<QString> names;
    for (const Play& play : visiblePlays(plays, groups, excludedGroupIds)) {
        for (const PlayTag& tag : play.tags) {
            names.insert(tag.name);
        }
    }
    QStringList sorted(names.cbegin(), names.cend());
    // Plain character-code order, not the locale's.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return sorted;
}

QList<Play> filterPlays(const QList<Play>& plays, const QList<PlayGroup>& groups,
                        const QSet<QString>& excludedGroupIds, const Filter& filter)
{
    QList<Play> result;
    if (!filter.groupId) {
        result = visiblePlays(plays, groups, excludedGroupIds);
    } else {
        // A chosen folder is looked up among all `groups` and the excluded ids are not consulted,
        // so a left-out folder passed here still gives its plays.
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const PlayGroup& g) { return g.id == *filter.groupId; });
        if (group != groups.cend()) {
            // Walking `plays` instead of the folder's own ids keeps store order, skips ids that
            // have no play and adds a play once even if the folder lists it twice.
            for (const Play& play : plays) {
                if (group->playIds.contains(play.id)) {
                    result.append(play);
                }
            }
        }
    }
    if (!filter.tagNames.isEmpty()) {
        // Tags combine as "any of", while tags and search both have to match. A play without tags
        // is removed here, since none_of is true for an empty range.
        result.removeIf([&](const Play& play) {
            return std::none_of(play.tags.cbegin(), play.tags.cend(),
                                [&](const PlayTag& tag) { return filter.tagNames.contains(tag.name); });
        });
    }
    if (!filter.search.isEmpty()) {
        const QString needle = filter.search.toLower();
        result.removeIf([&](const Play& play) { return !play.name.toLower().contains(needle); });
    }
    return result;
}

QString countText(qsizetype count)
{
    // Only exactly 1 takes the singular; 0 reads "0 plays".
    return QString::number(count) + (count == 1 ? u" play"_s : u" plays"_s);
}

QString emptyStateText(bool anyExcluded)
{
    return anyExcluded ? u"No plays in this view"_s : u"No plays in this folder"_s;
}

} // namespace game_mode_library
