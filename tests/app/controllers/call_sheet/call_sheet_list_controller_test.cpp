/*
 * Runs the call sheet list and the new-sheet form against a seeded store, with a scripted prompt
 * object in place of dialogs. The fixture lends its team and call sheet services to the
 * controllers, seeds documents below a team's callSheets, and reads results from the list's model,
 * from signals or from the store itself. Scripted answers must be set before a command runs,
 * because the prompts answer without waiting. Store changes reach the model later, so a check that
 * expects a new row count goes through waitUntil.
 */
#include <app/controllers/call_sheet/call_sheet_list_controller.h>
#include <app/controllers/call_sheet/call_sheet_list_prompts.h>
#include <app/controllers/call_sheet/call_sheets_model.h>
#include <app/controllers/call_sheet/new_call_sheet_controller.h>
#include <app/services/call_sheet_service.h>
#include <app/services/team_service.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/controller_test_support.h>

#include <QAction>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// None of these coroutines awaits anything, so each answer is ready as soon as the controller
// asks.
class ScriptedListPrompts : public CallSheetListPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        questions.append(prompt);
        co_return confirmAnswer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        // Commands are matched by object name. A name that the menu does not offer ends in
        // nullptr, a menu closed without a choice.
        for (QAction* command : prompt.commands) {
            if (command->objectName() == chosen) {
                co_return command;
            }
        }
        co_return nullptr;
    }
    QCoro::Task<std::optional<QString>> newCallSheet(QString) override { co_return newSheetId; }

    QList<ConfirmPrompt> questions;
    bool confirmAnswer = true;
    QString chosen;
    std::optional<QString> newSheetId;
};

class CallSheetListControllerTest : public FilmTeamFixture {
protected:
    std::unique_ptr<CallSheetListController> openList(const QString& mode = u"flag"_s)
    {
        CallSheetListController::Dependencies dependencies;
        dependencies.mode = mode;
        dependencies.teams = testing_support::unowned(m_teams);
        dependencies.service = testing_support::unowned(m_service);
        auto list = std::make_unique<CallSheetListController>(std::move(dependencies));
        // The prompts are in place before start(), so that nothing the started list asks can miss
        // them.
        list->setPrompts(&m_prompts);
        list->start();
        // A failed team ends the wait by itself: the signed-out list then need not bring its
        // sheets out of the loading state.
        EXPECT_TRUE(waitUntil([&] {
            return list->teamState() == CallSheetListController::TeamState::failed
                   || list->sheetsState() != CallSheetListController::SheetsState::loading;
        }));
        runUntilIdle();
        return list;
    }
    // Stores one sheet below the team. The defaults describe a flag sheet on option_2, and the
    // given fields add to them or replace them.
    void seedSheet(const QString& teamId, const QString& id, const QVariantMap& fields)
    {
        // The list is ordered by "updatedAt": every stored sheet has one.
        QVariantMap data{{u"teamId"_s, teamId},
                         {u"templateId"_s, u"option_2"_s},
                         {u"mode"_s, u"flag"_s},
                         {u"updatedAt"_s, timestampAt(++m_clockMs)}};
        // Inserting a map overwrites equal keys: a "mode" of "tackle" in the fields replaces the
        // default "flag". The clock goes up by 1 ms per sheet, so no two seeded sheets share an
        // "updatedAt" unless the fields set it.
        data.insert(fields);
        seed(u"teams/"_s + teamId + u"/callSheets/"_s + id, data);
    }
    // Renders each row as "title | subtitle" in the model's order, so that one comparison covers
    // both roles.
    QStringList shown(const CallSheetListController& list) const
    {
        QStringList rows;
        for (int row = 0; row < list.sheets()->rowCount(); ++row) {
            const QModelIndex index = list.sheets()->index(row);
            rows.append(list.sheets()->data(index).toString() + u" | "_s
                        + list.sheets()->data(index, CallSheetsModel::SubtitleRole).toString());
        }
        return rows;
    }

