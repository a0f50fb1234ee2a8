#pragma once

#include <tests/app/providers/play_provider_fixture.h>

#include <QPointF>

#include <cmath>

// The playbook store with a play open in the designer. The sample play has two players (p1, p2),
// a route of each (r1 from p1, r2 from p2), a route drawn without a player (r0), a text label (t1)
// and a defense shape (d1).
class PlayEditingTest : public PlayProviderTest {
protected:
    static Player player(const QString& id, QPointF position, bool isDefender = false)
    {
        return Player{.id = id,
                      .position = position,
                      .color = QColor::fromRgba(0xFF000000),
                      .label = QString(),
                      .playerPosition = PlayerPosition::receiver,
                      .isDefender = isDefender};
    }

    static PlayRoute route(const QString& id, const QString& playerId, QList<QPointF> points)
    {
        return PlayRoute{.id = id, .playerId = playerId, .points = std::move(points), .color = QColor::fromRgba(0xFF111111)};
    }

    static TextLabel label(const QString& id, QPointF position, bool isDefender = false)
    {
        return TextLabel{.id = id, .text = id, .position = position, .color = QColor::fromRgba(0xFF222222), .isDefender = isDefender};
    }

    static DefenseShape shape(const QString& id, QPointF position, bool isDefender = false)
    {
        return DefenseShape{.id = id, .position = position, .color = QColor::fromRgba(0xFF333333), .isDefender = isDefender};
    }

    Play samplePlay(const QString& id = QStringLiteral("play")) const
    {
        Play play(id, now());
        play.name = QStringLiteral("Sample");
        play.players = {player(QStringLiteral("p1"), {0.2, 0.6}), player(QStringLiteral("p2"), {0.7, 0.6})};
        play.routes = {route(QStringLiteral("r1"), QStringLiteral("p1"), {{0.2, 0.6}, {0.2, 0.4}, {0.3, 0.3}}),
                       route(QStringLiteral("r2"), QStringLiteral("p2"), {{0.7, 0.6}, {0.7, 0.3}}),
                       route(QStringLiteral("r0"), QString(), {{0.5, 0.5}, {0.5, 0.2}})};
        play.textLabels = {label(QStringLiteral("t1"), {0.1, 0.1})};
        play.defenseShapes = {shape(QStringLiteral("d1"), {0.5, 0.3})};
        return play;
    }

    // Opens the sample play in the designer (mode play, flag) and forgets the notifications.
    void openSample()
    {
        provider->editor().loadPlay(samplePlay());
        changes->clear();
    }

    const Play& open() const { return provider->currentPlay().value(); }

    static QStringList ids(const auto& items)
    {
        QStringList result;
        for (const auto& item : items) {
            result.append(item.id);
        }
        return result;
    }

    // Every position of the play, in list order: players, route points, labels, shapes.
    static QList<QPointF> positionsOf(const Play& play)
    {
        QList<QPointF> points;
        for (const Player& p : play.players) {
            points.append(p.position);
        }
        for (const PlayRoute& r : play.routes) {
            points.append(r.points);
        }
        for (const TextLabel& l : play.textLabels) {
            points.append(l.position);
        }
        for (const DefenseShape& s : play.defenseShapes) {
            points.append(s.position);
        }
        return points;
    }

    static bool allFinite(const Play& play)
    {
        for (const QPointF& point : positionsOf(play)) {
            if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
                return false;
            }
        }
        return true;
    }
};
