/*
 * Checks who keeps the services of a FilmScope alive, and for how long. Each case starts a
 * controller's asynchronous flow on services from a scope, then drops the scope and the controller
 * while the flow is still waiting. A weak pointer to the service shows that it survives until the
 * flow ends and is released after that. A second test checks the scope itself: repeated calls give
 * the same objects until another user signs in.
 */
#include <app/controllers/call_sheet/call_sheet_editor_controller.h>
#include <app/controllers/call_sheet/call_sheet_list_controller.h>
#include <app/controllers/film/playlist_detail_controller.h>
#include <app/controllers/film/playlists_controller.h>
#include <app/controllers/film/tape_editor_controller.h>
#include <app/providers/film_scope.h>
#include <app/services/call_sheet_service.h>
#include <app/services/film_clips_service.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

// The screens that take their services from the window's FilmScope: a flow still waiting when the
// screen closes and the scope lets go of its services (the window closing, another user signing
// in) holds the service it calls until the flow ends, and then lets it go.
class FilmScopeFlowsLifetimeTest : public FilmRoomFixture {
protected:
    // Both functions return pointers to void, so that one loop can handle services and controllers
    // of different types; the shared pointer still destroys the object as its real type.
    struct Case {
        const char* flow;
        // The service the flow calls, as the scope hands it out.
        std::function<std::shared_ptr<void>(FilmScope&)> service;
        // Opens the controller on the scope's services and starts the flow without waiting for it,
        // as the screen does; the controller goes when the screen closes.
        std::function<std::shared_ptr<void>(FilmScope&)> start;
    };

    // The order matters: the service is observed first, the flow is started, and then the scope
    // and the screen are dropped, which leaves the flow as the only holder the test expects.
    void checkEveryCase(const QList<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flow);
            auto scope = std::make_unique<FilmScope>(app());
            // Only a weak pointer is kept. A shared one would itself hold the service, and the
            // wait for its release below could never succeed.
            const std::weak_ptr<void> service = c.service(*scope);
            std::shared_ptr<void> screen = c.start(*scope);
            scope.reset();
            screen.reset();
            // Nothing since the flow started has waited on the event loop, so the flow is still
            // pending here and has to be what holds the service.
            EXPECT_FALSE(service.expired()) << "the flow left running no longer holds its service";
            EXPECT_TRUE(waitUntil([&] { return service.expired(); })) << "the flow never let go of its service";
            // Lets leftover work of this case finish before the next one opens its own scope.
            testing_support::runUntilIdle();
        }
    }
};

