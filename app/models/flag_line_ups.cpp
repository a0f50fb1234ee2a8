/*
 * Builds two fixed line-ups, each from a local table that is turned row by row into players. The
 * tables hold what differs between players, and the loops fill in what a whole line-up shares.
 * Nothing is cached, so a caller may change the returned list freely.
 */
#include "flag_line_ups.h"

using namespace Qt::StringLiterals;

QList<Player> buildFlagPlayFormation(platform::UuidSource& uuids)
{
    // Colour and role are part of a row here because they vary within the offense; the defenders'
    // table needs only label and position.
    struct Entry {
        QString label;
        QPointF position;
        QRgb color;
        PlayerPosition role;
    };
    // Colours are written as 0xAARRGGBB. The center and the receivers share y 0.6, and the
    // quarterback stands at 0.7.
    const Entry entries[] = {
        {u"C"_s, {0.5, 0.6}, 0xFF1078D2, PlayerPosition::center},
        {u"QB"_s, {0.5, 0.7}, 0xFF000000, PlayerPosition::quarterback},
        {QString(), {0.2, 0.6}, 0xFF1078D2, PlayerPosition::receiver},
        {QString(), {0.8, 0.6}, 0xFF1078D2, PlayerPosition::receiver},
        {QString(), {0.35, 0.6}, 0xFF1078D2, PlayerPosition::receiver},
    };
    QList<Player> players;
    for (const Entry& entry : entries) {
        // One identifier is drawn per row in table order, so reordering the rows changes which
        // player gets which identifier from a source with a fixed sequence.
        players.append(Player{.id = uuids.newUuid(),
                              .position = entry.position,
                              .color = QColor::fromRgba(entry.color),
                              .label = entry.label,
                              .playerPosition = entry.role,
                              .isOffense = true,
                              .isDefender = false,
                              .shape = PlayerShape::circle,
                              .shade = PlayerShade::none});
    }
    return players;
}

QList<Player> buildFlagDefenders(platform::UuidSource& uuids)
{
    struct Entry {
        QString label;
        QPointF position;
    };
    // The two "CB" rows mirror each other around x 0.5 and differ only in position and identifier,
    // so a label can't serve as a key. Every y is below 0.6, which keeps the defenders off the
    // offensive line-up's spots.
    const Entry entries[] = {
        {u"FS"_s, {0.3, 0.2}}, {u"SS"_s, {0.7, 0.2}}, {u"MLB"_s, {0.5, 0.42}}, {u"CB"_s, {0.1, 0.52}}, {u"CB"_s, {0.9, 0.52}},
    };
    QList<Player> players;
    for (const Entry& entry : entries) {
        players.append(Player{.id = uuids.newUuid(),
                              .position = entry.position,
                              .color = QColor::fromRgba(0xFFE53935),
                              .label = entry.label,
                              .playerPosition = PlayerPosition::defender,
                              .isOffense = false,
                              .isDefender = false,
                              .shape = PlayerShape::circle,
                              .shade = PlayerShade::none});
    }
    return players;
}
