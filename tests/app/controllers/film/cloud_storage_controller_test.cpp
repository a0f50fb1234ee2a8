// The cloud storage tab without widgets, on an embedded backend as the team's coaches use it: the
// groups and rows the live videos give, who uploaded what, the row menu's commands per kind of
// film, rename and delete with their questions, another coach's edits arriving row by row, and
// the failures that are shown.

#include <app/controllers/command.h>
#include <app/controllers/film/cloud_storage_controller.h>
#include <app/controllers/film/cloud_storage_model.h>
#include <app/controllers/film/cloud_storage_prompts.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/controller_test_support.h>

#include <QAction>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Answers the tab's questions from a script and records what was asked.
class StorageScriptedPrompts : public CloudStoragePrompts {
public:
    // Agrees to any plain confirmation and records the title alone; the delete question has its
    // own override with a scripted answer.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirms.append(prompt.title);
        co_return true;
    }
    // Plays the user in a menu: it notes which commands could be seen and returns the one whose
    // object name equals `choose`, or null when no visible command matches, as if the menu had
    // been closed.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        QStringList shown;
        QAction* chosen = nullptr;
        for (QAction* command : prompt.commands) {
            // A hidden command is neither recorded nor chosen, so a script can't trigger what a
            // user couldn't click. Asking for createGameFromFilm while it is hidden gives null.
            if (command->isVisible()) {
                shown.append(command->text());
                if (command->objectName() == choose) {
                    chosen = command;
                }
            }
        }
        // One string per menu, with the commands in the order offered, such as "storageMenu:
        // Recover missing film". Tests compare it whole, so a changed label, order or visibility
        // shows up.
        menus.append(prompt.kind + u": "_s + shown.join(u", "_s));
        co_return chosen;
    }
    // The answer has three meanings: nullopt is a cancelled dialog, an empty string is a title the
    // user cleared, and other text is the new title.
    QCoro::Task<std::optional<QString>> askFilmTitle(QString currentTitle, QString hint) override
    {
        titleAsks.append(currentTitle + u" | "_s + hint);
        co_return titleAnswer;
    }
    QCoro::Task<bool> confirmDelete(ConfirmPrompt prompt) override
    {
        // Joins title, message and button text with " | ", and adds " (red)" for a destructive
        // prompt, so one string comparison covers the wording and the styling flag together.
        deletes.append(prompt.title + u" | "_s + prompt.message + u" | "_s + prompt.actionText
                       + (prompt.destructive ? u" (red)"_s : QString()));
        co_return deleteAnswer;
    }

    // Object name of the command to pick in the next menu, not its visible text. It keeps its
    // value between menus until a test or chooseInMenu sets it again.
    QString choose;
    std::optional<QString> titleAnswer;
    bool deleteAnswer = true;
    QStringList confirms;
    QStringList menus;
    QStringList titleAsks;
    QStringList deletes;
};

