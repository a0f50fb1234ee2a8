/*
 * Answers the designer screen's questions as functions of their arguments alone, with no state
 * between calls. Optional plays stand for "nothing open" and have their own text or answer.
 * Lookups by identifier take the first match and treat an unknown identifier as an ordinary case,
 * not as an error.
 */
#include "designer_rules.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

DesignerRules::Layout DesignerRules::layoutFor(QSize windowSize)
{
    // Tested before the proportions, so a window 1000 wide and 2000 high is wide even though it is
    // taller than it is wide.
    if (windowSize.width() > 900) {
        return Layout::wide;
    }
    // A square window is not wider than it is tall and so gets portrait.
    return windowSize.width() > windowSize.height() ? Layout::landscape : Layout::portrait;
}

QString DesignerRules::formationLabel(const std::optional<Play>& play, const QList<Play>& formations)
{
    QString name = u"Blank"_s;
    // `name` keeps "Blank" unless all three conditions hold: a play, a formation identifier and a
    // formation that matches it.
    if (play && play->formationId) {
        const auto found = std::find_if(formations.cbegin(), formations.cend(),
                                        [&](const Play& formation) { return formation.id == *play->formationId; });
        if (found != formations.cend()) {
            name = formationEntryName(*found);
        }
    }
    return QString::fromLatin1(kFormationPrefix) + name;
}

QString DesignerRules::formationEntryName(const Play& formation)
{
    return formation.name.isEmpty() ? u"Untitled"_s : formation.name;
}

QString DesignerRules::defenseEntryName(const Play& defense)
{
    return defense.name.isEmpty() ? u"Untitled Defense"_s : defense.name;
}

bool DesignerRules::hasDefenders(const std::optional<Play>& play)
{
    return play && std::any_of(play->players.cbegin(), play->players.cend(),
                               [](const Player& player) { return player.isDefender; });
}

QList<Play> DesignerRules::playListFor(const QList<Play>& plays, const QList<PlayGroup>& groups,
                                       const std::optional<QString>& groupId)
{
    // Only a missing identifier means "no folder"; an empty string is still looked up like any
    // other.
    if (!groupId) {
        return plays;
    }
    const auto group = std::find_if(groups.cbegin(), groups.cend(), [&](const PlayGroup& g) { return g.id == *groupId; });
    if (group == groups.cend()) {
        return {};
    }
    // A set makes the test for each play cheap. It also means that an identifier listed twice in
    // the folder does not list its play twice, and one without a play adds nothing.
    const QSet<QString> members(group->playIds.cbegin(), group->playIds.cend());
    QList<Play> listed;
    for (const Play& play : plays) {
        if (members.contains(play.id)) {
            listed.append(play);
        }
    }
    return listed;
}

std::optional<Play> DesignerRules::successorAfterDeleting(const QList<Play>& list, const QString& deletedId)
{
    // The list must still contain the deleted play, since its place decides the neighbour. Call
    // this before removing it, or with a list taken earlier.
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Play& play) { return play.id == deletedId; });
    if (found == list.cend()) {
        return std::nullopt;
    }
    const qsizetype index = found - list.cbegin();
    // In the list A, B, C, deleting B gives C, while deleting C has no next play and falls through
    // to B.
    if (index + 1 < list.size()) {
        return list.at(index + 1);
    }
    if (index > 0) {
        return list.at(index - 1);
    }
    return std::nullopt;
}

QString DesignerRules::avatarInitial(const std::optional<QString>& displayName, const std::optional<QString>& email)
{
    // An empty display name counts as none, so the e-mail gets its turn.
    if (displayName && !displayName->isEmpty()) {
        return displayName->left(1).toUpper();
    }
    if (email && !email->isEmpty()) {
        return email->left(1).toUpper();
    }
    return u"G"_s;
}

QString DesignerRules::barName(const std::optional<Play>& play)
{
    return play && !play->name.isEmpty() ? play->name : QString::fromLatin1(kNamePlaceholder);
}

QString DesignerRules::portraitTitle(const std::optional<Play>& play)
{
    // Unlike barName, an open play with an empty name gives an empty title here, not a substitute
    // text.
    return play ? play->name : u"Play Designer"_s;
}
