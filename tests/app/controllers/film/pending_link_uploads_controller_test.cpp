/*
 * Runs the list of films that arrived by upload link against the fixture's backend, with scripted
 * answers in place of dialogs and a fixed clock. A test seeds the films first and then calls open,
 * which signs in, starts the controller and waits for its first list. Filing and deleting are run
 * to their end, and the outcome is read from the backend's documents, the messages caught by the
 * spy and the prompts that were recorded.
 */
#include <app/controllers/film/pending_link_uploads_controller.h>
#include <app/services/film_service.h>
#include <tests/app/controllers/film/film_add_prompts_script.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/support/doubles/fake_clock.h>

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;

class PendingLinkUploadsControllerTest : public FilmRoomFixture {
protected:
    // A film that arrived through an upload link, as the backend writes it.
    void seedLinkUpload(const QString& id, const QString& title, qint64 createdMs)
    {
        // A null game, an empty game list and pendingReview set to true make the film one that
        // still waits to be filed. The creation time sets its place in the list: in the first test
        // v1 at 2000 comes before v2 at 1000, newest first.
        seed(u"teams/T1/videos/"_s + id, {{u"teamId"_s, u"T1"_s},
                                          {u"assetType"_s, u"game"_s},
                                          {u"status"_s, u"ready"_s},
                                          {u"title"_s, title},
                                          {u"gameId"_s, QVariant()},
                                          {u"gameIds"_s, QVariantList()},
                                          {u"uploadedVia"_s, u"link"_s},
                                          {u"pendingReview"_s, true},
                                          {u"sizeBytes"_s, 2048},
                                          {u"createdAt"_s, timestampAt(createdMs)}});
    }
    PendingLinkUploadsController& open(const char* who)
    {
        signInAs(who);
        PendingLinkUploadsController::Dependencies dependencies;
        dependencies.teamId = u"T1"_s;
        dependencies.mode = u"flag"_s;
        // Shares ownership of the whole FilmService while pointing at its games part, so that part
        // can't go away while the controller holds it.
        dependencies.games = std::shared_ptr<FilmGamesService>(m_films, &m_films->games());
        dependencies.clock = &m_clock;
        m_controller = std::make_unique<PendingLinkUploadsController>(std::move(dependencies));
        // The prompts and the spy are attached before start, so nothing asked or reported from
        // then on is missed.
        m_controller->setPrompts(&m_prompts);
        m_messages = std::make_unique<QSignalSpy>(m_controller.get(), &PendingLinkUploadsController::messageRequested);
        m_controller->start();
        testing_support::waitUntil([this] { return m_controller->films().has_value(); });
        return *m_controller;
    }
    QStringList pendingIds() const
    {
        // A list that has not arrived reads the same as an empty one, so an empty result alone
        // doesn't show that loading is done.
        QStringList ids;
        for (const FilmVideo& film : m_controller->films().value_or(QList<FilmVideo>())) {
            ids.append(film.id);
        }
        return ids;
    }

    // Members are destroyed in reverse order: the spy and the controller go before the prompts and
    // the clock, which the controller uses through plain pointers.
    std::shared_ptr<FilmService> m_films = std::make_shared<FilmService>(app());
    platform::FakeClock m_clock{QDateTime(QDate(2031, 6, 1), QTime(10, 0))};
    ScriptedFilmAddPrompts m_prompts;
    std::unique_ptr<PendingLinkUploadsController> m_controller;
    std::unique_ptr<QSignalSpy> m_messages;
};

