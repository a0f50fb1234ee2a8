#pragma once

#include <app/models/app_mode.h>

#include <QString>

// What sets the flag and the tackle playbook screens apart. Both are one screen shape (header,
// search, tag row, grid, sidebar, drawer, folders, edit mode); this value holds every text and
// behaviour that differs, so the screen asks it instead of asking which mode it shows.
struct PlaybookFlavor {
    AppMode mode = AppMode::flag;
    // The mode the header's mode switch goes to, its tooltip and the notice it shows.
    AppMode otherMode = AppMode::tackle;
    QString modeSwitchTooltip;
    QString modeSwitchNotice;
    // The header's add button: its tooltip, and whether it opens the Create New sheet (else it
    // makes a new play at once).
    QString addTooltip;
    bool addOpensCreateSheet = true;
    QString searchHint;
    // The empty state's button; the empty texts come from emptyStateText.
    QString emptyButtonText;
    // The first entry of a play's context menu and of its options sheet.
    QString contextEditText;
    QString optionsEditText;
    // The options sheet's "Film clips" entry.
    bool offersFilmClips = true;
    // Opening a play gives the designer the folder shown (else no folder).
    bool designerGetsShownFolder = true;
    // "Help" starts the designer's tutorial (else a coming-soon notice); the screen starts the
    // tutorial when it opens for the first time.
    bool hasTutorial = true;
    // Deleting one play or the checked plays asks first; deleting the checked folders asks first.
    bool confirmsPlayDeletion = true;
    bool confirmsCheckedFolderDeletion = true;
    // Duplicating waits for each copy and tells how many were made (else it only starts them).
    bool announcesDuplicates = true;
    // Bulk actions on plays and on checked folders leave edit mode (else it stays on).
    bool bulkActionsLeaveEditMode = false;
    // The sidebar and the drawer offer "Game Mode".
    bool hasGameMode = true;
    // The sidebar separates "Formations", "Defenses", "Call Sheets" and "Film Room" by dividers.
    bool dividesSidebarEntries = false;
    // A folder of the sidebar starts its drag only after the hold (else at the first move).
    bool folderDragNeedsHold = true;
    // The mode text given to the call sheets and the film room.
    QString sportText;

    static PlaybookFlavor flag();
    static PlaybookFlavor tackle();
    static PlaybookFlavor forMode(AppMode mode);

    // "No plays yet" / "No plays in this folder" in the flag playbook; "No tackle plays yet" in
    // every case in the tackle one.
    QString emptyStateText(bool folderShown) const;
};
