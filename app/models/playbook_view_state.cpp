/*
 * Applies the playbook screen's user actions to its in-memory state. Folder, search, tag filter
 * and edit mode are changed separately, except that toggling edit mode also closes the search.
 */
#include "playbook_view_state.h"

#include <app/models/playbook_library.h>

using namespace Qt::StringLiterals;

void PlaybookViewState::showAllPlays()
{
    selectedGroupId.reset();
    // Identifier and title change together, so the title never names a folder that is no longer
    // shown.
    selectedGroupName = u"All Plays"_s;
}

void PlaybookViewState::showFolder(const QString& groupId, const QString& name)
{
    selectedGroupId = groupId;
    selectedGroupName = name;
}

void PlaybookViewState::toggleEditMode()
{
    if (isEditMode) {
        // Leaving goes through leaveEditMode() so that the checked entries are cleared too, not
        // just the flag.
        leaveEditMode();
    } else {
        isEditMode = true;
    }
    closeSearch();
}

void PlaybookViewState::closeSearch()
{
    isSearching = false;
    searchQuery.clear();
}

void PlaybookViewState::togglePlaySelection(const QString& playId)
{
    playbook_library::toggleMember(selectedPlayIds, playId);
}

void PlaybookViewState::toggleTagFilter(const QString& name)
{
    playbook_library::toggleMember(selectedTags, name);
}

void PlaybookViewState::toggleTagForDelete(const QString& name)
{
    playbook_library::toggleMember(selectedTagsForDelete, name);
}

void PlaybookViewState::tagsDeleted(const QStringList& names)
{
    selectedTagsForDelete.clear();
    for (const QString& name : names) {
        // Only the deleted names go; other tags keep filtering. A deleted name left here would go
        // on filtering by a tag that is gone.
        selectedTags.removeAll(name);
    }
}

void PlaybookViewState::leaveEditMode()
{
    isEditMode = false;
    selectedPlayIds.clear();
    selectedGroupIds.clear();
    selectedTagsForDelete.clear();
}
