#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The designer screen's decisions, apart from its widgets: which layout a window size gets, what
// the formation menu and the sheets call their entries, which plays the wide layout's list shows
// and which play takes the place of a deleted one.
class DesignerRules {
public:
    enum class Layout { portrait, landscape, wide };

    // Wider than 900: wide; else wider than tall: landscape; else portrait (900 wide is not wide).
    static Layout layoutFor(QSize windowSize);

    static constexpr auto kFormationPrefix = "Starting from: ";
    // "Starting from: " and the name of the first formation whose identifier is the play's
    // `formationId` ("Untitled" for an empty name); "Blank" when none matches, the play has no
    // formation or no play is open.
    static QString formationLabel(const std::optional<Play>& play, const QList<Play>& formations);
    // A formation's entry in the menu: its name, "Untitled" when empty.
    static QString formationEntryName(const Play& formation);
    // A defense's row in the stamp sheet: its name, "Untitled Defense" when empty.
    static QString defenseEntryName(const Play& defense);
    // Whether any player of the play is a defender.
    static bool hasDefenders(const std::optional<Play>& play);

    // The plays of the wide layout's list: all of `plays` without a folder; with one, those listed
    // in the `playIds` of the flag folder of that identifier (none when it does not exist), in the
    // order of `plays`.
    static QList<Play> playListFor(const QList<Play>& plays, const QList<PlayGroup>& groups,
                                   const std::optional<QString>& groupId);
    // The play to open after the play at `index` of `list` is deleted: the next one, else the one
    // before; none when it was the only one (or the index is out of range).
    static std::optional<Play> successorAfterDeleting(const QList<Play>& list, const QString& deletedId);

    // The letter of the account avatar: the first character, upper-cased, of the display name,
    // else of the e-mail; "G" with neither.
    static QString avatarInitial(const std::optional<QString>& displayName, const std::optional<QString>& email);

    // How the landscape and wide bars show a name: the name, or the muted placeholder when it is
    // empty or no play is open.
    static constexpr auto kNamePlaceholder = "NAME HERE (OPTIONAL)";
    static QString barName(const std::optional<Play>& play);
    // The portrait title: the name as stored, "Play Designer" with no play open.
    static QString portraitTitle(const std::optional<Play>& play);
};
