#pragma once

// A playbook store with a play open in the designer, on an in-memory preferences store with a fake
// clock and sequential identifiers, and the elements tests of the canvas build their plays from.

#include <app/providers/play_provider.h>

#include <tests/app/providers/gated_preferences_store.h>
#include <tests/support/doubles/fake_clock.h>

#include <platform/uuid_source.h>

#include <QColor>
#include <QPointF>
#include <QString>

#include <gtest/gtest.h>

namespace canvas_test {

inline Player player(const QString& id, QPointF position, PlayerPosition role = PlayerPosition::receiver)
{
    return Player{.id = id,
                  .position = position,
                  .color = QColor::fromRgba(0xFF2196F3),
                  .label = QString(),
                  .playerPosition = role,
                  .isOffense = true,
                  .isDefender = false,
                  .shape = PlayerShape::circle,
                  .shade = PlayerShade::none};
}

inline PlayRoute route(const QString& id, QList<QPointF> points, const QString& playerId = QString())
{
    return PlayRoute{.id = id, .playerId = playerId, .points = std::move(points), .color = QColor::fromRgba(0xFF000000), .strokeWidth = 4.0};
}

inline TextLabel label(const QString& id, QPointF position, const QString& text = QStringLiteral("PA"))
{
    return TextLabel{.id = id, .text = text, .position = position, .color = QColor::fromRgba(0xFF000000)};
}

inline DefenseShape shape(const QString& id, QPointF position, ShapeType type = ShapeType::circle)
{
    return DefenseShape{.id = id, .position = position, .shapeType = type, .color = QColor::fromRgba(0xFFF44336), .size = 36.0};
}

inline Play play(PlayType type = PlayType::play)
{
    Play play(QStringLiteral("play-1"), LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    play.name = QStringLiteral("Blast");
    play.type = type;
    return play;
}

// The store the canvas tests edit through; its writes can be held (preferences.close()) or made to
// fail (preferences.inner()).
class StoreFixture : public ::testing::Test {
protected:
    void open(const Play& play) { provider.editor().loadPlay(play); }
    void openTackle(const Play& play) { provider.editor().loadTacklePlay(play); }
    const Play& current() const { return *provider.currentPlay(); }

    GatedPreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlayProvider provider{preferences, clock, uuids};
};

} // namespace canvas_test
