/*
 * Checks two text builders: the second line of a game card and the banner for new tapes.
 */
#include <app/models/film/film_room_texts.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FilmRoomTexts, ACardsSecondLineIsTheWeekLabelAndTheSeasonWhenEitherIsThere)
{
    // A numeric week gets "Week" in front, other text stands alone, and the dot appears when both
    // parts are there. Blanks do not stop " 3 " from counting as a number, but they stay in the
    // line.
    const struct {
        QString week;
        QString season;
        QString line;
    } cases[] = {
        {u"12"_s, u"2025"_s, u"Week 12 · 2025"_s},
        {u" 3 "_s, QString(), u"Week  3 "_s},
        {u"Playoffs"_s, u"2024"_s, u"Playoffs · 2024"_s},
        {u"Bye"_s, QString(), u"Bye"_s},
        {QString(), u"2025"_s, u"2025"_s},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        Game game;
        game.week = c.week;
        game.season = c.season;
        EXPECT_EQ(film_room_texts::gameCardSubtitle(game), c.line) << c.week.toStdString();
    }
}

TEST(FilmRoomTexts, TheBannerNamesTheFirstTapeAndCountsTheOthers)
{
    const auto tape = [](const QString& title) {
        FilmTape made;
        made.title = title;
        return made;
    };
    EXPECT_EQ(film_room_texts::newTapeBannerText({}), QString());
    EXPECT_EQ(film_room_texts::newTapeBannerText({tape(u" Blitz "_s)}), u"New tape: Blitz"_s);
    EXPECT_EQ(film_room_texts::newTapeBannerText({tape(u"Blitz"_s), tape(u"Zone"_s)}), u"New tape: Blitz (+1 more)"_s);
    // The untitled first tape still leads with a placeholder, and the count covers the rest: 3 - 1
    // = 2.
    EXPECT_EQ(film_room_texts::newTapeBannerText({tape(QString()), tape(u"A"_s), tape(u"B"_s)}),
              u"New tape: Untitled tape (+2 more)"_s);
}