// Holds the services, the scripted prompts and one controller at a time. Tests seed documents
// first, then call open(), and read the result through lines(), the prompts' records and
// shownMessages().
class CloudStorageControllerTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        // This fixture gives a member document to the coach only. That is where the "Pat Lee" in
        // the expected rows comes from, and why film uploaded by the owner reads "by unknown".
        seed(u"teams/T1/members/"_s + uid("coach"),
             {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}, {u"displayName"_s, u"Pat Lee"_s}});
        // 12600 s is 3.5 hours and 72000 s is 20 hours, which the ledger label shows as "3.5h of
        // 20h used".
        seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 12600.0}, {u"storageCapSeconds"_s, 72000.0}});
    }

    // A video document as the backend writes it; newer `order` lists first.
    void seedVideo(const QString& id, const QString& assetType, QStringList gameIds, int order,
                   const QVariantMap& extra = {})
    {
        // `order` moves createdAt by whole seconds, so the small values used here sort the films
        // and still leave them on the same calendar day. The expected rows rely on that, sharing
        // one date string.
        QVariantMap data{{u"teamId"_s, u"T1"_s},
                         {u"assetType"_s, assetType},
                         {u"fileName"_s, QString(id + u".mp4"_s)},
                         {u"title"_s, QString()},
                         {u"status"_s, u"ready"_s},
                         {u"gameIds"_s, QVariant(gameIds)},
                         {u"uploadedBy"_s, uid("coach")},
                         {u"createdAt"_s, timestampAt(1'700'000'000'000LL + order * 1000LL)}};
        // A linked film carries its first game in gameId as well as the full list in gameIds; a
        // film without games has no gameId field at all.
        if (!gameIds.isEmpty()) {
            data.insert(u"gameId"_s, gameIds.first());
        }
        // Applied last, so a key in `extra` replaces the default above it, for example status
        // "processing" instead of "ready", and other keys such as durationSeconds are added.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            data.insert(it.key(), it.value());
        }
        seed(u"teams/T1/videos/"_s + id, data);
    }

    // Can be called again within a test: the new controller and message spy replace the earlier
    // ones, while the prompts keep their records, which is why tests clear `menus` between steps.
    void open(CloudStorageController::Options options = {})
    {
        controller = std::make_unique<CloudStorageController>(
            CloudStorageController::Dependencies{&film.games(), &film.watch(), &teams}, u"T1"_s, std::move(options));
        // The prompts must be set before a menu is opened, as the menus and dialogs are answered
        // through them.
        controller->setPrompts(&prompts);
        messages = std::make_unique<QSignalSpy>(controller.get(), &ScreenController::messageRequested);
        // Someone outside the team never gets a ledger.
        ASSERT_TRUE(waitUntil([this] { return controller->listState() != CloudStorageController::ListState::loading; }));
        // The wait above ends once the list has left its loading state; this lets the remaining
        // work, such as the ledger, settle before a test looks.
        runUntilIdle();
    }

    // The list as lines: headings as they read, films as "id: title — detail".
    QStringList lines() const
    {
        QStringList shown;
        for (const cloud_storage::Entry& entry : controller->rows()->items()) {
            shown.append(entry.kind == cloud_storage::Entry::Kind::heading
                             ? entry.title
                             : entry.film.id + u": "_s + entry.title + u" — "_s + entry.detail);
        }
        return shown;
    }

    // Opens a film's row menu and chooses a command in it, as the tab's user does.
    void chooseInMenu(const QString& videoId, const QString& commandName)
    {
        // Stays set after the menu closes, so a later direct call to openStorageMenu() would look
        // for this command unless the test sets another.
        prompts.choose = commandName;
        // A failed ASSERT here leaves only this helper, not the calling test, which goes on with
        // its own checks.
        ASSERT_TRUE(runTask(controller->openRowMenu(videoId)));
        runUntilIdle();
    }

    QStringList shownMessages() const { return controller_test::messageTexts(*messages); }

    // Members are destroyed in reverse order, so the spy and the controller go before the services
    // and prompts the controller points to. Keep the controller declared after them.
    FilmService film{app()};
    TeamService teams{app()};
    StorageScriptedPrompts prompts;
    std::unique_ptr<CloudStorageController> controller;
    std::unique_ptr<QSignalSpy> messages;
};