TEST_F(PendingLinkUploadsControllerTest, AFilmFiledUnderANewGameLeavesTheList)
{
    seedLinkUpload(u"v1"_s, u"Week 2 scrimmage"_s, 2000);
    seedLinkUpload(u"v2"_s, QString(), 1000);
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 500, u"Bye"_s);
    PendingLinkUploadsController& pending = open("coach");
    EXPECT_EQ(pendingIds(), (QStringList{u"v1"_s, u"v2"_s}));

    // Scripts the choice in the filing sheet. The sheet has three rows: the heading, a new game
    // named after the film, and the seeded game against the Eagles with its week as subtitle.
    m_prompts.rowAnswers = {u"__new__"_s};
    run(pending.assign(u"v1"_s));
    ASSERT_EQ(m_prompts.sheets.size(), 1);
    const QList<SheetRow>& rows = m_prompts.sheets.first().rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.at(0).heading);
    EXPECT_EQ(rows.at(0).title, u"File this film under…"_s);
    EXPECT_EQ(rows.at(1).title, u"New game — \"Week 2 scrimmage\""_s);
    EXPECT_EQ(rows.at(2).title, u"vs Eagles"_s);
    EXPECT_EQ(rows.at(2).subtitle, u"Bye"_s);

    EXPECT_EQ(messageTexts(*m_messages), QStringList{u"Filed under the game"_s});
    const QVariantMap video = read(u"teams/T1/videos/v1"_s);
    EXPECT_FALSE(video.value(u"pendingReview"_s).toBool());
    EXPECT_EQ(video.value(u"reviewedBy"_s).toString(), uid("coach"));
    const QString gameId = video.value(u"gameId"_s).toString();
    const DocumentReadResult<Game> game = Game::fromDoc(gameId, read(u"teams/T1/games/"_s + gameId));
    ASSERT_TRUE(game.ok());
    EXPECT_EQ(game.value().opponent, u"Week 2 scrimmage"_s);
    // The new game's season matches the fake clock's year, 1 June 2031, and its week stays empty.
    EXPECT_EQ(game.value().season, u"2031"_s);
    EXPECT_EQ(game.value().week, QString());
    // The list catches up after assign has ended, so the film's leaving is waited for and not
    // checked at once.
    ASSERT_TRUE(testing_support::waitUntil([this] { return pendingIds() == QStringList{u"v2"_s}; }));

    // A film without a title gets a game named after the link.
    m_prompts.rowAnswers = {u"__new__"_s};
    run(pending.assign(u"v2"_s));
    const QString second = read(u"teams/T1/videos/v2"_s).value(u"gameId"_s).toString();
    EXPECT_EQ(read(u"teams/T1/games/"_s + second).value(u"opponent"_s).toString(), u"Uploaded via link"_s);
}

TEST_F(PendingLinkUploadsControllerTest, DeletingAsksFirstAndAFailureIsShown)
{
    seedLinkUpload(u"v1"_s, QString(), 2000);
    PendingLinkUploadsController& pending = open("coach");

    // With the question declined, the document must still be there, which shows that the answer is
    // awaited before anything is deleted.
    m_prompts.confirmAnswer = false;
    run(pending.remove(u"v1"_s));
    ASSERT_EQ(m_prompts.confirmations.size(), 1);
    EXPECT_EQ(m_prompts.confirmations.first().title, u"Delete this upload?"_s);
    EXPECT_EQ(m_prompts.confirmations.first().message,
              u"Remove the film from the link? This frees its storage and can't be undone."_s);
    EXPECT_TRUE(exists(u"teams/T1/videos/v1"_s));

    // A player may not delete: the refusal is shown and the film stays.
    signInAs("player");
    m_prompts.confirmAnswer = true;
    run(pending.remove(u"v1"_s));
    // Exactly one message also shows that the declined delete before it reported nothing.
    ASSERT_EQ(m_messages->size(), 1);
    EXPECT_TRUE(messageTexts(*m_messages).first().startsWith(u"Couldn't delete: "_s));
    EXPECT_TRUE(exists(u"teams/T1/videos/v1"_s));

    // The same controller is used throughout while the signed-in user changes, so whether a delete
    // succeeds depends on who is signed in when it runs. The count staying at one shows that a
    // successful delete gives no message.
    signInAs("coach");
    run(pending.remove(u"v1"_s));
    EXPECT_FALSE(exists(u"teams/T1/videos/v1"_s));
    EXPECT_EQ(m_messages->size(), 1);
}

TEST_F(PendingLinkUploadsControllerTest, AGamesReadThatFailsBeforeTheFilingSheetIsShown)
{
    seedLinkUpload(u"v1"_s, u"Scrimmage"_s, 2000);
    // Opened while the coach is still a member, so the film list loads; only the later read of the
    // games is refused. Assign then stops with one message and never shows a sheet.
    PendingLinkUploadsController& pending = open("coach");
    // The coach leaves the team while the panel is open.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/members/"_s + uid("coach")).remove()));
    run(pending.assign(u"v1"_s));
    EXPECT_EQ(messageTexts(*m_messages), QStringList{u"Couldn't load your games."_s});
    EXPECT_TRUE(m_prompts.sheets.isEmpty());
}
