/*
 * Builds the eleven players of an offense from a fixed table and returns them in table order. A
 * row holds what differs between players (label, position, colour, role and shape), while the loop
 * adds what they share and a new identifier for each.
 */
#include "tackle_formation.h"

using namespace Qt::StringLiterals;

QList<Player> buildTackleShotgunFormation(platform::UuidSource& uuids)
{
    struct Entry {
        QString label;
        QPointF position;
        QRgb color;
        PlayerPosition role;
        PlayerShape shape;
    };
    // Colours are written alpha first, so the leading FF makes them opaque.
    constexpr QRgb kLineman = 0xFFFFFFFF;
    // Six players stand on y 0.55 at steps of 0.04, from LT at 0.4 to TE at 0.6. QB has the same x
    // as C, 0.48, and stands 0.11 further down at y 0.66.
    const Entry entries[] = {
        {u"X"_s, {0.1, 0.55}, 0xFFD11016, PlayerPosition::receiver, PlayerShape::oval},
        {u"LT"_s, {0.4, 0.55}, kLineman, PlayerPosition::offensiveLine, PlayerShape::oval},
        {u"LG"_s, {0.44, 0.55}, kLineman, PlayerPosition::offensiveLine, PlayerShape::oval},
        {u"C"_s, {0.48, 0.55}, kLineman, PlayerPosition::center, PlayerShape::square},
        {u"RG"_s, {0.52, 0.55}, kLineman, PlayerPosition::offensiveLine, PlayerShape::oval},
        {u"RT"_s, {0.56, 0.55}, kLineman, PlayerPosition::offensiveLine, PlayerShape::oval},
        {u"TE"_s, {0.6, 0.55}, 0xFF10D162, PlayerPosition::receiver, PlayerShape::oval},
        {u"Y"_s, {0.26, 0.6}, 0xFF1078D2, PlayerPosition::receiver, PlayerShape::oval},
        {u"H"_s, {0.88, 0.6}, 0xFFFFEB3B, PlayerPosition::receiver, PlayerShape::oval},
        {u"QB"_s, {0.48, 0.66}, 0xFF000000, PlayerPosition::quarterback, PlayerShape::oval},
        {u"RB"_s, {0.54, 0.68}, 0xFF9910D2, PlayerPosition::runningBack, PlayerShape::oval},
    };
    QList<Player> players;
    for (const Entry& entry : entries) {
        // The members are named in their order of declaration, as designated initializers require.
        // QColor::fromRgba keeps the alpha byte of the table's colour.
        players.append(Player{.id = uuids.newUuid(),
                              .position = entry.position,
                              .color = QColor::fromRgba(entry.color),
                              .label = entry.label,
                              .playerPosition = entry.role,
                              .isOffense = true,
                              .isDefender = false,
                              .shape = entry.shape,
                              .shade = PlayerShade::none});
    }
    return players;
}
