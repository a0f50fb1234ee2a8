#include <app/controllers/detached_task.h>
#include <app/controllers/film/film_add_flows.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/controllers/film/pending_link_uploads_controller.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/controllers/film/film_add_prompts_script.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

// A flow of the film room that is still waiting when the screen closes holds the services it
// calls until it ends: the controller goes, then the screen's own hold on its set of services, and
// the flow runs to its end on services that are still there (the set goes once it ends).
class FilmRoomFlowsLifetimeTest : public FilmRoomFixture {
protected:
    // The services of a screen: one set, whose ownership every dependency shares.
    struct Set {
        explicit Set(platform::CloudApp& cloud) : films(cloud), teams(cloud) {}
        FilmService films;
        TeamService teams;
    };
    template <class Service>
    std::shared_ptr<Service> shared(Service& service) const
    {
        return std::shared_ptr<Service>(m_set, &service);
    }

    std::shared_ptr<Set> m_set = std::make_shared<Set>(app());
    ScriptedFilmAddPrompts m_prompts;
};

TEST_F(FilmRoomFlowsLifetimeTest, AFlowLeftWaitingWhenTheScreenClosesHoldsItsServicesUntilItEnds)
{
    seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s},
                                   {u"assetType"_s, u"game"_s},
                                   {u"status"_s, u"ready"_s},
                                   {u"gameIds"_s, QVariantList()},
                                   {u"uploadedVia"_s, u"link"_s},
                                   {u"pendingReview"_s, true},
                                   {u"createdAt"_s, timestampAt(1000)}});
    const struct {
        const char* flow;
        // Opens the controller on the set and starts the flow without waiting for it, as the
        // screen does; the controller goes when the screen closes.
        std::function<std::shared_ptr<void>()> start;
        // Whether the flow's write reached the store (read once the flow has ended: reading runs
        // the event loop).
        std::function<bool()> ended;
    } cases[] = {
        {"the room's tag clean-up once its team resolves",
         [this] {
             signInAs("owner");
             FilmRoomController::Dependencies dependencies;
             dependencies.mode = u"flag"_s;
             dependencies.games = shared(m_set->films.games());
             dependencies.tapes = shared(m_set->films.tapes());
             dependencies.playback = shared(m_set->films.playback());
             dependencies.cuts = shared(m_set->films.cuts());
             dependencies.teams = shared(m_set->teams);
             auto room = std::make_shared<FilmRoomController>(std::move(dependencies));
             room->start();
             // The clean-up starts as the team resolves and is then waiting on its first read.
             EXPECT_TRUE(waitUntil([&] { return room->teamState() == FilmRoomController::TeamState::resolved; }));
             return std::shared_ptr<void>(room);
         },
         [this] { return exists(u"teams/T1/filmMeta/tagMigration"_s); }},
        {"a new playlist from the Add menu",
         [this] {
             signInAs("coach");
             FilmAddFlows::Dependencies dependencies;
             dependencies.mode = u"flag"_s;
             dependencies.games = shared(m_set->films.games());
             dependencies.cuts = shared(m_set->films.cuts());
             dependencies.tapes = shared(m_set->films.tapes());
             dependencies.teams = shared(m_set->teams);
             auto flows = std::make_shared<FilmAddFlows>(std::move(dependencies));
             flows->setPrompts(&m_prompts);
             m_prompts.rowAnswers = {u"playlist"_s};
             detachTask(flows->addMenu(u"T1"_s), nullptr, QString());
             return std::shared_ptr<void>(flows);
         },
         [this] { return count(u"filmTapes"_s) == 1; }},
        {"deleting a film that came through an upload link",
         [this] {
             signInAs("coach");
             PendingLinkUploadsController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.mode = u"flag"_s;
             dependencies.games = shared(m_set->films.games());
             auto pending = std::make_shared<PendingLinkUploadsController>(std::move(dependencies));
             pending->setPrompts(&m_prompts);
             pending->start();
             EXPECT_TRUE(waitUntil([&] { return pending->films().has_value(); }));
             m_prompts.confirmAnswer = true;
             detachTask(pending->remove(u"v1"_s), nullptr, QString());
             return std::shared_ptr<void>(pending);
         },
         [this] { return !exists(u"teams/T1/videos/v1"_s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        std::shared_ptr<void> screen = c.start();
        const std::weak_ptr<Set> set = std::exchange(m_set, nullptr);
        screen.reset();
        EXPECT_FALSE(set.expired()) << "the flow left running no longer holds its services";
        EXPECT_TRUE(waitUntil([&] { return set.expired(); })) << "the flow never ended";
        EXPECT_TRUE(c.ended());
        m_set = std::make_shared<Set>(app());
    }
}
