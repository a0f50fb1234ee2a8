/*
 * Checks the list of film clips linked to one play: what it shows, who may add to a reel and which
 * clips open. The controller either reads the clips itself or shows a list handed to it, and open
 * returns it once it has left its loading state. The tests then compare its body, texts and clips
 * for a coach, a player and nobody signed in.
 */
#include <app/controllers/film/play_clips_controller.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>

#include <platform/documents/timestamp.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// A play's clips without a window, as the coach, the player and nobody meet them.
class PlayClipsControllerTest : public FilmRoomFixture {
protected:
    // The number serves as play number and also sets the creation time, so clip 2 is created at
    // 1002 ms.
    void seedClip(const QString& id, qint64 number, const QString& playId, const QString& status)
    {
        QVariantMap data{{u"teamId"_s, u"T1"_s},     {u"gameId"_s, u"g1"_s},   {u"unit"_s, u"O"_s},
                         {u"playNumber"_s, number},  {u"playId"_s, playId},     {u"status"_s, status},
                         {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + number))}};
        // Only a ready clip gets a playback id; one still processing is stored without it.
        if (status == u"ready"_s) {
            data.insert(u"muxPlaybackId"_s, QString(u"pb-"_s + id));
        }
        seed(u"teams/T1/games/g1/clips/"_s + id, data);
    }

    // Without a given list the controller reads the clips; any given list, even an empty one,
    // takes the place of the read.
    std::unique_ptr<PlayClipsController> open(const QString& name, std::optional<QList<CloudClip>> given = std::nullopt)
    {
        Play play(u"p1"_s, LocalDateTime());
        play.name = name;
        auto controller = std::make_unique<PlayClipsController>(
            PlayClipsController::Dependencies{&m_films.clips(), &m_teams}, play, std::move(given), u"flag"_s);
        PlayClipsController* shown = controller.get();
        testing_support::waitUntil([shown] { return shown->body() != PlayClipsController::Body::loading; });
        testing_support::runUntilIdle();
        return controller;
    }

    // The controller gets plain pointers to these services, so it must not outlive the fixture;
    // the tests keep it in a local variable.
    FilmService m_films{app()};
    TeamService m_teams{app()};
};

QStringList idsOf(const QList<CloudClip>& clips)
{
    QStringList ids;
    for (const CloudClip& clip : clips) {
        ids.append(clip.id);
    }
    return ids;
}

} // namespace

TEST_F(PlayClipsControllerTest, TheActiveTeamsClipsOfThePlayAreReadOnceByPlayNumberAndOnlyEditorsAddToReels)
{
    // Seeded out of order and with a clip of another play: b (2), a (1) and x of p2 must come out
    // as a, b.
    seedClip(u"b"_s, 2, u"p1"_s, u"ready"_s);
    seedClip(u"a"_s, 1, u"p1"_s, u"processing"_s);
    seedClip(u"x"_s, 3, u"p2"_s, u"ready"_s);
    const struct {
        const char* who;
        bool editor;
    } cases[] = {{"coach", true}, {"player", false}};
    for (const auto& c : cases) {
        signInAs(c.who);
        auto controller = open(u"Slant"_s);
        EXPECT_EQ(controller->title(), u"Slant"_s);
        ASSERT_EQ(controller->body(), PlayClipsController::Body::list) << c.who;
        EXPECT_EQ(idsOf(controller->clips()), (QStringList{u"a"_s, u"b"_s})) << c.who;
        // The membership is read once the list shows.
        testing_support::waitUntil([&] { return controller->canAddToReel() == c.editor; });
        EXPECT_EQ(controller->canAddToReel(), c.editor) << c.who;

        // Index 0 is a, still processing, and asks for no player; index 1 is b, ready, and the
        // signal's second argument carries that index.
        QSignalSpy opened(controller.get(), &PlayClipsController::playerRequested);
        controller->openClip(0);
        controller->openClip(1);
        ASSERT_EQ(opened.size(), 1) << "only the ready clip opens";
        EXPECT_EQ(opened.at(0).at(1).toInt(), 1);
        signOut();
    }
}

TEST_F(PlayClipsControllerTest, GivenClipsAreShownWithoutAReadAndAFailedReadSaysSo)
{
    // Nobody is signed in: any read would fail.
    signOut();
    // An empty body, not a failed one, shows that no read was tried. The play's empty name brings
    // up the general title.
    auto given = open(QString(), QList<CloudClip>());
    EXPECT_EQ(given->title(), u"Film clips"_s);
    EXPECT_EQ(given->body(), PlayClipsController::Body::empty);
    EXPECT_EQ(given->message(), u"No film linked to this play yet.\nLink a play to a clip in the editor, then Save to Cloud."_s);

    // The same signed-out user but no given list: the read is made, fails and ends in the failed
    // body with its own message.
    auto failed = open(u"Slant"_s);
    EXPECT_EQ(failed->body(), PlayClipsController::Body::failed);
    EXPECT_EQ(failed->message(), u"Couldn't load film for this play."_s);
}
