/*
 * Works out from a list of players which position notes exist, under which keys and in which
 * order. playerKey is the base: the gathering, the remembering and the moving of notes all name a
 * note through it. Nothing is remembered between calls, so the caller keeps the result of keysById
 * and passes it to carryRenamedNotes after the next change.
 */
#include "play_notes_rules.h"

#include <app/utils/player_color_names.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

const QStringList& PlayNotesRules::tackleOrder()
{
    static const QStringList order{u"QB"_s, u"RB"_s, u"X"_s, u"Y"_s, u"Z"_s, u"H"_s,
                                   u"LT"_s, u"LG"_s, u"C"_s, u"RG"_s, u"RT"_s};
    return order;
}

// Keys need not be unique: two players with the same label, or unlabelled ones whose colours have
// the same name, share one key and so one note.
QString PlayNotesRules::playerKey(const Player& player)
{
    return player.label.isEmpty() ? colorName(player.color) : player.label;
}

QList<Player> PlayNotesRules::offensePlayers(const QList<Player>& players)
{
    QList<Player> result;
    for (const Player& player : players) {
        if (player.isOffense && !player.isDefender) {
            result.append(player);
        }
    }
    return result;
}

QList<Player> PlayNotesRules::sortedOffensePlayers(const QList<Player>& players, AppMode mode)
{
    QList<Player> sorted = offensePlayers(players);
    const auto rank = [mode](const Player& player) -> qsizetype {
        if (mode != AppMode::tackle) {
            return player.label == u"QB"_s ? 0 : 1;
        }
        const qsizetype index = tackleOrder().indexOf(player.label);
        // A label outside the order ranks after all of it. In a tackle play the labels "W", "C",
        // "QB" get ranks 11, 8 and 0 and come out as QB, C, W. The sort is stable, so equal ranks
        // keep the play's order.
        return index >= 0 ? index : tackleOrder().size();
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&rank](const Player& a, const Player& b) { return rank(a) < rank(b); });
    return sorted;
}

int PlayNotesRules::positionLines(const QString& key)
{
    return key == u"QB"_s ? 2 : 1;
}

QMap<QString, QString> PlayNotesRules::positionNotes(const QList<Player>& listed, const std::function<QString(const QString&)>& textOf)
{
    QMap<QString, QString> notes;
    for (const Player& player : listed) {
        const QString key = playerKey(player);
        const QString text = textOf(key);
        // An emptied field leaves no entry, so clearing the text removes the note.
        if (!text.isEmpty()) {
            notes.insert(key, text);
        }
    }
    return notes;
}

QHash<QString, QString> PlayNotesRules::keysById(const QList<Player>& listed)
{
    QHash<QString, QString> keys;
    for (const Player& player : listed) {
        keys.insert(player.id, playerKey(player));
    }
    return keys;
}

std::optional<QMap<QString, QString>> PlayNotesRules::carryRenamedNotes(const QHash<QString, QString>& previousKeys,
                                                                         const QList<Player>& listed,
                                                                         const QMap<QString, QString>& notes)
{
    // Gathered from the whole list before anything moves. When two players swap labels, both old
    // keys are still held, so the notes stay with the labels.
    QSet<QString> heldKeys;
    for (const Player& player : listed) {
        heldKeys.insert(playerKey(player));
    }
    QMap<QString, QString> result = notes;
    bool moved = false;
    for (const Player& player : listed) {
        const auto previous = previousKeys.constFind(player.id);
        if (previous == previousKeys.constEnd()) {
            continue;
        }
        const QString& oldKey = *previous;
        const QString newKey = playerKey(player);
        // Tested against the result so far. If players "X" and "Y" both become "Z", the first
        // listed one with a note brings it along, and the other's stays under its old key.
        if (oldKey == newKey || heldKeys.contains(oldKey) || result.value(oldKey).isEmpty() || !result.value(newKey).isEmpty()) {
            continue;
        }
        result.insert(newKey, result.take(oldKey));
        moved = true;
    }
    if (!moved) {
        return std::nullopt;
    }
    return result;
}
