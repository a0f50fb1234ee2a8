/*
 * Runs the form's create() against an embedded backend and compares the stored game document, not
 * just the form's own state, with what was typed. The season comes from FilmAddFlows, which reads
 * it from a fake clock, and is handed to the form along with the opponent, while the week is set
 * on the form afterwards. A successful create leaves the form busy; a failed one frees it again,
 * keeps the typed texts and emits a message.
 */
#include <app/controllers/film/add_game_form_controller.h>
#include <app/controllers/film/film_add_flows.h>
#include <app/services/film_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/support/doubles/fake_clock.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

class AddGameFormControllerTest : public FilmRoomFixture {
protected:
    FilmService m_films{app()};
};

TEST_F(AddGameFormControllerTest, AnEmptyFormMakesAGameOfTheClocksYear)
{
    signInAs("coach");
    // A QDateTime without a zone is local time, so in zones behind UTC this instant already falls
    // in 2032 there. The season must still be the local year, 2031.
    platform::FakeClock clock(QDateTime(QDate(2031, 12, 31), QTime(23, 30)));
    FilmAddFlows::Dependencies dependencies;
    dependencies.clock = &clock;
    const FilmAddFlows flows(std::move(dependencies));
    EXPECT_EQ(flows.currentSeason(), u"2031"_s);

    // Surrounding blanks are dropped before the title is chosen: " Hawks " gives "vs Hawks", while
    // three spaces count as no opponent and give "Game".
    const struct {
        const char* name;
        QString opponent;
        QString week;
        QString title;
        QString storedWeek;
    } cases[] = {
        {"nothing typed", QString(), QString(), u"Game"_s, QString()},
        {"blanks only", u"   "_s, u"  "_s, u"Game"_s, QString()},
        {"typed values, trimmed", u" Hawks "_s, u" 4 "_s, u"vs Hawks"_s, u"4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddGameFormController form(m_films.games(), u"T1"_s, u"tackle"_s, c.opponent, flows.currentSeason());
        form.week = c.week;
        QSignalSpy busy(&form, &AddGameFormController::busyChanged);
        const std::optional<QString> gameId = run(form.create());
        ASSERT_TRUE(gameId.has_value());
        const DocumentReadResult<Game> game = Game::fromDoc(*gameId, read(u"teams/T1/games/"_s + *gameId));
        ASSERT_TRUE(game.ok());
        EXPECT_EQ(game.value().title(), c.title);
        EXPECT_EQ(game.value().season, u"2031"_s);
        EXPECT_EQ(game.value().week, c.storedWeek);
        EXPECT_EQ(game.value().mode, u"tackle"_s);
        // Busy from the tap until the sheet closes.
        EXPECT_TRUE(form.isBusy());
        // One change only: busy goes on when creation starts and isn't switched off after success.
        EXPECT_EQ(busy.size(), 1);
    }
}

TEST_F(AddGameFormControllerTest, AFailedCreationKeepsTheTextsAndSaysWhyForEightSeconds)
{
    // Signed in as a player, the creation is refused, which is what drives the failure path here.
    signInAs("player");
    AddGameFormController form(m_films.games(), u"T1"_s, u"flag"_s, u"Hawks"_s, u"2031"_s);
    form.week = u"2"_s;
    QSignalSpy messages(&form, &AddGameFormController::messageRequested);
    const std::optional<QString> gameId = run(form.create());
    EXPECT_FALSE(gameId.has_value());
    EXPECT_FALSE(form.isBusy());
    ASSERT_EQ(messages.size(), 1);
    const ScreenMessage message = messages.first().at(0).value<ScreenMessage>();
    EXPECT_TRUE(message.text.startsWith(u"Couldn't create the game: "_s)) << message.text.toStdString();
    // The text must be longer than its prefix, so the reason for the failure has to follow it.
    EXPECT_GT(message.text.size(), QStringLiteral("Couldn't create the game: ").size());
    EXPECT_EQ(message.durationMs, 8000);
    EXPECT_EQ(form.opponent, u"Hawks"_s);
    EXPECT_EQ(form.week, u"2"_s);
    EXPECT_EQ(count(u"teams/T1/games"_s), 0);
}
