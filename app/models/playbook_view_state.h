#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the playbook screen shows, kept in memory while it is open and dropped when it closes:
// the folder shown, edit mode and its three selections, the search and the tag filter. Sets are
// lists in the order their members were added (bulk actions follow the checking order).
struct PlaybookViewState {
    std::optional<QString> selectedGroupId;
    QString selectedGroupName = QStringLiteral("All Plays");
    bool isEditMode = false;
    std::optional<QStringList> folderOrder;
    QStringList selectedPlayIds;
    QStringList selectedGroupIds;
    QStringList selectedTags;
    QStringList selectedTagsForDelete;
    bool isSearching = false;
    QString searchQuery;

    // Shows every play under the title "All Plays".
    void showAllPlays();
    // Shows a folder under its name as it is now (a later rename keeps this title).
    void showFolder(const QString& groupId, const QString& name);
    // Flips edit mode; leaving it empties its three selections. Either way the search closes and
    // empties; the folder shown and the tag filter stay.
    void toggleEditMode();
    void openSearch() { isSearching = true; }
    // Closes the search and empties it.
    void closeSearch();
    void togglePlaySelection(const QString& playId);
    void toggleTagFilter(const QString& name);
    void toggleTagForDelete(const QString& name);
    // After tags were deleted: nothing stays checked for deletion and the deleted names leave the
    // filter.
    void tagsDeleted(const QStringList& names);
    // Leaves edit mode the way a bulk action does: nothing of edit mode stays checked (plays,
    // folders, tags to delete), so that entering it again starts with nothing checked. The search,
    // the folder shown and the tag filter stay.
    void leaveEditMode();
    // After the checked plays were duplicated: edit mode is left as above.
    void playsDuplicated() { leaveEditMode(); }
};
