#pragma once

#include <QString>

#include <optional>

// Which of the playbook's two item tabs: the formations (starting line-ups, one of which may be
// the default that new plays start from) or the defenses (defender sets stamped onto plays).
enum class PlaybookTabKind { formations, defenses };

// The decisions of the formations and defenses tabs that need no window: their texts, how many
// columns their grid has, what a card is called, and what the star and "Delete" do.
namespace playbook_tabs {

// Windows wider than this get four columns; this width and below, two.
constexpr int kNarrowWindowMaxWidth = 600;
constexpr int kNarrowColumns = 2;
constexpr int kWideColumns = 4;
// Between cells and around the grid.
constexpr int kGridGap = 16;
// A cell is this many times as wide as it is high.
constexpr double kCellAspect = 1.1;

// The fixed texts and the icon of one tab.
struct TabTexts {
    QString title;        // "Formations" / "Defenses"
    QString addTooltip;   // "New Formation" / "New Defense"
    QString emptyTitle;   // "No formations yet"
    QString emptyHint;    // "Tap + to create your first formation"
    QString iconName;     // the empty state's icon: a grid, a shield
    QString deleteTitle;  // "Delete Formation" / "Delete Defense"
};
TabTexts textsFor(PlaybookTabKind kind);

int columnCount(int windowWidth);

// A card's name: the play's name, or "Untitled" when it is empty.
QString cardName(const QString& playName);

// The deletion dialog's content: "Delete "<name>"? This cannot be undone." for a formation,
// "Delete "<name>"? It will be moved to Recently Deleted." for a defense (the name as stored,
// empty included).
QString deleteMessage(PlaybookTabKind kind, const QString& playName);

// What the star of a formation's card does.
enum class StarAction { setDefault, clearDefault };
StarAction starAction(const std::optional<QString>& defaultFormationId, const QString& playId);

// Whether deleting this item must first clear its mode's default formation: only the default
// formation itself does.
bool deletionClearsDefault(PlaybookTabKind kind, const std::optional<QString>& defaultFormationId,
                           const QString& playId);

} // namespace playbook_tabs
