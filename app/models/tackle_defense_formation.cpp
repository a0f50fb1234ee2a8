/*
 * Builds eleven defenders from a fixed table of labels and positions. The look, role and flags are
 * the same for all of them, and the identifiers come from the source passed in, one for each
 * player.
 */
#include "tackle_defense_formation.h"

using namespace Qt::StringLiterals;

QList<Player> build43Defense(platform::UuidSource& uuids)
{
    struct Entry {
        QString label;
        QPointF position;
    };
    // The returned list keeps this order: four players at y 0.45, three around 0.35, then the two
    // at 0.28 and the two at 0.2.
    const Entry entries[] = {
        {u"E"_s, {0.18, 0.45}}, {u"N"_s, {0.42, 0.45}}, {u"T"_s, {0.54, 0.45}}, {u"J"_s, {0.78, 0.45}},
        {u"W"_s, {0.34, 0.36}}, {u"M"_s, {0.48, 0.34}}, {u"S"_s, {0.62, 0.36}}, {u"BC"_s, {0.08, 0.28}},
        {u"FC"_s, {0.88, 0.28}}, {u"SS"_s, {0.36, 0.2}}, {u"FS"_s, {0.6, 0.2}},
    };
    QList<Player> players;
    for (const Entry& entry : entries) {
        players.append(Player{.id = uuids.newUuid(),
                              .position = entry.position,
                              .color = QColor::fromRgba(0xFF555555),
                              .label = entry.label,
                              .playerPosition = PlayerPosition::defender,
                              .isOffense = false,
                              .isDefender = true,
                              .shape = PlayerShape::diamond,
                              .shade = PlayerShade::none});
    }
    return players;
}