TEST_F(CloudStorageControllerTest, ListsEveryVideoInItsGroupWithWhoUploadedIt)
{
    // 90 s reads "1 min 30 s" and 2048 bytes "2.0 KB". The other films have neither field, and
    // their rows leave those parts out.
    seedVideo(u"loose"_s, u"game"_s, {}, 4, {{u"durationSeconds"_s, 90}, {u"sizeBytes"_s, 2048}});
    seedVideo(u"linked"_s, u"game"_s, {u"g1"_s, u"g2"_s}, 3, {{u"title"_s, u"Hawks at Owls"_s}});
    // The document's own uploaderName wins over the member lookup: uploadedBy is still the coach,
    // yet the row says "by Sam". A take is grouped by its type, so having no games doesn't put it
    // under "Not in any game".
    seedVideo(u"take1"_s, u"take"_s, {}, 2, {{u"uploaderName"_s, u"Sam"_s}, {u"status"_s, u"processing"_s}});
    seedVideo(u"old"_s, u"legacy"_s, {}, 1, {{u"uploadedBy"_s, uid("owner")}});
    open();

    EXPECT_EQ(controller->assetCountText(), u"4 assets in the cloud"_s);
    // Computed in local time rather than written out, because the calendar day of this instant
    // depends on the machine's time zone.
    const QString day = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL).toString(u"yyyy-MM-dd"_s);
    EXPECT_EQ(lines(), (QStringList{
                           u"Not in any game (2)"_s,
                           u"loose: loose.mp4 — by Pat Lee · "_s + day + u" · 1 min 30 s · 2.0 KB · ready · no game"_s,
                           // The owner has no member document here: nobody of the team's members uploaded it.
                           u"old: old.mp4 — by unknown · "_s + day + u" · ready · no game"_s,
                           u"In games (1)"_s,
                           u"linked: Hawks at Owls — by Pat Lee · "_s + day + u" · ready · in 2 games"_s,
                           u"Recorded takes (1)"_s,
                           u"take1: take1.mp4 — by Sam · "_s + day + u" · processing"_s,
                       }));
    ASSERT_TRUE(controller->ledger().has_value());
    EXPECT_EQ(controller->ledger()->summaryLabel(), u"3.5h of 20h used"_s);
}

TEST_F(CloudStorageControllerTest, TheRowMenuOffersGameCreationForGameFilmOnly)
{
    seedVideo(u"game1"_s, u"game"_s, {}, 3);
    seedVideo(u"legacy1"_s, u"legacy"_s, {u"g1"_s}, 2);
    seedVideo(u"take1"_s, u"take"_s, {}, 1);
    // The creation callback does nothing but must be present: without one the command is hidden
    // for game film too, and the cases below couldn't tell the kinds apart.
    open({StorageRecovery::hidden, [](const FilmVideo&) {}, {}});
    const struct {
        const char* id;
        const char* menu;
    } cases[] = {
        {"game1", "storageRowMenu: Rename, Create game from this, Delete from the video service"},
        {"take1", "storageRowMenu: Rename, Delete from the video service"},
        {"legacy1", "storageRowMenu: Rename, Create game from this, Delete from the video service"},
    };
    for (const auto& c : cases) {
        prompts.menus.clear();
        // No command is named, so the menu is only recorded and nothing runs.
        chooseInMenu(QString::fromUtf8(c.id), QString());
        EXPECT_EQ(prompts.menus, QStringList{QString::fromUtf8(c.menu)}) << c.id;
    }
    EXPECT_TRUE(isDestructiveCommand(controller->command(u"deleteFilm"_s)));
}

TEST_F(CloudStorageControllerTest, RenamingStoresTheTrimmedTitleAndAnEmptyOneFallsBackToTheFileName)
{
    seedVideo(u"v1"_s, u"game"_s, {}, 1, {{u"title"_s, u"Old name"_s}});
    open();
    // The rows build on each other: each starts from the title the one before it left stored, so
    // their order matters.
    const struct {
        std::optional<QString> answer;
        const char* stored;
        const char* shown;
    } cases[] = {
        {u"  Hawks film  "_s, "Hawks film", "Hawks film"},
        {std::nullopt, "Hawks film", "Hawks film"}, // cancelled: nothing written
        {u""_s, "", "v1.mp4"},
        {u"Week 2"_s, "Week 2", "Week 2"},
    };
    QString before = u"Old name"_s;
    for (const auto& c : cases) {
        prompts.titleAsks.clear();
        prompts.titleAnswer = c.answer;
        chooseInMenu(u"v1"_s, u"renameFilm"_s);
        // The question carries the stored title and a hint, which is the file name when the title
        // is empty. The last round therefore asks with an empty title and the hint "v1.mp4".
        EXPECT_EQ(prompts.titleAsks, QStringList{before + u" | "_s + (before.isEmpty() ? u"v1.mp4"_s : before)});
        // Waits for the stored title to come back to the controller. In the cancelled round this
        // holds at once, and the read below confirms the document is unchanged.
        ASSERT_TRUE(waitUntil([&] { return controller->film(u"v1"_s)->title == QString::fromUtf8(c.stored); }))
            << c.stored;
        EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"title"_s).toString(), QString::fromUtf8(c.stored));
        // The row shows the file name for an empty title while the document keeps the empty
        // string; the fallback is display only.
        EXPECT_EQ(controller->rows()->at(controller->rows()->rowOf(u"film:v1"_s)).title, QString::fromUtf8(c.shown));
        before = QString::fromUtf8(c.stored);
    }
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join(u'\n').toStdString();
}