    // The controllers get these by unowned pointer. They are locals of the test bodies and so are
    // gone before the fixture destroys the services and the prompts.
    TeamService m_teams{app()};
    CallSheetService m_service{app()};
    ScriptedListPrompts m_prompts;
    qint64 m_clockMs = 1700000000000;
};

TEST_F(CallSheetListControllerTest, SignedOutTheListCannotOpenAndOffersNoButton)
{
    signOut();
    auto list = openList();
    EXPECT_EQ(list->teamState(), CallSheetListController::TeamState::failed);
    EXPECT_FALSE(list->command(u"newSheet"_s)->isVisible());
}

TEST_F(CallSheetListControllerTest, AFirstVisitMakesTheOwnTeamOfTheModeAndListsItsSheets)
{
    // The outsider never opened the film room: the list makes a team with its owner's membership.
    signInAs("outsider");
    auto list = openList(u"tackle"_s);
    ASSERT_EQ(list->teamState(), CallSheetListController::TeamState::resolved);
    const QString teamId = list->teamId();
    EXPECT_EQ(read(u"teams/"_s + teamId + u"/members/"_s + uid("outsider")).value(u"role"_s).toString(), u"owner"_s);
    EXPECT_EQ(read(u"teams/"_s + teamId).value(u"sport"_s).toString(), u"tackle"_s);
    EXPECT_TRUE(list->command(u"newSheet"_s)->isVisible());
    EXPECT_EQ(list->sheets()->rowCount(), 0);

    // Sheets of the other mode don't count; an unreadable sheet hides no other.
    seedSheet(teamId, u"a"_s, {{u"opponent"_s, u"Rams"_s}, {u"week"_s, u"3"_s}, {u"mode"_s, u"tackle"_s}});
    // Sheet b keeps the default flag mode and stays out of this tackle list; c has text where its
    // slots should be a map and is dropped alone.
    seedSheet(teamId, u"b"_s, {{u"opponent"_s, u"Owls"_s}});
    seedSheet(teamId, u"c"_s, {{u"mode"_s, u"tackle"_s}, {u"slots"_s, u"not a map"_s}});
    // A template id the list does not know reads as "Custom", and a name of its own is the title.
    // Of the four sheets a and d remain, hence the two rows.
    seedSheet(teamId, u"d"_s, {{u"mode"_s, u"tackle"_s}, {u"templateId"_s, u"xyz"_s}, {u"name"_s, u"Mine"_s}});
    ASSERT_TRUE(waitUntil([&] { return list->sheets()->rowCount() == 2; }));
    QStringList rows = shown(*list);
    // Sorted, so that the check is about the texts and not about the order by "updatedAt".
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"Mine | Custom"_s, u"vs Rams | Week 3 · Option 2"_s}));
}

TEST_F(CallSheetListControllerTest, CardsOpenTheirSheetAndDeleteOnlyAfterTheQuestion)
{
    signInAs("owner");
    // The user's document names the team, so the list resolves to T1 instead of making one.
    seed(u"users/"_s + uid("owner"), {{u"filmTeamId"_s, u"T1"_s}});
    seedSheet(u"T1"_s, u"rams"_s, {{u"opponent"_s, u"Rams"_s}});
    auto list = openList();
    ASSERT_EQ(list->teamId(), u"T1"_s);
    ASSERT_EQ(list->sheets()->rowCount(), 1);

    QSignalSpy routes(list.get(), &CallSheetListController::navigationRequested);
    list->openSheet(u"rams"_s);
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.at(0).at(0).value<CallSheetEditorRoute>().sheetId, u"rams"_s);

    m_prompts.confirmAnswer = false;
    m_prompts.chosen = u"deleteSheet"_s;
    list->showOptions(u"rams"_s);
    // Nothing is expected to change after a refusal, so there is no condition to wait for: the
    // pending work just runs out.
    runUntilIdle();
    ASSERT_EQ(m_prompts.questions.size(), 1);
    EXPECT_EQ(m_prompts.questions.at(0).title, u"Delete call sheet?"_s);
    EXPECT_EQ(m_prompts.questions.at(0).message, u"Delete \"vs Rams\"? This can't be undone."_s);
    EXPECT_TRUE(m_prompts.questions.at(0).destructive);
    EXPECT_TRUE(exists(u"teams/T1/callSheets/rams"_s));

    m_prompts.chosen = u"duplicateSheet"_s;
    list->showOptions(u"rams"_s);
    ASSERT_TRUE(waitUntil([&] { return list->sheets()->rowCount() == 2; }));

    m_prompts.confirmAnswer = true;
    m_prompts.chosen = u"deleteSheet"_s;
    list->showOptions(u"rams"_s);
    ASSERT_TRUE(waitUntil([&] { return list->sheets()->rowCount() == 1; }));
    EXPECT_FALSE(exists(u"teams/T1/callSheets/rams"_s));
    // The copy outlives its original. No week was seeded, so the subtitle is the template alone.
    EXPECT_EQ(shown(*list), QStringList{u"vs Rams (copy) | Option 2"_s});

    // The new-sheet sheet's answer opens the editor on the new sheet.
    m_prompts.newSheetId = u"fresh"_s;
    controller_test::triggerCommand(*list, u"newSheet"_s);
    // Two routes in all, from openSheet and from the new sheet: duplicating and deleting opened no
    // editor.
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes.at(1).at(0).value<CallSheetEditorRoute>().sheetId, u"fresh"_s);
}

