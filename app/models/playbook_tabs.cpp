/*
 * Supplies the texts, column count and star and deletion decisions for the formations and defenses
 * tabs. Each function works from its arguments alone, and those that depend on the tab branch on
 * its kind.
 */
#include "playbook_tabs.h"

using namespace Qt::StringLiterals;

namespace playbook_tabs {

TabTexts textsFor(PlaybookTabKind kind)
{
    if (kind == PlaybookTabKind::formations) {
        // The values fill TabTexts by position, so their order must follow the order of its
        // fields.
        return {u"Formations"_s,        u"New Formation"_s,
                u"No formations yet"_s, u"Tap + to create your first formation"_s,
                u"grid_view"_s,         u"Delete Formation"_s};
    }
    return {u"Defenses"_s,        u"New Defense"_s, u"No defenses yet"_s, u"Tap + to create your first defense"_s,
            u"shield"_s,          u"Delete Defense"_s};
}

int columnCount(int windowWidth)
{
    // A width of 600 gives two columns, 601 gives four.
    return windowWidth > kNarrowWindowMaxWidth ? kWideColumns : kNarrowColumns;
}

QString cardName(const QString& playName)
{
    return playName.isEmpty() ? u"Untitled"_s : playName;
}

QString deleteMessage(PlaybookTabKind kind, const QString& playName)
{
    const QString tail = kind == PlaybookTabKind::formations ? u"? This cannot be undone."_s
                                                              : u"? It will be moved to Recently Deleted."_s;
    return u"Delete \""_s + playName + u"\""_s + tail;
}

StarAction starAction(const std::optional<QString>& defaultFormationId, const QString& playId)
{
    // An unset optional equals no identifier, not even an empty one, so without a default the star
    // always sets one.
    return defaultFormationId == playId ? StarAction::clearDefault : StarAction::setDefault;
}

bool deletionClearsDefault(PlaybookTabKind kind, const std::optional<QString>& defaultFormationId,
                           const QString& playId)
{
    // The kind is part of the test, so a defense never clears the default, even if its identifier
    // were equal.
    return kind == PlaybookTabKind::formations && defaultFormationId == playId;
}

} // namespace playbook_tabs
