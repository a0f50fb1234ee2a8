/*
 * Checks the ready-made flag and tackle line-ups that the builder functions return. One test runs
 * four builders through a table and compares two builds from the same identifier source: the
 * players must match in all that is encoded except their identifiers. The other tests pin labels,
 * colours, positions and role flags at given indexes, so the order of players in a line-up is part
 * of what is checked.
 */
#include <app/models/flag_line_ups.h>
#include <app/models/json_codec.h>
#include <app/models/tackle_defense_formation.h>
#include <app/models/tackle_formation.h>

#include <platform/uuid_source.h>

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct LineUp {
    const char* name;
    // The source is passed in so that a test can draw the identifiers of several builds from one
    // sequence.
    std::function<QList<Player>(platform::UuidSource&)> build;
    qsizetype size;
};

const LineUp kLineUps[] = {
    {"flag play", [](platform::UuidSource& u) { return buildFlagPlayFormation(u); }, 5},
    {"flag defenders", [](platform::UuidSource& u) { return buildFlagDefenders(u); }, 5},
    {"tackle shotgun", [](platform::UuidSource& u) { return buildTackleShotgunFormation(u); }, 11},
    {"tackle 4-3", [](platform::UuidSource& u) { return build43Defense(u); }, 11},
};

// Takes the list by value, so blanking the identifiers leaves the caller's players alone.
// Comparing the encoded JSON then covers what the codec writes without naming the fields here.
QByteArray withoutIds(QList<Player> players)
{
    for (Player& player : players) {
        player.id = ElementId();
    }
    return encodeJsonList(players);
}

TEST(BuiltInLineUps, EveryCallGivesNewPlayersWithFreshIdentifiers)
{
    for (const LineUp& lineUp : kLineUps) {
        platform::SequentialUuidSource uuids;
        QList<Player> first = lineUp.build(uuids);
        const QList<Player> second = lineUp.build(uuids);
        ASSERT_EQ(first.size(), lineUp.size) << lineUp.name;
        QSet<QString> ids;
        for (const Player& player : first + second) {
            ids.insert(player.id);
        }
        // A set drops duplicates, so the full count is reached only if no identifier repeats
        // within a build or between the two: a line-up of 5 must give 10.
        EXPECT_EQ(ids.size(), 2 * lineUp.size) << lineUp.name;
        EXPECT_EQ(withoutIds(first), withoutIds(second)) << lineUp.name;

        // A change to a player already handed out must not show in a later build, as it would if
        // the builder gave out shared players.
        first[0].position = QPointF(0.99, 0.99);
        EXPECT_NE(lineUp.build(uuids).at(0).position, first.at(0).position) << lineUp.name;
        for (const Player& player : second) {
            EXPECT_EQ(player.shade, PlayerShade::none) << lineUp.name;
        }
    }
}

TEST(BuiltInLineUps, FlagLineUps)
{
    const QList<Player> offense = buildFlagPlayFormation();
    EXPECT_EQ(offense.at(0).label, u"C"_s);
    EXPECT_EQ(offense.at(0).playerPosition, PlayerPosition::center);
    EXPECT_EQ(offense.at(1).label, u"QB"_s);
    EXPECT_EQ(offense.at(1).color.rgba(), 0xFF000000u);
    EXPECT_EQ(offense.at(4).position, QPointF(0.35, 0.6));
    EXPECT_TRUE(offense.at(4).label.isEmpty());

    const QList<Player> defense = buildFlagDefenders();
    for (const Player& player : defense) {
        EXPECT_FALSE(player.isOffense);
        // Flag defenders are marked by their playerPosition and leave isDefender false, while the
        // 4-3 players further down have it true. Code that looks only at isDefender would miss the
        // flag ones.
        EXPECT_FALSE(player.isDefender);
        EXPECT_EQ(player.color.rgba(), 0xFFE53935u);
        EXPECT_EQ(player.playerPosition, PlayerPosition::defender);
    }
    EXPECT_EQ(defense.at(2).label, u"MLB"_s);
    EXPECT_EQ(defense.at(4).position, QPointF(0.9, 0.52));
}

TEST(BuiltInLineUps, TackleLineUps)
{
    const QList<Player> shotgun = buildTackleShotgunFormation();
    int squares = 0;
    // The checks inside the loop would also pass if no player matched, so both counters are
    // compared afterwards. Linemen and center are counted together to make five.
    int whiteLinemen = 0;
    for (const Player& player : shotgun) {
        EXPECT_TRUE(player.isOffense);
        if (player.shape == PlayerShape::square) {
            ++squares;
            EXPECT_EQ(player.label, u"C"_s);
        }
        if (player.playerPosition == PlayerPosition::offensiveLine || player.playerPosition == PlayerPosition::center) {
            EXPECT_EQ(player.color.rgba(), 0xFFFFFFFFu) << player.label.toStdString();
            ++whiteLinemen;
        }
    }
    EXPECT_EQ(squares, 1);
    EXPECT_EQ(whiteLinemen, 5);
    EXPECT_EQ(shotgun.at(10).label, u"RB"_s);
    EXPECT_EQ(shotgun.at(10).playerPosition, PlayerPosition::runningBack);

    for (const Player& player : build43Defense()) {
        EXPECT_FALSE(player.isOffense);
        EXPECT_TRUE(player.isDefender);
        EXPECT_EQ(player.shape, PlayerShape::diamond);
        EXPECT_EQ(player.color.rgba(), 0xFF555555u);
    }
}

} // namespace
