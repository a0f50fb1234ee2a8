#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The decisions of the playbook screen that need no window: which plays the grid shows, how many
// columns it has, which layout the window gets, and the texts of counts, dialogs and messages.
namespace playbook_library {

// Widths above this get the wide layout (sidebar beside the content); this width and below, the
// narrow one.
constexpr int kNarrowLayoutMaxWidth = 600;
constexpr int kSidebarWidth = 280;
constexpr int kGridCellTargetWidth = 200;
constexpr int kGridMinColumns = 2;
constexpr int kGridMaxColumns = 6;

bool isWideLayout(int windowWidth);

// The available width divided by 200, rounded down, clamped to 2..6.
int gridColumnCount(double availableWidth);

// The plays the grid shows, in the order of `plays`: those of the folder when one is shown (a
// folder that no longer exists holds nothing), then those whose name contains the search text
// (case-insensitive), then those carrying at least one tag of the filter (an empty filter keeps
// all).
QList<Play> filterPlays(const QList<Play>& plays, const QList<PlayGroup>& groups,
                        const std::optional<QString>& selectedGroupId, const QString& searchQuery,
                        const QStringList& selectedTags);

// filterPlays() of the items of one type of a whole list (every item of a mode), copying only the
// plays it keeps: a search of a big book copies what it finds, not the book.
QList<Play> filterItems(const QList<Play>& items, PlayType type, const QList<PlayGroup>& groups,
                        const std::optional<QString>& selectedGroupId, const QString& searchQuery,
                        const QStringList& selectedTags);

// "1 item", "0 items", "7 items".
QString itemCountText(qsizetype count);
// "2 selected".
QString selectedCountText(qsizetype count);
// "No plays yet" at All Plays, "No plays in this folder" in a folder.
QString emptyStateText(bool folderShown);

// "Delete tag?" for one, "Delete 2 tags?" for more.
QString deleteTagsTitle(qsizetype count);
// "Delete (2)".
QString deleteTagsButtonText(qsizetype count);
// "Are you sure you want to delete "Slant"?"
QString deletePlayMessage(const QString& playName);
// "Are you sure you want to delete 2 play(s)?"
QString deletePlaysMessage(qsizetype count);
// "1 play duplicated", "3 plays duplicated".
QString playsDuplicatedMessage(qsizetype count);
// "Delete "Red Zone"? Plays inside will not be deleted."
QString deleteFolderMessage(const QString& folderName);
// "Are you sure you want to delete 3 folder(s)? The plays inside will not be deleted."
QString deleteFoldersMessage(qsizetype count);
// Said when a folder's Add Plays finds every play in it already.
QString allPlaysInFolderMessage();
// The plays the folder does not list, in their order: what its Add Plays offers.
QList<Play> playsOutsideFolder(const QList<Play>& plays, const PlayGroup& group);

// The letter of the account button: the first character, upper-cased, of the display name, else of
// the e-mail address, else "G".
QString accountInitial(const std::optional<QString>& displayName, const std::optional<QString>& email);
// Whether the photo address is shown: not empty and an address with a scheme.
bool isShowablePhotoUrl(const std::optional<QString>& photoUrl);

// Adds `value` at the end when it is absent, else removes it; the list keeps the order of adding.
void toggleMember(QStringList& list, const QString& value);

} // namespace playbook_library
