// How the notes drawer keys, orders and carries position notes, without a window.

#include <app/widgets/designer/play_notes_rules.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Rules = PlayNotesRules;

namespace {

// The default colour is the one that keys as "Blue", so a player built with an empty label and no
// colour argument is expected under that key.
Player labelled(const QString& id, const QString& label, QRgb color = 0xFF2196F3)
{
    Player player = canvas_test::player(id, {0.5, 0.5});
    player.label = label;
    player.color = QColor::fromRgba(color);
    return player;
}

// Keeps list order and duplicates, so comparing its result checks the sequence as well as which
// players are present.
QStringList keysOf(const QList<Player>& players)
{
    QStringList keys;
    for (const Player& player : players) {
        keys.append(Rules::playerKey(player));
    }
    return keys;
}

TEST(PlayNotesRulesTest, APlayerIsKeyedByItsLabelElseItsColourName)
{
    EXPECT_EQ(Rules::playerKey(labelled(u"a"_s, u"WR"_s)), u"WR"_s);
    EXPECT_EQ(Rules::playerKey(labelled(u"a"_s, QString(), 0xFF2196F3)), u"Blue"_s);
    EXPECT_EQ(Rules::playerKey(labelled(u"a"_s, QString(), 0xFFF44336)), u"Red"_s);
    // Only the exact text "QB" gets two lines. The lowercase form gets one, so the match is
    // case-sensitive.
    EXPECT_EQ(Rules::positionLines(u"QB"_s), 2);
    EXPECT_EQ(Rules::positionLines(u"qb"_s), 1);
    EXPECT_EQ(Rules::positionLines(u"Blue"_s), 1);
}

TEST(PlayNotesRulesTest, OnlyOffensivePlayersAreListed)
{
    Player defender = labelled(u"d"_s, u"LB"_s);
    defender.isDefender = true;
    // Each excluded player has one flag changed: isDefender set on the first, isOffense cleared on
    // this one. Either is enough to leave a player out.
    Player notOffense = labelled(u"n"_s, u"S"_s);
    notOffense.isOffense = false;
    EXPECT_EQ(keysOf(Rules::offensePlayers({labelled(u"a"_s, u"X"_s), defender, notOffense, labelled(u"b"_s, u"Y"_s)})),
              (QStringList{u"X"_s, u"Y"_s}));
}

TEST(PlayNotesRulesTest, OrdersFlagAndTacklePlaysStably)
{
    // Labels are mixed on purpose: an unlabelled player, a lowercase "qb" and positions out of
    // order, so both modes have to move something.
    const QList<Player> players{labelled(u"1"_s, u"WR"_s), labelled(u"2"_s, u"RT"_s), labelled(u"3"_s, u"qb"_s), labelled(u"4"_s, u"C"_s),
                                labelled(u"5"_s, u"QB"_s), labelled(u"6"_s, u"X"_s),  labelled(u"7"_s, QString()), labelled(u"8"_s, u"LT"_s),
                                labelled(u"9"_s, u"H"_s),  labelled(u"10"_s, u"Z"_s), labelled(u"11"_s, u"RB"_s), labelled(u"12"_s, u"LG"_s),
                                labelled(u"13"_s, u"Y"_s), labelled(u"14"_s, u"RG"_s)};
    // WR, qb and Blue have no place of their own in tackle, so they go last in their input order
    // (ids 2, 3, 7).
    EXPECT_EQ(keysOf(Rules::sortedOffensePlayers(players, AppMode::tackle)),
              (QStringList{u"QB"_s, u"RB"_s, u"X"_s, u"Y"_s, u"Z"_s, u"H"_s, u"LT"_s, u"LG"_s, u"C"_s, u"RG"_s, u"RT"_s, u"WR"_s, u"qb"_s,
                           u"Blue"_s}));
    // In flag, QB moves from fifth place to the front and the other thirteen keep their input
    // order.
    EXPECT_EQ(keysOf(Rules::sortedOffensePlayers(players, AppMode::flag)),
              (QStringList{u"QB"_s, u"WR"_s, u"RT"_s, u"qb"_s, u"C"_s, u"X"_s, u"Blue"_s, u"LT"_s, u"H"_s, u"Z"_s, u"RB"_s, u"LG"_s, u"Y"_s,
                           u"RG"_s}));
}

TEST(PlayNotesRulesTest, PositionNotesKeepNonEmptyTextsOfListedKeys)
{
    const QList<Player> listed{labelled(u"1"_s, u"QB"_s), labelled(u"2"_s, u"WR"_s), labelled(u"3"_s, u"WR"_s), labelled(u"4"_s, u"Y"_s)};
    // Y has an empty text and "Gone" belongs to no listed player, so both drop out. WR is listed
    // twice but gives one entry.
    const QMap<QString, QString> texts{{u"QB"_s, u"Reads"_s}, {u"WR"_s, u"Go"_s}, {u"Y"_s, QString()}, {u"Gone"_s, u"old"_s}};
    const QMap<QString, QString> notes = Rules::positionNotes(listed, [&texts](const QString& key) { return texts.value(key); });
    EXPECT_EQ(notes, (QMap<QString, QString>{{u"QB"_s, u"Reads"_s}, {u"WR"_s, u"Go"_s}}));
}

TEST(PlayNotesRulesTest, ARenamedPlayerTakesItsNoteWhenTheNewKeyHasNone)
{
    // Maps player id to the key held before the edit. Players 3 and 4 share WR, which the "still
    // held" case needs.
    const QHash<QString, QString> before{{u"1"_s, u"X"_s}, {u"2"_s, u"Blue"_s}, {u"3"_s, u"WR"_s}, {u"4"_s, u"WR"_s}};
    const struct {
        const char* what;
        QList<Player> now;
        QMap<QString, QString> notes;
        // No value means nothing is carried, which differs from returning an unchanged or empty
        // map.
        std::optional<QMap<QString, QString>> expected;
    } cases[] = {
        {"relabelled", {labelled(u"1"_s, u"Z"_s)}, {{u"X"_s, u"post"_s}}, QMap<QString, QString>{{u"Z"_s, u"post"_s}}},
        {"recoloured", {labelled(u"2"_s, QString(), 0xFFF44336)}, {{u"Blue"_s, u"flat"_s}}, QMap<QString, QString>{{u"Red"_s, u"flat"_s}}},
        {"new key has a note", {labelled(u"1"_s, u"Z"_s)}, {{u"X"_s, u"post"_s}, {u"Z"_s, u"seam"_s}}, std::nullopt},
        {"old key has no note", {labelled(u"1"_s, u"Z"_s)}, {{u"Y"_s, u"seam"_s}}, std::nullopt},
        {"old key still held", {labelled(u"3"_s, u"Z"_s), labelled(u"4"_s, u"WR"_s)}, {{u"WR"_s, u"go"_s}}, std::nullopt},
        {"unchanged", {labelled(u"1"_s, u"X"_s)}, {{u"X"_s, u"post"_s}}, std::nullopt},
        {"unknown player", {labelled(u"9"_s, u"X"_s)}, {{u"Q"_s, u"post"_s}}, std::nullopt},
        {"swapped labels", {labelled(u"1"_s, u"WR"_s), labelled(u"3"_s, u"X"_s)}, {{u"X"_s, u"post"_s}, {u"WR"_s, u"go"_s}}, std::nullopt},
    };
    // In "old key still held" player 3 leaves WR but player 4 stays, so the note stays too. In
    // "swapped labels" both new keys already have notes, so neither moves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rules::carryRenamedNotes(before, c.now, c.notes), c.expected);
    }
}

} // namespace