TEST_F(CloudStorageControllerTest, AnotherCoachsRenameChangesThatRowOnly)
{
    for (int i = 0; i < 5; ++i) {
        seedVideo(u"v%1"_s.arg(i), u"game"_s, {}, i);
    }
    open();
    CloudStorageModel* rows = controller->rows();
    // The spies are attached after open(), so the rows of the first load aren't counted.
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    // Another coach, on another device, renames v2.
    FilmService elsewhere(app());
    signInAs("coach");
    // Written through a second service instance, so the controller learns of it from the backend's
    // update and not from a command of its own.
    run(elsewhere.games().renameVideo(u"T1"_s, u"v2"_s, u"Scrimmage"_s));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    // Lets any further signals arrive, so that the count of exactly one isn't taken too early.
    runUntilIdle();
    ASSERT_EQ(changed.size(), 1);
    // The arguments of dataChanged are the top-left and bottom-right index; both on v2's row means
    // the range covers that row alone.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), rows->rowOf(u"film:v2"_s));
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), rows->rowOf(u"film:v2"_s));
    EXPECT_EQ(rows->at(rows->rowOf(u"film:v2"_s)).title, u"Scrimmage"_s);
    // The sum is zero only if none of the three happened. A reset or a remove and insert would
    // give the same titles but fail here.
    EXPECT_EQ(reset.size() + inserted.size() + removed.size(), 0);
}

TEST_F(CloudStorageControllerTest, DeletingAsksWithItsGamesAndMinutesThenTheFilmLeaves)
{
    // The game is a real document so that the test can check it outlives the film deleted from it.
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"mode"_s, u"flag"_s}, {u"opponent"_s, u"Owls"_s}});
    seedVideo(u"v1"_s, u"game"_s, {u"g1"_s}, 2, {{u"durationSeconds"_s, 90}, {u"title"_s, u"Owls film"_s}});
    seedVideo(u"v2"_s, u"game"_s, {}, 1);
    open();

    // Cancel keeps it.
    prompts.deleteAnswer = false;
    chooseInMenu(u"v1"_s, u"deleteFilm"_s);
    // The (1) is the number of games in the film's gameIds, and its 90 s, one and a half minutes,
    // is announced as 2 minutes.
    const QString question = u"Delete \"Owls film\"? | This removes the film from the video service and every game "
                             u"using it (1) and frees 2 minutes. This can't be undone. | Delete from the video "
                             u"service (red)"_s;
    EXPECT_EQ(prompts.deletes, QStringList{question});
    runUntilIdle();
    EXPECT_TRUE(exists(u"teams/T1/videos/v1"_s));

    prompts.deleteAnswer = true;
    chooseInMenu(u"v1"_s, u"deleteFilm"_s);
    // Waits until the film has left the controller's list, not just the backend, since the count
    // and headings below are read from the controller.
    ASSERT_TRUE(waitUntil([&] { return !controller->film(u"v1"_s).has_value(); }));
    EXPECT_FALSE(exists(u"teams/T1/videos/v1"_s));
    EXPECT_TRUE(exists(u"teams/T1/games/g1"_s));
    EXPECT_EQ(controller->assetCountText(), u"1 asset in the cloud"_s);
    // With v1 gone, "In games" has no film left and its heading goes too, so the list starts with
    // the remaining group.
    EXPECT_EQ(lines().first(), u"Not in any game (1)"_s);
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join(u'\n').toStdString();
}

