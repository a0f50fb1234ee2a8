#pragma once

#include <app/models/app_mode.h>
#include <app/models/player.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the notes drawer keys and orders the position notes of a play.
//
// A player's key is its label, or the English name of its colour when it has none ("Blue" for
// 0xFF2196F3). The position rows list the offensive players (isOffense and not isDefender) in a
// stable order: in a flag play those labelled "QB" first, the others after them in the play's
// order; in a tackle play by the place of the label in QB, RB, X, Y, Z, H, LT, LG, C, RG, RT, other
// labels after all of these in the play's order. Labels are compared exactly ("qb" is not "QB").
// A note is kept under a key only while a listed player has that key and its text is not empty.
struct PlayNotesRules {
    static const QStringList& tackleOrder();

    static QString playerKey(const Player& player);
    static QList<Player> offensePlayers(const QList<Player>& players);
    static QList<Player> sortedOffensePlayers(const QList<Player>& players, AppMode mode);
    // Lines of a position field: 2 for "QB", else 1.
    static int positionLines(const QString& key);

    // The position notes the fields hold: for each listed player in order, its key mapped to the
    // text of its field when that text is not empty.
    static QMap<QString, QString> positionNotes(const QList<Player>& listed, const std::function<QString(const QString&)>& textOf);

    // The listed players' keys by player identifier.
    static QHash<QString, QString> keysById(const QList<Player>& listed);

    // A relabelled or recoloured player takes its note along: a listed player whose key changed
    // since `previousKeys` (same identifier) gets the note of its old key when its new key has no
    // note yet and no listed player holds the old key any more; the old key's note is dropped.
    // Answers the new position notes, or nothing when no note moves.
    static std::optional<QMap<QString, QString>> carryRenamedNotes(const QHash<QString, QString>& previousKeys,
                                                                    const QList<Player>& listed,
                                                                    const QMap<QString, QString>& notes);
};
