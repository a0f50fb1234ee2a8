#pragma once

// Plays drawn by the render gallery test and the render benchmark: the built-in line-ups with
// routes of every line style and end mark, defensive shapes of every type and text labels.

#include <app/models/flag_line_ups.h>
#include <app/models/play.h>
#include <app/models/tackle_defense_formation.h>
#include <app/models/tackle_formation.h>

#include <platform/uuid_source.h>

#include <QList>
#include <QPointF>

namespace sample_plays {

struct RouteSpec {
    // Offsets from the player's position, one per further point.
    QList<QPointF> offsets;
    LineStyle style = LineStyle::solid;
    LineTip tip = LineTip::arrow;
    QRgb color = 0;  // 0: the player's own colour (stock colours where the line-up has play ones)
    std::optional<QList<LineStyle>> segmentStyles = std::nullopt;
    std::optional<QList<std::optional<LineTip>>> segmentTips = std::nullopt;
    std::optional<QList<std::optional<QColor>>> segmentColors = std::nullopt;
};

inline PlayRoute routeFor(const Player& player, const RouteSpec& spec, int index)
{
    PlayRoute route{.id = QStringLiteral("route-%1").arg(index),
                    .playerId = player.id,
                    .points = {player.position},
                    .color = spec.color != 0 ? QColor::fromRgba(spec.color) : player.color,
                    .lineStyle = spec.style,
                    .lineTip = spec.tip,
                    .strokeWidth = 4.0,
                    .segmentStyles = spec.segmentStyles,
                    .segmentTips = spec.segmentTips,
                    .segmentColors = spec.segmentColors};
    QPointF at = player.position;
    for (const QPointF& offset : spec.offsets) {
        at += offset;
        route.points.append(at);
    }
    return route;
}

inline QList<DefenseShape> shapesOfEveryType(double y)
{
    const QRgb red = 0xFFF44336;
    return {
        DefenseShape{.id = QStringLiteral("s1"), .position = {0.12, y}, .shapeType = ShapeType::circle, .color = QColor::fromRgba(red), .size = 36, .label = QStringLiteral("C")},
        DefenseShape{.id = QStringLiteral("s2"), .position = {0.3, y}, .shapeType = ShapeType::triangle, .color = QColor::fromRgba(0xFF9C27B0), .size = 36, .label = QString()},
        DefenseShape{.id = QStringLiteral("s3"), .position = {0.7, y}, .shapeType = ShapeType::square, .color = QColor::fromRgba(0xFF4CAF50), .size = 36, .label = QStringLiteral("B")},
        DefenseShape{.id = QStringLiteral("s4"), .position = {0.88, y}, .shapeType = ShapeType::x, .color = QColor::fromRgba(0xFF000000), .size = 36, .label = QString()},
        DefenseShape{.id = QStringLiteral("s5"), .position = {0.5, y + 0.02}, .shapeType = ShapeType::zone, .color = QColor::fromRgba(0xFF2196F3), .size = 40,
                     .label = QStringLiteral("HOOK"), .zoneWidth = 150.0, .zoneHeight = 70.0},
    };
}

inline TextLabel textLabel(const QString& id, const QString& text, QPointF position, QRgb color, double fontSize = 16.0)
{
    return TextLabel{.id = id, .text = text, .position = position, .color = QColor::fromRgba(color), .fontSize = fontSize};
}

// The flag line-up (C, QB, three receivers) against the flag defenders, with routes of every style
// and end mark, per-segment styles, tips and colours, shapes of every type and two labels.
inline Play flagPlay()
{
    platform::SequentialUuidSource uuids;
    Play play(QStringLiteral("flag-sample"), LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    play.players = buildFlagPlayFormation(uuids) + buildFlagDefenders(uuids);
    const QList<RouteSpec> specs = {
        // C: a short block.
        {{{0, -0.07}}, LineStyle::solid, LineTip::block},
        // QB: a dashed rollout with no end mark.
        {{{0.1, 0.03}, {0.06, -0.05}}, LineStyle::dashed, LineTip::none},
        // Left receiver: a solid post with an arrow.
        {{{0, -0.22}, {0.12, -0.16}}, LineStyle::solid, LineTip::arrow, 0xFF2196F3},
        // Right receiver: squiggly motion, then a solid red in-cut ending in an arrow.
        {{{0, -0.15}, {-0.16, -0.08}}, LineStyle::squiggly, LineTip::arrow, 0xFF2196F3,
         QList<LineStyle>{LineStyle::squiggly, LineStyle::solid}, std::nullopt,
         QList<std::optional<QColor>>{std::nullopt, QColor::fromRgba(0xFFF44336)}},
        // Slot: dashed wheel with a block on the first corner and an arrow at the end.
        {{{-0.04, -0.12}, {0.0, -0.16}}, LineStyle::dashed, LineTip::arrow, 0xFF4CAF50, std::nullopt,
         QList<std::optional<LineTip>>{LineTip::block, LineTip::arrow}},
    };
    for (qsizetype i = 0; i < specs.size(); ++i) {
        play.routes.append(routeFor(play.players[i], specs[i], static_cast<int>(i)));
    }
    // Two defenders drop into coverage: a squiggly one and a dashed one ending in a block.
    play.routes.append(routeFor(play.players[7], {{{0, -0.1}}, LineStyle::squiggly, LineTip::none, 0xFFF44336}, 10));
    play.routes.append(routeFor(play.players[8], {{{0.05, -0.12}}, LineStyle::dashed, LineTip::block, 0xFFF44336}, 11));
    play.defenseShapes = shapesOfEveryType(0.1);
    play.textLabels = {textLabel(QStringLiteral("t1"), QStringLiteral("TAKE SAFETY"), {0.62, 0.78}, 0xFF000000),
                       textLabel(QStringLiteral("t2"), QStringLiteral("PA"), {0.05, 0.8}, 0xFF2196F3, 20)};
    return play;
}

// The tackle shotgun against the 4-3: 22 players, 30 routes (blocks, releases, drops and option
// branches in every style and end mark), shapes of every type and two labels.
inline Play tacklePlay(FieldLevel level = FieldLevel::highSchool, bool endZone = false)
{
    platform::SequentialUuidSource uuids;
    Play play(QStringLiteral("tackle-sample"), LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    play.isTackle = true;
    play.fieldLevel = level;
    play.endZoneEnabled = endZone;
    play.players = buildTackleShotgunFormation(uuids) + build43Defense(uuids);
    play.players[2].shade = PlayerShade::left;
    play.players[3].shade = PlayerShade::right;
    int index = 0;
    const auto add = [&](int player, RouteSpec spec) { play.routes.append(routeFor(play.players[player], spec, index++)); };
    // Offense: X, LT, LG, C, RG, RT, TE, Y, H, QB, RB.
    add(0, {{{0, -0.25}, {0.1, -0.08}}, LineStyle::solid, LineTip::arrow});
    for (int lineman = 1; lineman <= 5; ++lineman) {
        add(lineman, {{{0.01 * (lineman - 3), -0.06}}, LineStyle::solid, LineTip::block, 0xFF000000});
    }
    add(6, {{{0.02, -0.12}, {0.1, -0.1}}, LineStyle::dashed, LineTip::arrow});
    add(7, {{{0, -0.18}, {-0.1, -0.1}}, LineStyle::solid, LineTip::arrow});
    add(8, {{{-0.12, 0}, {0, -0.2}}, LineStyle::squiggly, LineTip::arrow, 0, QList<LineStyle>{LineStyle::squiggly, LineStyle::solid}});
    add(9, {{{-0.06, 0.04}}, LineStyle::dashed, LineTip::none, 0xFF000000});
    add(10, {{{0.14, -0.03}, {0.04, -0.1}}, LineStyle::squiggly, LineTip::block});
    // Option branches of the receivers.
    add(0, {{{0, -0.12}, {-0.08, -0.06}}, LineStyle::dashed, LineTip::arrow, 0xFFFF9800});
    add(7, {{{0, -0.1}, {0.1, -0.05}}, LineStyle::dashed, LineTip::arrow, 0xFFFF9800});
    add(6, {{{0.08, -0.04}}, LineStyle::dashed, LineTip::arrow, 0xFFFF9800});
    add(8, {{{0.06, -0.12}}, LineStyle::dashed, LineTip::arrow, 0xFFFF9800});
    add(10, {{{-0.1, -0.02}, {-0.06, -0.08}}, LineStyle::dashed, LineTip::arrow, 0xFFFF9800});
    add(0, {{{0, -0.2}, {0.02, 0.04}}, LineStyle::solid, LineTip::arrow, 0xFFFF9800});
    // Defense: E, N, T, J rush; W, M, S, BC, FC, SS, FS drop.
    for (int rusher = 11; rusher <= 14; ++rusher) {
        add(rusher, {{{0, 0.06}}, LineStyle::solid, LineTip::arrow, 0xFFF44336});
    }
    for (int dropper = 15; dropper <= 21; ++dropper) {
        add(dropper, {{{0.03 * (dropper % 3 - 1), -0.08}}, dropper % 2 == 0 ? LineStyle::dashed : LineStyle::squiggly, LineTip::block,
                      0xFFF44336});
    }
    // Late motion and a blitz path.
    add(9, {{{0.05, 0.02}, {0.05, -0.03}}, LineStyle::solid, LineTip::none, 0xFF9C27B0,
            std::nullopt, std::nullopt, QList<std::optional<QColor>>{QColor::fromRgba(0xFF4CAF50), std::nullopt}});
    add(16, {{{0.02, 0.1}, {0.06, 0.06}}, LineStyle::solid, LineTip::arrow, 0xFFF44336});
    play.defenseShapes = shapesOfEveryType(0.12);
    play.textLabels = {textLabel(QStringLiteral("t1"), QStringLiteral("COVER 3"), {0.04, 0.9}, 0xFF000000),
                       textLabel(QStringLiteral("t2"), QStringLiteral("RPO"), {0.75, 0.86}, 0xFFF44336, 18)};
    return play;
}

} // namespace sample_plays