// Runs five controllers through the same check. Each start function ends with the step that leaves
// a flow waiting; a wait after that step could let the flow finish before the check.
TEST_F(FilmScopeFlowsLifetimeTest, AFlowLeftWaitingWhenTheScreenAndScopeGoHoldsItsServiceUntilItEnds)
{
    // The tape that the tape editor's case loads and then renames.
    seed(u"filmTapes/t1"_s, {{u"teamId"_s, u"T1"_s},
                             {u"title"_s, u"Install"_s},
                             {u"cutIds"_s, QVariantList()},
                             {u"published"_s, false},
                             {u"updatedAt"_s, timestampAt(1000)}});
    // Comes before any scope is made, since a scope's services belong to the signed-in user.
    signInAs("coach");
    const QList<Case> cases = {
        {"the reels list resolving its team",
         [](FilmScope& scope) { return std::shared_ptr<void>(scope.teams()); },
         [](FilmScope& scope) {
             PlaylistsController::Dependencies dependencies;
             dependencies.mode = u"flag"_s;
             // The lambda below captures this pointer and so shares ownership of the service.
             // Capturing the scope by reference would leave it dangling, because the scope is
             // dropped first.
             const std::shared_ptr<TeamService> teams = scope.teams();
             dependencies.resolveTeam = [teams] { return teams->resolveActiveTeam(); };
             dependencies.reels = scope.clips();
             auto reels = std::make_shared<PlaylistsController>(std::move(dependencies));
             reels->start();
             return std::shared_ptr<void>(reels);
         }},
        {"a reel reading its clips",
         [](FilmScope& scope) { return std::shared_ptr<void>(scope.films()); },
         [](FilmScope& scope) {
             PlaylistDetailController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.playlist.id = u"r1"_s;
             dependencies.playlist.items = {PlaylistItem{u"g1"_s, u"k1"_s}};
             // The clips are a part of the film service and share its ownership, so this case can
             // watch films() although the controller is given only clips().
             dependencies.reels = scope.clips();
             auto reel = std::make_shared<PlaylistDetailController>(std::move(dependencies));
             reel->start();
             return std::shared_ptr<void>(reel);
         }},
        {"the tape editor saving a just-typed title as it closes",
         [](FilmScope& scope) { return std::shared_ptr<void>(scope.films()); },
         [](FilmScope& scope) {
             TapeEditorController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.tapeId = u"t1"_s;
             dependencies.backend = TapeEditorController::Backend::from(scope.films(), u"T1"_s, u"t1"_s);
             // Nothing in this test fires the timer, so the title is still unsaved when the editor
             // is dropped, and the save belongs to its closing.
             dependencies.saveTimer = std::make_unique<ManualTimerSource>();
             auto editor = std::make_shared<TapeEditorController>(std::move(dependencies));
             editor->start();
             // The tape has to be loaded before its title is changed. This wait runs the event
             // loop, so it comes before the step whose flow is being checked.
             EXPECT_TRUE(waitUntil([&] { return editor->tape().has_value(); }));
             editor->setTitleText(u"Install, week 2"_s);
             return std::shared_ptr<void>(editor);
         }},
        {"the call-sheet list finding its team",
         [](FilmScope& scope) { return std::shared_ptr<void>(scope.teams()); },
         [](FilmScope& scope) {
             CallSheetListController::Dependencies dependencies;
             dependencies.mode = u"flag"_s;
             // The controller gets two services, but its first step is to find the team, so the
             // team service is the one this case watches.
             dependencies.teams = scope.teams();
             dependencies.service = scope.callSheets();
             auto list = std::make_shared<CallSheetListController>(std::move(dependencies));
             list->start();
             return std::shared_ptr<void>(list);
         }},
        {"a call sheet loading",
         [](FilmScope& scope) { return std::shared_ptr<void>(scope.callSheets()); },
         [](FilmScope& scope) {
             CallSheetEditorController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.sheetId = u"s1"_s;
             dependencies.service = scope.callSheets();
             // The loading flow is what this case checks; the timer is only supplied and is never
             // fired here.
             dependencies.headerTimer = std::make_unique<ManualTimerSource>();
             auto editor = std::make_shared<CallSheetEditorController>(std::move(dependencies));
             editor->start();
             return std::shared_ptr<void>(editor);
         }},
    };
    checkEveryCase(cases);
}

// The scope's services are one set for the signed-in user: every screen shares them (and the
// playback tokens they cache) until another user signs in, who gets a set of their own.
TEST_F(FilmScopeFlowsLifetimeTest, TheServicesAreSharedPerUserAndRenewedWhenAnotherSignsIn)
{
    signInAs("coach");
    FilmScope scope(app());
    // These pointers are held to the end of the test, so the first set stays alive and a later
    // object cannot turn up at the same address and upset the comparisons.
    const std::shared_ptr<FilmService> films = scope.films();
    const std::shared_ptr<TeamService> teams = scope.teams();
    const std::shared_ptr<CallSheetService> sheets = scope.callSheets();
    // Rules out null pointers, which would compare equal below and prove nothing.
    ASSERT_TRUE(films && teams && sheets);
    EXPECT_EQ(scope.films(), films);
    EXPECT_EQ(scope.teams(), teams);
    EXPECT_EQ(scope.callSheets(), sheets);
    // A part shares the ownership of its set.
    const std::shared_ptr<FilmClipsService> clips = scope.clips();
    EXPECT_EQ(clips.get(), &films->clips());
    // Neither pointer orders before the other only when both share one owner. Comparing addresses
    // could not show this, as the part and the whole are different objects.
    EXPECT_FALSE(clips.owner_before(films) || films.owner_before(clips));

    signInAs("coach");
    EXPECT_EQ(scope.films(), films) << "the same user signing in again keeps the set";

    // The change of user is noticed by the existing scope: its next calls return new services,
    // while the old ones live on only through the pointers held above.
    signInAs("player");
    EXPECT_NE(scope.films(), films);
    EXPECT_NE(scope.teams(), teams);
    EXPECT_NE(scope.callSheets(), sheets);
}
