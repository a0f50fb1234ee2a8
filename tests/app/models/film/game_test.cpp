/*
 * Checks how a game is read from a document map. Absent keys get defaults, an unknown side is
 * dropped, and a mistyped mode, creation time or tag list fails the read with a message fit for a
 * log.
 */
#include <app/models/film/game.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(Game, ReadsItsKeysWithTheirDefaults)
{
    const DocumentReadResult<Game> read = Game::fromDoc(
        u"g1"_s, {{u"teamId"_s, u"t1"_s}, {u"opponent"_s, u"Hawks"_s}, {u"week"_s, u"3"_s},
                  {u"stickyTags"_s, QVariantList{u"red_zone"_s}}, {u"currentSide"_s, u"D"_s},
                  {u"createdAt"_s, film_test::stored(film_test::at(10))}});
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    const Game& game = read.value();
    EXPECT_EQ(game.id, u"g1"_s);
    EXPECT_EQ(game.teamId, u"t1"_s);
    EXPECT_EQ(game.week, u"3"_s);
    // The season is not in the document, so it reads as empty text instead of failing.
    EXPECT_EQ(game.season, QString());
    EXPECT_EQ(game.mode, u"flag"_s);
    EXPECT_EQ(game.stickyTags, QStringList{u"red_zone"_s});
    EXPECT_EQ(game.currentSide, u"D"_s);
    EXPECT_EQ(game.title(), u"vs Hawks"_s);
}

TEST(Game, ModeSideAndTitleFallBack)
{
    const struct {
        QVariantMap data;
        QString mode;
        std::optional<QString> side;
        QString title;
    } cases[] = {
        {{}, u"flag"_s, std::nullopt, u"Game"_s},
        {{{u"mode"_s, u""_s}, {u"currentSide"_s, u"X"_s}}, u"flag"_s, std::nullopt, u"Game"_s},
        {{{u"mode"_s, u"tackle"_s}, {u"currentSide"_s, integer(1)}, {u"opponent"_s, u""_s}}, u"tackle"_s, std::nullopt, u"Game"_s},
        {{{u"currentSide"_s, u"ST"_s}, {u"opponent"_s, u"Owls"_s}}, u"flag"_s, u"ST"_s, u"vs Owls"_s},
    };
    // An empty mode counts as absent and gives "flag". A side that is unknown or of the wrong type
    // becomes unset and the read still succeeds, while "ST" is kept. An empty opponent gives the
    // plain title "Game", without "vs".
    for (const auto& c : cases) {
        const DocumentReadResult<Game> read = Game::fromDoc(u"g"_s, c.data);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value().mode, c.mode);
        EXPECT_EQ(read.value().currentSide, c.side);
        EXPECT_EQ(read.value().title(), c.title);
    }
}

TEST(Game, AMistypedKeyFailsTheRead)
{
    // An integer mode fails, unlike the empty text above, which only falls back.
    EXPECT_FALSE(Game::fromDoc(u"g"_s, {{u"mode"_s, integer(2)}}).ok());
    EXPECT_FALSE(Game::fromDoc(u"g"_s, {{u"createdAt"_s, u"yesterday"_s}}).ok());
    const DocumentReadResult<Game> read = Game::fromDoc(u"g"_s, {{u"stickyTags"_s, u"flag"_s}});
    ASSERT_FALSE(read.ok());
    // The message names the document, the key, the kind found and the kind wanted.
    EXPECT_EQ(read.error().message(), uR"(document "g": "stickyTags" holds text, not a list)"_s);
}
