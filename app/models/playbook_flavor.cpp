/*
 * Builds the values that tell a playbook screen how its mode looks and behaves. Both factories
 * start from the defaults in the struct, which describe the flag screen, and overwrite what
 * differs. forMode() picks the factory, and emptyStateText() later reads the mode stored in the
 * value.
 */
#include "playbook_flavor.h"

using namespace Qt::StringLiterals;

// Sets only the modes and texts. Each behaviour switch keeps its default, so changing a default in
// the struct changes the flag screen, and the tackle screen too where tackle() doesn't set it.
PlaybookFlavor PlaybookFlavor::flag()
{
    PlaybookFlavor flavor;
    flavor.mode = AppMode::flag;
    flavor.otherMode = AppMode::tackle;
    flavor.modeSwitchTooltip = u"Switch to Tackle Mode"_s;
    flavor.modeSwitchNotice = u"Switched to Tackle Mode"_s;
    flavor.addTooltip = u"New Play or Formation"_s;
    flavor.searchHint = u"Search plays..."_s;
    flavor.emptyButtonText = u"Create New"_s;
    flavor.contextEditText = u"Edit"_s;
    flavor.optionsEditText = u"Edit Play"_s;
    flavor.sportText = u"flag"_s;
    return flavor;
}

PlaybookFlavor PlaybookFlavor::tackle()
{
    PlaybookFlavor flavor;
    flavor.mode = AppMode::tackle;
    flavor.otherMode = AppMode::flag;
    flavor.modeSwitchTooltip = u"Switch to Flag Mode"_s;
    flavor.modeSwitchNotice = u"Switched to Flag Mode"_s;
    flavor.addTooltip = u"New Tackle Play"_s;
    flavor.addOpensCreateSheet = false;
    flavor.searchHint = u"Search tackle plays..."_s;
    flavor.emptyButtonText = u"New Tackle Play"_s;
    flavor.contextEditText = u"Edit Tackle Play"_s;
    flavor.optionsEditText = u"Edit Tackle Play"_s;
    flavor.offersFilmClips = false;
    flavor.designerGetsShownFolder = false;
    flavor.hasTutorial = false;
    flavor.confirmsPlayDeletion = false;
    flavor.confirmsCheckedFolderDeletion = false;
    flavor.announcesDuplicates = false;
    flavor.bulkActionsLeaveEditMode = true;
    flavor.hasGameMode = false;
    flavor.dividesSidebarEntries = true;
    flavor.folderDragNeedsHold = false;
    flavor.sportText = u"tackle"_s;
    return flavor;
}

PlaybookFlavor PlaybookFlavor::forMode(AppMode mode)
{
    // A mode other than tackle gets the flag flavor.
    return mode == AppMode::tackle ? tackle() : flag();
}

QString PlaybookFlavor::emptyStateText(bool folderShown) const
{
    // Tested before the folder, so folderShown has no effect in tackle mode.
    if (mode == AppMode::tackle) {
        return u"No tackle plays yet"_s;
    }
    return folderShown ? u"No plays in this folder"_s : u"No plays yet"_s;
}