TEST_F(CloudStorageControllerTest, FailuresAreShownAndTheListKeepsWhatIsStored)
{
    seedVideo(u"v1"_s, u"game"_s, {}, 1, {{u"title"_s, u"Kept"_s}});
    open();
    // A player's writes are refused by the backend.
    signInAs("player");
    prompts.titleAnswer = u"Renamed"_s;
    chooseInMenu(u"v1"_s, u"renameFilm"_s);
    chooseInMenu(u"v1"_s, u"deleteFilm"_s);
    // The delete question is answered yes by default, so both commands reach the backend, and each
    // refusal gives one message.
    ASSERT_TRUE(waitUntil([&] { return messages->size() == 2; }));
    const QStringList shown = shownMessages();
    EXPECT_TRUE(shown.value(0).startsWith(u"Couldn't rename: "_s)) << shown.value(0).toStdString();
    EXPECT_TRUE(shown.value(1).startsWith(u"Couldn't delete: "_s)) << shown.value(1).toStdString();
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"title"_s).toString(), u"Kept"_s);
    // The controller must agree with the backend after the refusal: the refused title doesn't
    // linger in its list, and the film is still there.
    EXPECT_EQ(controller->film(u"v1"_s)->title, u"Kept"_s);
}

TEST_F(CloudStorageControllerTest, GameCreationAndRecoveryGoToTheirCallbacksAndAreNotOfferedWithoutOne)
{
    seedVideo(u"v1"_s, u"game"_s, {}, 1);
    // Without callbacks, even where recovery would be offered: neither entry is there to choose.
    open({StorageRecovery::offered, {}, {}});
    chooseInMenu(u"v1"_s, u"createGameFromFilm"_s);
    EXPECT_EQ(prompts.menus, QStringList{u"storageRowMenu: Rename, Delete from the video service"_s});
    EXPECT_FALSE(controller->offersRecovery());
    EXPECT_FALSE(controller->command(u"recoverMissingFilm"_s)->isVisible());
    prompts.menus.clear();
    ASSERT_TRUE(runTask(controller->openStorageMenu()));
    // With no visible command the storage menu isn't opened at all: the prompt is never asked,
    // rather than asked with an empty list.
    EXPECT_TRUE(prompts.menus.isEmpty());
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join(u'\n').toStdString();

    QStringList created;
    int recovered = 0;
    // The callbacks hold references to locals of this test, while the controller is a fixture
    // member that outlives them, so they may run only within the test body.
    open({StorageRecovery::offered, [&](const FilmVideo& video) { created.append(video.id); }, [&] { ++recovered; }});
    prompts.menus.clear();
    chooseInMenu(u"v1"_s, u"createGameFromFilm"_s);
    EXPECT_EQ(prompts.menus, QStringList{u"storageRowMenu: Rename, Create game from this, Delete from the video service"_s});
    EXPECT_EQ(created, QStringList{u"v1"_s});
    prompts.menus.clear();
    prompts.choose = u"recoverMissingFilm"_s;
    ASSERT_TRUE(runTask(controller->openStorageMenu()));
    EXPECT_EQ(prompts.menus, QStringList{u"storageMenu: Recover missing film"_s});
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(controller->command(u"recoverMissingFilm"_s)->statusTip(), u"Find video service assets with no record here"_s);
    EXPECT_TRUE(shownMessages().isEmpty());

    // Recovery is the own team's: with a callback but not offered, it stays hidden.
    open({StorageRecovery::hidden, [&](const FilmVideo& video) { created.append(video.id); }, [&] { ++recovered; }});
    // Recovery needs both the offered option and a callback; the first part of the test lacks the
    // callback, this one the option.
    EXPECT_FALSE(controller->offersRecovery());
    EXPECT_FALSE(controller->command(u"recoverMissingFilm"_s)->isVisible());
}

TEST_F(CloudStorageControllerTest, AListThatCannotBeReadSaysSoAndAnEmptyOneIsEmpty)
{
    open();
    EXPECT_EQ(controller->listState(), CloudStorageController::ListState::empty);
    EXPECT_EQ(controller->assetCountText(), u"0 assets in the cloud"_s);

    // Someone outside the team may not read its videos.
    signInAs("outsider");
    open();
    // A refused read is kept apart from an empty list: both have no rows, and only the state tells
    // the user which it is.
    EXPECT_EQ(controller->listState(), CloudStorageController::ListState::failed);
    EXPECT_EQ(controller->rows()->rowCount(), 0);
}

} // namespace