TEST_F(CallSheetListControllerTest, TheNewSheetStartsFromOption1AndFallsBackWhenItsTemplateGoes)
{
    signInAs("coach");
    seed(u"teams/T1/callSheetTemplates/mine"_s,
         {{u"name"_s, u"Our plan"_s},
          {u"ownerTeamId"_s, u"T1"_s},
          {u"columns"_s, QVariantList{}},
          {u"createdAt"_s, timestampAt(1700000000000)}});
    NewCallSheetController::Dependencies dependencies;
    dependencies.teamId = u"T1"_s;
    dependencies.mode = u"tackle"_s;
    dependencies.service = testing_support::unowned(m_service);
    NewCallSheetController sheet(std::move(dependencies));
    // The selection holds before start(), when no stored template has been loaded yet.
    EXPECT_EQ(sheet.selectedId(), u"option_1"_s);
    sheet.start();
    // Nine choices exist without the team's template; the seeded one comes last and makes ten.
    ASSERT_TRUE(waitUntil([&] { return sheet.choices().size() == 10; }));
    EXPECT_EQ(sheet.choices().last().name, u"Our plan"_s);
    sheet.select(u"mine"_s);
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/callSheetTemplates/mine"_s).remove()));
    // Removing the template while it is selected takes the choices back to nine and must not leave
    // the selection on an id that is gone.
    ASSERT_TRUE(waitUntil([&] { return sheet.choices().size() == 9; }));
    EXPECT_EQ(sheet.selectedId(), u"option_1"_s);

    // A player may not create: the sheet says so for 8 s and can be tried again.
    signInAs("player");
    QSignalSpy messages(&sheet, &ScreenController::messageRequested);
    ASSERT_TRUE(testing_support::runTask(sheet.create()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messageTexts(messages).first().startsWith(u"Couldn't create the call sheet: "_s));
    EXPECT_EQ(messages.at(0).at(0).value<ScreenMessage>().durationMs, 8000);
    EXPECT_FALSE(sheet.isBusy());
    EXPECT_TRUE(sheet.command(u"create"_s)->isEnabled());
    signInAs("coach");
    // The same form is tried again as the coach, which proves that the refusal left it usable.
    QSignalSpy created(&sheet, &NewCallSheetController::created);
    ASSERT_TRUE(testing_support::runTask(sheet.create()));
    ASSERT_EQ(created.size(), 1);
    // The signal's argument is the new sheet's id, enough to find the stored document.
    const QVariantMap stored = read(u"teams/T1/callSheets/"_s + created.at(0).at(0).toString());
    EXPECT_EQ(stored.value(u"templateId"_s).toString(), u"option_1"_s);
    EXPECT_EQ(stored.value(u"mode"_s).toString(), u"tackle"_s);
    EXPECT_EQ(stored.value(u"opponent"_s).toString(), QString());
}

} // namespace
