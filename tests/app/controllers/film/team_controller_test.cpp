// The team page, the join flow and the profile sheet without widgets, on an embedded backend:
// what the owner, a coach and a player of team T1 ("Hawks") may see and do, copying codes and
// links, regenerating, role changes and removals, renaming, switching, joining and saving a
// profile, and the failures that are shown.

#include <app/controllers/command.h>
#include <app/controllers/film/join_team_controller.h>
#include <app/controllers/film/team_controller.h>
#include <app/controllers/film/team_members_model.h>
#include <app/controllers/film/team_profile_controller.h>
#include <app/controllers/film/team_prompts.h>
#include <app/models/film/join_team_exception.h>
#include <app/providers/cached_image_loader.h>
#include <app/services/photo_picker.h>
#include <app/services/team_service.h>
#include <app/services/text_clipboard.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/controller_test_support.h>

#include <platform/storage/file_storage.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Keeps only the last text set, so a test that copies twice sees the second copy. The parameter
// hides the member of the same name, hence the this-> in the assignment.
class KeptClipboard : public TextClipboard {
public:
    void setText(const QString& text) override { this->text = text; }
    QString text;
};

// Answers the page's questions from a script and records what was asked.
class ScriptedTeamPrompts : public TeamPrompts {
public:
    // The title and message are joined with " | " so that a test can compare the whole question as
    // one string. The answer is given without suspending, so the asking flow runs straight on.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirms.append(prompt.title + u" | "_s + prompt.message);
        co_return confirmAnswer;
    }
    // Lists the visible commands by their text, marking a disabled one with " (off)", and picks by
    // objectName. The enabled state is not checked when picking, so a test can hand back a
    // disabled entry and see how the controller deals with it. When no visible command matches,
    // the result is null, as if nothing had been chosen.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        QStringList shown;
        QAction* chosen = nullptr;
        for (QAction* command : prompt.commands) {
            if (command->isVisible()) {
                shown.append(command->text() + (command->isEnabled() ? QString() : u" (off)"_s));
                if (command->objectName() == choose) {
                    chosen = command;
                }
            }
        }
        menus.append(shown.join(u", "_s));
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> askTeamName(QString currentName) override
    {
        nameAsks.append(currentName);
        co_return nameAnswer;
    }
    // Records "T1:" plus the member's uid, or "T1:none" when the sheet was asked for without a
    // member.
    QCoro::Task<void> editProfile(std::optional<TeamMember> member, QString teamId) override
    {
        profiles.append(teamId + u":"_s + (member ? member->uid : u"none"_s));
        co_return;
    }
    QCoro::Task<std::optional<JoinTeamResult>> joinTeam() override
    {
        ++joins;
        co_return joinAnswer;
    }

    bool confirmAnswer = true;
    // The objectName of the command to pick, not its shown text.
    QString choose;
    // Left unset, the name question returns no name at all, which is different from returning a
    // blank one.
    std::optional<QString> nameAnswer;
    std::optional<JoinTeamResult> joinAnswer;
    QStringList confirms;
    // One entry per menu that was opened, so the size also tells whether a refused menu stayed
    // closed.
    QStringList menus;
    QStringList nameAsks;
    QStringList profiles;
    int joins = 0;
};

// Notes the role rather than the uid, one entry per greeting, so the size of the list shows
// whether somebody was greeted twice.
class WelcomeRecorder : public JoinTeamPrompts {
public:
    QCoro::Task<void> welcome(std::optional<TeamMember> member, QString teamId) override
    {
        welcomed.append(teamId + u":"_s + (member ? member->role : u"none"_s));
        co_return;
    }
    QStringList welcomed;
};

// With no path set, the pick returns nothing, which is how a cancelled pick looks to the sheet.
class ScriptedPicker : public PhotoPicker {
public:
    QCoro::Task<std::optional<QString>> pickPhoto() override { co_return path; }
    std::optional<QString> path;
};

// Encodes a plain red picture in memory. The buffer writes into the byte array and has to be open
// before the image is saved to it, and the array is declared first so that it outlives the buffer.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Puts three users on team T1 for the tests below. The usual path is resolvedAs() to sign in and
// resolve the team, then open() to build a controller on that result, then commands or flows run
// against the scripted prompts, the kept clipboard and the message spy. Sign-in is shared by the
// whole fixture, so a controller that is still open acts under whichever user signed in last.
class TeamControllerTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        // The owner is tied to T1 by filmTeamId and the other two by activeFilmTeamId. That
        // difference is what makes T1 the owner's own team and a joined team for the coach and the
        // player.
        seed(u"users/"_s + uid("owner"), {{u"filmTeamId"_s, u"T1"_s}});
        seed(u"users/"_s + uid("coach"), {{u"activeFilmTeamId"_s, u"T1"_s}});
        seed(u"users/"_s + uid("player"), {{u"activeFilmTeamId"_s, u"T1"_s}});
        seed(u"teams/T1/members/"_s + uid("owner"), {{u"uid"_s, uid("owner")}, {u"role"_s, u"owner"_s}});
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")},
                                                     {u"role"_s, u"coach"_s},
                                                     {u"displayName"_s, u"Sam"_s},
                                                     {u"joinedAt"_s, timestampAt(1000)}});
        // No displayName on purpose: the roster then has to fall back to "Player " and the first
        // six characters of the uid. The later joinedAt (2000 against the coach's 1000) goes with
        // the row order the tests index by: owner 0, coach 1, player 2.
        seed(u"teams/T1/members/"_s + uid("player"),
             {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}, {u"joinedAt"_s, timestampAt(2000)}});
    }

    // The code is stored as six characters without a dash. With the defaults the usage line reads
    // "3 of 35 uses".
    void seedCode(const QString& code, qint64 uses = 3)
    {
        seed(u"teamCodes/"_s + code, {{u"teamId"_s, u"T1"_s},
                                      {u"active"_s, true},
                                      {u"uses"_s, uses},
                                      {u"maxUses"_s, 35},
                                      {u"createdBy"_s, uid("owner")},
                                      {u"createdAt"_s, timestampAt(1000)}});
    }

    // Signing in is a lasting side effect: the user stays signed in after the call, so the order
    // of resolvedAs() calls decides who the following reads and writes are made as.
    ResolvedTeam resolvedAs(const char* who)
    {
        signInAs(who);
        return run(m_teams.resolveActiveTeam());
    }

    // Returns once the team and the roster have stopped loading. The code, the links and the team
    // rows may still be on their way, so tests wait for those themselves. A timeout is not
    // reported here and shows up in the caller's own checks. Passing no team leaves the controller
    // to resolve it.
    std::unique_ptr<TeamController> open(std::optional<ResolvedTeam> team)
    {
        TeamController::Dependencies dependencies;
        dependencies.teams = &m_teams;
        dependencies.clipboard = &m_clipboard;
        dependencies.webAppAddress = u"https://film.example.test"_s;
        auto controller = std::make_unique<TeamController>(std::move(dependencies), std::move(team));
        // The controller gets a plain pointer. The prompts belong to the fixture and so outlive a
        // controller held in a test body.
        controller->setPrompts(&m_prompts);
        // The spy is replaced on each call, so messages() covers only the controller opened last
        // and starts empty again.
        m_messages = std::make_unique<QSignalSpy>(controller.get(), &ScreenController::messageRequested);
        waitUntil([&] {
            return controller->loadState() != TeamController::LoadState::loading
                   && controller->membersState() != TeamController::CardState::loading;
        });
        runUntilIdle();
        return controller;
    }

    QStringList messages() const { return controller_test::messageTexts(*m_messages); }
    // Compares whole messages, not parts, and is also satisfied by one that arrived before the
    // call. The same text can't be waited for twice on one controller.
    bool waitForMessage(const QString& text)
    {
        return waitUntil([&] { return messages().contains(text); });
    }
    // Gives objectNames in the controller's own order, disabled commands included, so a comparison
    // checks order as well as presence.
    static QStringList visibleCommands(const TeamController& controller)
    {
        QStringList names;
        for (QAction* command : controller.commands()) {
            if (command->isVisible()) {
                names.append(command->objectName());
            }
        }
        return names;
    }

    // Created with the fixture object, before SetUp() seeds the users, so nothing may be resolved
    // through it until a test body runs.
    TeamService m_teams{app()};
    KeptClipboard m_clipboard;
    ScriptedTeamPrompts m_prompts;
    // Null until open() is called. Tests that build a controller or sheet by hand need a spy of
    // their own.
    std::unique_ptr<QSignalSpy> m_messages;
};

TEST_F(TeamControllerTest, TheOwnerACoachAndAPlayerEachGetTheSectionsAndCommandsOfTheirRole)
{
    seedCode(u"K7MQ2P"_s);
    // One row per role. Empty rowSubtitles means that no team switcher is expected, which is the
    // owner's case, as T1 is the only team there.
    const struct {
        const char* who;
        QString role;
        bool isOwn;
        QStringList commands;
        QStringList rowSubtitles;
        QString emptyRoster;
    } cases[] = {
        {"owner", u"Owner"_s, true,
         {u"rename"_s, u"revokeCode"_s, u"regenerateCode"_s, u"copyCode"_s, u"createLink"_s, u"editProfile"_s,
          u"joinTeam"_s, u"makeCoach"_s, u"makePlayer"_s, u"removeMember"_s},
         {}, u"Just you so far. Share the join code."_s},
        {"coach", u"Coach"_s, false, {u"copyCode"_s, u"createLink"_s, u"editProfile"_s, u"joinTeam"_s},
         {u"Your team · Owner"_s, u"Coach"_s}, u"Just you so far. Share the join code."_s},
        {"player", u"Player"_s, false, {u"editProfile"_s, u"joinTeam"_s},
         {u"Your team · Owner"_s, u"Player"_s}, u"No one else here yet."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        const ResolvedTeam team = resolvedAs(c.who);
        ASSERT_EQ(team.teamId, u"T1"_s);
        // Destroyed at the end of each turn, before the next user signs in, so the three roles
        // don't share a controller.
        std::unique_ptr<TeamController> controller = open(team);
        EXPECT_EQ(controller->loadState(), TeamController::LoadState::ready);
        EXPECT_EQ(controller->displayName(), u"Hawks"_s);
        EXPECT_EQ(controller->roleLabel(), c.role);
        EXPECT_EQ(controller->team()->isOwn, c.isOwn);
        // The player gets no code commands, so the code is only awaited for the other two. It
        // arrives after open() returns, and the wait is an ASSERT because the lines below
        // dereference the optional.
        if (c.role != u"Player"_s) {
            ASSERT_TRUE(waitUntil([&] { return controller->code().has_value(); }));
            // K7MQ2P is shown with a dash after the third character, K7M-Q2P.
            EXPECT_EQ(controller->code()->formatted(), u"K7M-Q2P"_s);
            EXPECT_EQ(controller->codeUsageLine(), u"3 of 35 uses · coaches enter it under Join a team."_s);
        }
        // Lets the commands catch up with the code that has just arrived: with a code the owner
        // sees revoke and regenerate, without one generateCode.
        runUntilIdle();
        EXPECT_EQ(visibleCommands(*controller), c.commands);
        // No "Your teams" without a joined team; the joined team's row names the user's role.
        EXPECT_EQ(controller->access().switcher, !c.rowSubtitles.isEmpty());
        if (!c.rowSubtitles.isEmpty()) {
            // The user's own team comes first and the joined T1 second, which is why index 1 is
            // the active row below.
            ASSERT_TRUE(waitUntil([&] { return controller->teamRows().size() == 2; }));
            QStringList subtitles;
            for (const TeamController::TeamRow& row : controller->teamRows()) {
                subtitles.append(row.subtitle);
            }
            EXPECT_EQ(subtitles, c.rowSubtitles);
            EXPECT_TRUE(controller->teamRows().at(1).isActive);
            // The joined team's name arrives with its own read.
            EXPECT_TRUE(waitUntil([&] { return controller->teamRows().at(1).title == u"Hawks"_s; }));
        }
        // The roster: the owner first; only the owner gets menus, never on the owner's row.
        const TeamMembersModel* members = controller->members();
        // An ASSERT, since the checks that follow read rows 0 to 2.
        ASSERT_EQ(members->rowCount(), 3);
        EXPECT_EQ(members->index(0).data(TeamMembersModel::RoleLabelRole).toString(), u"Owner"_s);
        EXPECT_FALSE(members->index(0).data(TeamMembersModel::HasMenuRole).toBool());
        EXPECT_EQ(members->index(1).data(TeamMembersModel::HasMenuRole).toBool(), c.isOwn);
        EXPECT_EQ(members->index(2).data().toString(), u"Player "_s + uid("player").left(6));
        // The text follows the role and not the row count: it is set here although the roster has
        // three rows.
        EXPECT_EQ(controller->emptyRosterText(), c.emptyRoster);
    }
}

TEST_F(TeamControllerTest, ACoachCopiesTheCodeAndMakesANewLinkWhileBusyOnlyCopyingStaysEnabled)
{
    seedCode(u"K7MQ2P"_s);
    std::unique_ptr<TeamController> controller = open(resolvedAs("coach"));
    ASSERT_TRUE(waitUntil([&] { return controller->code().has_value(); }));
    controller_test::triggerCommand(*controller, u"copyCode"_s);
    // The clipboard gets the stored characters, without the dash used for display.
    EXPECT_EQ(m_clipboard.text, u"K7MQ2P"_s);
    EXPECT_EQ(messages(), (QStringList{u"Code copied"_s}));

    // The label depends on whether a link exists already, so it means something only after the
    // links have loaded.
    ASSERT_TRUE(waitUntil([&] { return controller->linksState() == TeamController::CardState::ready; }));
    EXPECT_EQ(controller->command(u"createLink"_s)->text(), u"Create link"_s);
    QSignalSpy busy(controller.get(), &TeamController::stateChanged);
    // Triggered without running the event loop, because the busy state has to be set by the time
    // trigger() returns. Waiting first could let the save finish and hide it.
    controller->command(u"createLink"_s)->trigger();
    EXPECT_TRUE(controller->isBusy());
    EXPECT_FALSE(controller->command(u"createLink"_s)->isEnabled());
    EXPECT_FALSE(controller->command(u"joinTeam"_s)->isEnabled());
    // Copying the code writes nothing to the backend, so it needn't wait for the save.
    EXPECT_TRUE(controller->command(u"copyCode"_s)->isEnabled());
    ASSERT_TRUE(waitForMessage(u"New link created and copied"_s));
    EXPECT_FALSE(controller->isBusy());
    // The token is exactly 32 letters or digits, and the anchors rule out extra text around the
    // address.
    static const QRegularExpression address(u"^https://film\\.example\\.test/#/upload/[A-Za-z0-9]{32}$"_s);
    EXPECT_TRUE(address.match(m_clipboard.text).hasMatch()) << m_clipboard.text.toStdString();
    // The list is updated separately from the message, so the new link may not be in it yet when
    // the message appears.
    ASSERT_TRUE(waitUntil([&] { return controller->links().size() == 1; }));
    EXPECT_EQ(controller->command(u"createLink"_s)->text(), u"New link"_s);
    EXPECT_EQ(controller->linkAddress(controller->links().first().token), m_clipboard.text);
    EXPECT_EQ(controller->linkSubtitle(controller->links().first()), u"expires in 7 days · 0 uploads"_s);
    controller->copyLink(controller->links().first().token);
    EXPECT_EQ(messages().last(), u"Link copied"_s);
    // A coach can't revoke: nothing is written.
    runTask(controller->revokeLink(controller->links().first().token));
    EXPECT_TRUE(read(u"teamUploadLinks/"_s + controller->links().first().token).value(u"active"_s).toBool());
}

// Built by hand because open() fills in the web address. The flow is also called directly, past
// the hidden command, to show that createLink() itself refuses: the count of stored links stays at
// 0.
TEST_F(TeamControllerTest, WithoutTheWebAddressNoLinksAreOffered)
{
    signInAs("owner");
    TeamController::Dependencies dependencies;
    dependencies.teams = &m_teams;
    dependencies.clipboard = &m_clipboard;
    TeamController controller(std::move(dependencies), run(m_teams.resolveActiveTeam()));
    runUntilIdle();
    EXPECT_FALSE(controller.offersLinks());
    EXPECT_FALSE(controller.command(u"createLink"_s)->isVisible());
    runTask(controller.createLink());
    EXPECT_EQ(count(u"teamUploadLinks"_s), 0);
}

TEST_F(TeamControllerTest, TheOwnerRegeneratesAndTheOldCodeNoLongerJoins)
{
    seedCode(u"K7MQ2P"_s);
    std::unique_ptr<TeamController> controller = open(resolvedAs("owner"));
    ASSERT_TRUE(waitUntil([&] { return controller->code().has_value(); }));
    controller_test::triggerCommand(*controller, u"regenerateCode"_s);
    ASSERT_TRUE(waitForMessage(u"New code ready — the old one no longer works"_s));
    // The message and the new code arrive separately. The optional is tested first because there
    // may be no code for a moment between the old one and the new one.
    ASSERT_TRUE(waitUntil([&] { return controller->code() && controller->code()->code != u"K7MQ2P"_s; }));

    signInAs("outsider");
    // The outsider types the old code with its dash. It names the same stored K7MQ2P, which must
    // now be refused with the text for an unknown code.
    JoinTeamController join(&m_teams, u"K7M-Q2P"_s);
    runTask(join.validate());
    EXPECT_EQ(join.error(), u"That code isn't valid. Check it with your head coach."_s);
    EXPECT_FALSE(join.preview().has_value());

    // Revoking leaves no code; the owner may generate one again.
    signInAs("owner");
    // The owner has to be signed in again before this, since the outsider's sign-in above also
    // applies to the controller that is still open.
    controller_test::triggerCommand(*controller, u"revokeCode"_s);
    ASSERT_TRUE(waitForMessage(u"Code revoked"_s));
    ASSERT_TRUE(waitUntil([&] { return !controller->code().has_value(); }));
    EXPECT_TRUE(controller->command(u"generateCode"_s)->isVisible());
    controller_test::triggerCommand(*controller, u"generateCode"_s);
    // Only an exact match counts, so the earlier "New code ready — the old one no longer works"
    // does not satisfy this wait.
    ASSERT_TRUE(waitForMessage(u"New code ready"_s));
    EXPECT_TRUE(waitUntil([&] { return controller->code().has_value(); }));
}

TEST_F(TeamControllerTest, TheOwnerMakesSamAPlayerThenRemovesHimAfterAskingAndSamFallsBackToHisOwnTeam)
{
    // Sam has the team open on his own device while the owner works.
    signInAs("coach");
    QObject samsScreen;
    StreamRecorder<std::optional<Team>> samsTeam;
    // Opened while Sam is signed in, and its first value is awaited before the owner signs in. The
    // stream is expected to keep Sam's access from then on, otherwise his removal would not end
    // it.
    FilmSubscription samsStream = m_teams.teamStream(u"T1"_s, &samsScreen, samsTeam.onValue(), samsTeam.onError());
    ASSERT_TRUE(waitUntil([&] { return samsTeam.values.size() == 1; }));

    std::unique_ptr<TeamController> controller = open(resolvedAs("owner"));
    m_prompts.choose = u"makePlayer"_s;
    runTask(controller->openMemberMenu(uid("coach")));
    // The entry for the role Sam already has is listed but disabled. The trailing " (off)" is
    // added by the scripted prompts.
    EXPECT_EQ(m_prompts.menus.value(0), u"Coach (current) (off), Make player, Remove from team"_s);
    ASSERT_TRUE(waitForMessage(u"Sam is now a player"_s));
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("coach")).value(u"role"_s).toString(), u"player"_s);
    ASSERT_TRUE(waitUntil([&] {
        return controller->members()->index(1).data(TeamMembersModel::RoleLabelRole).toString() == u"Player"_s;
    }));

    // The owner's own row has no menu.
    runTask(controller->openMemberMenu(uid("owner")));
    EXPECT_EQ(m_prompts.menus.size(), 1);

    // Declined first: the question is asked but the member document has to stay. The second round,
    // answered with yes, deletes it.
    m_prompts.confirmAnswer = false;
    m_prompts.choose = u"removeMember"_s;
    runTask(controller->openMemberMenu(uid("coach")));
    EXPECT_EQ(m_prompts.confirms.value(0),
              u"Remove player? | Sam will lose access to the team's film. They can rejoin with a code."_s);
    EXPECT_TRUE(exists(u"teams/T1/members/"_s + uid("coach")));
    m_prompts.confirmAnswer = true;
    runTask(controller->openMemberMenu(uid("coach")));
    ASSERT_TRUE(waitForMessage(u"Removed Sam"_s));
    EXPECT_FALSE(exists(u"teams/T1/members/"_s + uid("coach")));
    EXPECT_TRUE(waitUntil([&] { return controller->members()->rowCount() == 2; }));

    // His open team stream ends with the refusal, and nothing more comes through it.
    ASSERT_TRUE(waitUntil([&] { return !samsTeam.errors.isEmpty(); }));
    // Exactly one error, after which the subscription counts as inactive.
    EXPECT_EQ(samsTeam.errors, QStringList{u"permission-denied"_s});
    EXPECT_FALSE(samsStream.isActive());

    // Sam's user document was seeded with T1 as the active team, yet resolving now has to give his
    // own team instead of failing.
    const ResolvedTeam sam = resolvedAs("coach");
    EXPECT_TRUE(sam.isOwn);
    EXPECT_NE(sam.teamId, u"T1"_s);
}

// A member's menu never does nothing without a word: asked for while another change is being
// saved, for a member who is gone, or with an entry the member's role made moot while it was open.
TEST_F(TeamControllerTest, AMemberMenuThatCannotActSaysWhy)
{
    std::unique_ptr<TeamController> controller = open(resolvedAs("owner"));
    // The controller's texts are UTF-16 constants and are converted once for the comparisons
    // below.
    const QString stillSaving = QString::fromUtf16(TeamController::kStillSaving);

    // Sam is already a coach: the entry that would make him one says so.
    m_prompts.choose = u"makeCoach"_s;
    // The scripted prompts return the disabled "current role" entry as chosen, which stands for a
    // role that changed while the menu was open.
    runTask(controller->openMemberMenu(uid("coach")));
    EXPECT_EQ(messages().value(0), u"Sam is already a coach."_s);

    // Someone no longer on the team.
    runTask(controller->openMemberMenu(u"gone-uid"_s));
    EXPECT_EQ(messages().value(1), QString::fromUtf16(TeamController::kMemberGone));

    // While a change is being saved, neither the menu nor its entries run anything.
    app().database()->setReachable(false);
    // Detached, because the write can't finish while the database is unreachable and waiting for
    // it here would block the test. The controller stays busy until the connection is back.
    controller->detach(controller->setMemberRole(uid("player"), u"coach"_s), QString());
    ASSERT_TRUE(controller->isBusy());
    EXPECT_FALSE(controller->members()->index(2).data(TeamMembersModel::MenuEnabledRole).toBool());
    const int menusBefore = int(m_prompts.menus.size());
    runTask(controller->openMemberMenu(uid("coach")));
    EXPECT_EQ(int(m_prompts.menus.size()), menusBefore);
    // Called directly, past the menu. It must refuse before asking, so no question is recorded
    // even though the prompts would have said yes.
    runTask(controller->removeMember(uid("coach")));
    EXPECT_TRUE(m_prompts.confirms.isEmpty());
    // Skips the two messages from the earlier steps. The menu and the removal each add one of
    // their own.
    EXPECT_EQ(messages().mid(2), (QStringList{stillSaving, stillSaving}));

    app().database()->setReachable(true);
    ASSERT_TRUE(waitUntil([&] { return !controller->isBusy(); }));
    // Only the ending is compared, because the player has no stored name and the start of the
    // message is the fallback label.
    EXPECT_TRUE(messages().last().endsWith(u" is now a coach"_s)) << messages().last().toStdString();
    EXPECT_TRUE(controller->members()->index(2).data(TeamMembersModel::MenuEnabledRole).toBool());
    EXPECT_EQ(controller->members()->index(2).data(TeamMembersModel::RoleLabelRole).toString(), u"Coach"_s);
}

TEST_F(TeamControllerTest, RenamingStoresTheTrimmedNameAndBlanksWriteNothing)
{
    std::unique_ptr<TeamController> controller = open(resolvedAs("owner"));
    // Only the outer blanks go: "  Eagles 12U " is stored as "Eagles 12U", with the inner space
    // kept.
    m_prompts.nameAnswer = u"  Eagles 12U "_s;
    runTask(controller->rename());
    EXPECT_EQ(m_prompts.nameAsks, (QStringList{u"Hawks"_s}));
    EXPECT_EQ(read(u"teams/T1"_s).value(u"name"_s).toString(), u"Eagles 12U"_s);
    ASSERT_TRUE(waitUntil([&] { return controller->displayName() == u"Eagles 12U"_s; }));

    // Nothing is left after trimming, so the previous name has to survive.
    m_prompts.nameAnswer = u"   "_s;
    runTask(controller->rename());
    EXPECT_EQ(read(u"teams/T1"_s).value(u"name"_s).toString(), u"Eagles 12U"_s);
    // Renaming does not count as a change of team. Only switching and joining turn this true.
    EXPECT_FALSE(controller->changed());

    // Nothing for a coach: the command is not there and the flow writes nothing.
    std::unique_ptr<TeamController> coach = open(resolvedAs("coach"));
    m_prompts.nameAnswer = u"Owls"_s;
    // A perfectly good name is offered, so only the coach's role can be what stops the write.
    runTask(coach->rename());
    EXPECT_EQ(read(u"teams/T1"_s).value(u"name"_s).toString(), u"Eagles 12U"_s);
}

TEST_F(TeamControllerTest, SwitchingTeamsMakesTheResultTrueAndJoiningReloads)
{
    std::unique_ptr<TeamController> controller = open(resolvedAs("coach"));
    EXPECT_FALSE(controller->changed());
    ASSERT_TRUE(waitUntil([&] { return controller->teamRows().size() == 2; }));
    const QString own = controller->team()->ownTeamId;
    // Switching both reloads the page and stores the choice in activeFilmTeamId, so the new team
    // is also the one resolved next time.
    runTask(controller->switchTo(own));
    EXPECT_TRUE(controller->changed());
    ASSERT_TRUE(waitUntil([&] { return controller->loadState() == TeamController::LoadState::ready; }));
    EXPECT_EQ(controller->team()->teamId, own);
    EXPECT_TRUE(controller->team()->isOwn);
    EXPECT_EQ(read(u"users/"_s + uid("coach")).value(u"activeFilmTeamId"_s).toString(), own);

    // A join from the page (here: already on the team) reloads and says so.
    std::unique_ptr<TeamController> player = open(resolvedAs("player"));
    // The last value is alreadyMember. It selects the "You're already on" message, and changed()
    // still becomes true.
    m_prompts.joinAnswer = JoinTeamResult{u"T1"_s, u"Hawks"_s, true};
    runTask(player->joinAnother());
    EXPECT_TRUE(player->changed());
    EXPECT_TRUE(waitForMessage(u"You're already on Hawks."_s));
}

TEST_F(TeamControllerTest, AFailedResolutionShowsTheMessageAndEditProfileHandsTheOwnMember)
{
    signOut();
    // Without a signed-in user and without a team handed in, the controller's own attempt to
    // resolve one has to fail.
    std::unique_ptr<TeamController> failed = open(std::nullopt);
    EXPECT_EQ(failed->loadState(), TeamController::LoadState::failed);
    EXPECT_FALSE(failed->command(u"editProfile"_s)->isVisible());

    std::unique_ptr<TeamController> controller = open(resolvedAs("coach"));
    runTask(controller->editProfile());
    // The coach's own roster entry is passed on, not an empty one, so the sheet can start from the
    // stored name and photo.
    EXPECT_EQ(m_prompts.profiles, (QStringList{u"T1:"_s + uid("coach")}));
}

// ---- Joining ----

TEST_F(TeamControllerTest, JoiningAsAPlayerGreetsOnceMakesTheTeamPreferredAndResolvesToIt)
{
    seedCode(u"K7MQ2P"_s);
    signInAs("outsider");
    WelcomeRecorder welcome;
    JoinTeamController join(&m_teams, u"K7M-Q2P"_s);
    join.setPrompts(&welcome);
    EXPECT_EQ(join.code(), u"K7M-Q2P"_s);
    // A code given to the constructor is checked like a typed one, so the command is enabled
    // without any input.
    EXPECT_TRUE(join.command(u"continue"_s)->isEnabled());
    QSignalSpy finished(&join, &JoinTeamController::finished);
    runTask(join.validate());
    ASSERT_TRUE(join.preview().has_value());
    EXPECT_EQ(join.previewTitle(), u"Join Hawks as…"_s);
    // Validating only previews the team. The membership is written by joinAs(), after a role was
    // chosen.
    EXPECT_FALSE(exists(u"teams/T1/members/"_s + uid("outsider")));

    join.useDifferentCode();
    EXPECT_FALSE(join.preview().has_value());
    // Going back drops the preview but keeps the code, so it can be corrected instead of typed
    // again.
    EXPECT_EQ(join.code(), u"K7M-Q2P"_s);
    runTask(join.validate());
    runTask(join.joinAs(u"player"_s));
    EXPECT_EQ(welcome.welcomed, (QStringList{u"T1:player"_s}));
    ASSERT_EQ(finished.size(), 1);
    const auto result = finished.at(0).at(0).value<JoinTeamResult>();
    EXPECT_EQ(result.teamId, u"T1"_s);
    EXPECT_FALSE(result.alreadyMember);
    // Nothing was switched by hand: joining alone makes T1 the team that is resolved.
    const ResolvedTeam team = run(m_teams.resolveActiveTeam());
    EXPECT_EQ(team.teamId, u"T1"_s);
    EXPECT_EQ(team.role, u"player"_s);

    // Already on the team: the preview ends the screen at once, no role step, no greeting.
    JoinTeamController again(&m_teams, u"K7M-Q2P"_s);
    // The same recorder is used again, so a size that stays at 1 shows that no second greeting was
    // made.
    again.setPrompts(&welcome);
    QSignalSpy ended(&again, &JoinTeamController::finished);
    runTask(again.validate());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended.at(0).at(0).value<JoinTeamResult>().alreadyMember);
    EXPECT_EQ(welcome.welcomed.size(), 1);
}

TEST_F(TeamControllerTest, IncompleteCodesStartNothingAndACodeTriedTooOftenGetsTheUnknownText)
{
    signInAs("outsider");
    const struct {
        QString typed;
        bool looksValid;
    } codes[] = {
        {u"K7M-Q"_s, false}, {u"ABC-DE0"_s, false}, {u"ABO-DEF"_s, false}, {u"ABC-DEF"_s, true}, {QString(), false},
    };
    JoinTeamController join(&m_teams, QString());
    for (const auto& c : codes) {
        join.setCode(c.typed);
        EXPECT_EQ(join.codeLooksValid(), c.looksValid) << c.typed.toStdString();
        EXPECT_EQ(join.command(u"continue"_s)->isEnabled(), c.looksValid) << c.typed.toStdString();
    }
    join.setCode(u"K7M-Q"_s);
    // Runs the flow although its command is disabled. An incomplete code must start no preview and
    // show no error.
    runTask(join.validate());
    EXPECT_EQ(join.previewCount(), 0);
    EXPECT_TRUE(join.error().isEmpty());

    join.setCode(u"ABC-DEF"_s);
    QStringList errors;
    // The first try gets the text for an unknown code and the twelfth the general one. Where in
    // between the limit takes effect is deliberately not checked.
    for (int attempt = 0; attempt < 12; ++attempt) {
        runTask(join.validate());
        errors.append(join.error());
    }
    EXPECT_EQ(errors.first(), u"That code isn't valid. Check it with your head coach."_s);
    EXPECT_EQ(errors.last(), u"Couldn't join the team. Try again."_s);
    // Typing clears the error.
    join.setCode(u"ABC-DE"_s);
    EXPECT_TRUE(join.error().isEmpty());
}

// ---- The profile sheet ----

// The photo needs the backend's download server.
TEST(TeamProfilePhotoTest, APickedPhotoShowsAtOnceAndIsStoredOnlyOnSaveAsA256PixelPng)
{
    CloudTestApp cloud([](platform::CloudApp::Options& options) { options.startServer = true; });
    const QString uid = cloud.signUp(u"pat@example.com"_s);
    platform::DocumentStore backend = cloud.app().privilegedFirestore();
    ASSERT_TRUE(runTask(backend.doc(u"teams/T1"_s).set({{u"ownerId"_s, u"someone"_s}})));
    ASSERT_TRUE(runTask(backend.doc(u"teams/T1/members/"_s + uid).set({{u"uid"_s, uid}, {u"role"_s, u"player"_s}})));
    TeamService teams(cloud.app());
    QTemporaryDir folder;
    const QString photoPath = folder.filePath(u"me.png"_s);
    {
        // Kept in its own scope so that the file is closed, and its content flushed, before the
        // picker hands out the path.
        QFile file(photoPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(600, 400));
    }
    ScriptedPicker picker;
    // No member is passed, so the name and photo start empty. The last argument selects the
    // welcome form, with its own title and a skip command.
    TeamProfileController sheet(&teams, &picker, std::nullopt, u"T1"_s, true);
    EXPECT_EQ(sheet.name(), QString());
    EXPECT_EQ(sheet.photoUrl(), std::nullopt);
    EXPECT_EQ(sheet.title(), u"Welcome to the team"_s);
    EXPECT_TRUE(sheet.command(u"skip"_s)->isVisible());

    runTask(sheet.pickPhoto()); // cancelled: nothing changes
    EXPECT_FALSE(sheet.photoBytes().has_value());
    picker.path = photoPath;
    runTask(sheet.pickPhoto());
    // The preview keeps the picked size. Scaling to 256 by 256 shows only in the stored file.
    EXPECT_EQ(sheet.pickedImage().size(), QSize(600, 400));
    // Reads the document anew on each call, so the same helper serves the checks before and after
    // saving.
    auto stored = [&] { return runTask(backend.doc(u"teams/T1/members/"_s + uid).get())->data(); };
    EXPECT_FALSE(stored().contains(u"photoUrl"_s));

    sheet.setName(u" Pat "_s);
    QSignalSpy closed(&sheet, &TeamProfileController::closeRequested);
    QSignalSpy failures(&sheet, &ScreenController::messageRequested);
    // A task that yields no value counts as a failed save.
    EXPECT_TRUE(runTask(sheet.save()).value_or(false));
    EXPECT_EQ(controller_test::messageTexts(failures), QStringList());
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_EQ(stored().value(u"displayName"_s).toString(), u"Pat"_s);
    EXPECT_FALSE(stored().value(u"photoUrl"_s).toString().isEmpty());
    const QByteArray png = runTask(cloud.app().storage().getBytes(u"team_profiles/"_s + uid + u"/avatar.png"_s)).value();
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(256, 256));
}

// The roster fetches photos from the backend's download server.
TEST(TeamRosterPhotoTest, APhotoSavedAgainReplacesTheOneTheRosterShows)
{
    CloudTestApp cloud([](platform::CloudApp::Options& options) { options.startServer = true; });
    const QString uid = cloud.signUp(u"pat@example.com"_s);
    platform::DocumentStore backend = cloud.app().privilegedFirestore();
    ASSERT_TRUE(runTask(backend.doc(u"teams/T1"_s).set({{u"ownerId"_s, uid}, {u"name"_s, u"Hawks"_s}})));
    ASSERT_TRUE(runTask(backend.doc(u"teams/T1/members/"_s + uid).set({{u"uid"_s, uid}, {u"role"_s, u"owner"_s}})));
    ASSERT_TRUE(runTask(backend.doc(u"users/"_s + uid).set({{u"filmTeamId"_s, u"T1"_s}})));
    const auto filled = [](QColor colour) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    TeamService teams(cloud.app());
    // The red photo is stored before the controller exists, so the roster's first load already
    // finds it.
    ASSERT_TRUE(runTask(teams.updateMyProfile(u"Pat"_s, filled(Qt::red), u"T1"_s)));

    // Declared before the controller, which only holds a pointer to it, so it is destroyed after
    // the controller.
    CachedImageLoader images;
    KeptClipboard clipboard;
    TeamController::Dependencies dependencies;
    dependencies.teams = &teams;
    dependencies.images = &images;
    dependencies.photoSize = QSize(40, 40);
    dependencies.clipboard = &clipboard;
    TeamController controller(std::move(dependencies), runTask(teams.resolveActiveTeam()));
    // Gives an invalid colour while the row or its photo is missing. That equals neither red nor
    // blue, so the waits below simply go on. One pixel from the middle is enough because each
    // picture is a single colour.
    const auto shownColour = [&] {
        const int row = controller.members()->rowOf(uid);
        if (row < 0) {
            return QColor();
        }
        const QImage photo = controller.members()->index(row).data(Qt::DecorationRole).value<QImage>();
        return photo.isNull() ? QColor() : photo.pixelColor(photo.width() / 2, photo.height() / 2);
    };
    ASSERT_TRUE(waitUntil([&] { return shownColour() == QColor(Qt::red); }));

    // Saved again (the same file in storage, written anew): the roster fetches and shows the new one.
    ASSERT_TRUE(runTask(teams.updateMyProfile(u"Pat"_s, filled(Qt::blue), u"T1"_s)));
    EXPECT_TRUE(waitUntil([&] { return shownColour() == QColor(Qt::blue); }));
    // One fetch per saved photo. The waits read the row again and again, so a higher count would
    // mean that reading fetches anew, and a lower one that the second photo was never loaded.
    EXPECT_EQ(images.fetchCount(), 2);
}

TEST_F(TeamControllerTest, BadPhotosGetAClearMessageAndTheTypedNameStays)
{
    QTemporaryDir folder;
    const QString textPath = folder.filePath(u"notes.txt"_s);
    const QString hugePath = folder.filePath(u"huge.png"_s);
    {
        QFile text(textPath);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        QFile huge(hugePath);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte over the limit, made by resizing instead of writing. The content is no picture
        // either, so the size message shows that the size is judged first.
        ASSERT_TRUE(huge.resize(TeamProfileController::kMaxPhotoBytes + 1));
    }
    signInAs("player");
    ScriptedPicker picker;
    TeamProfileController sheet(&m_teams, &picker, std::nullopt, u"T1"_s, false);
    QSignalSpy messages(&sheet, &ScreenController::messageRequested);
    EXPECT_FALSE(sheet.command(u"skip"_s)->isVisible());

    picker.path = hugePath;
    runTask(sheet.pickPhoto());
    EXPECT_FALSE(sheet.photoBytes().has_value());
    EXPECT_EQ(controller_test::messageTexts(messages), (QStringList{u"Choose a photo under 20 MB."_s}));

    picker.path = textPath;
    runTask(sheet.pickPhoto());
    // A small text file is accepted as bytes and just gives no preview. It is refused only on
    // saving.
    ASSERT_TRUE(sheet.photoBytes().has_value());
    EXPECT_TRUE(sheet.pickedImage().isNull());
    sheet.setName(u"Pat"_s);
    QSignalSpy closed(&sheet, &TeamProfileController::closeRequested);
    // The fallback is true, so a save that yields no value fails this check instead of passing as
    // a refusal.
    EXPECT_FALSE(runTask(sheet.save()).value_or(true));
    EXPECT_EQ(closed.size(), 0);
    const QString shown = controller_test::messageTexts(messages).last();
    EXPECT_TRUE(shown.startsWith(u"Couldn't save your profile: "_s)) << shown.toStdString();
    // Some reason has to follow the prefix, whatever its wording.
    EXPECT_GT(shown.size(), QStringLiteral("Couldn't save your profile: ").size());
    EXPECT_EQ(sheet.name(), u"Pat"_s);
    EXPECT_FALSE(sheet.isBusy());
    // The save is all or nothing: the bad photo also keeps the typed name from being stored.
    EXPECT_FALSE(read(u"teams/T1/members/"_s + uid("player")).contains(u"displayName"_s));
}

TEST_F(TeamControllerTest, TheOwnerOfABrandNewTeamSavesTheProfileOnTheFirstTry)
{
    // Signing up also signs in, so the new user is the one whose team is resolved next. Unlike the
    // seeded users, this one has no team document prepared by the test.
    m_cloud.signUp(u"newcoach@example.com"_s);
    const ResolvedTeam team = run(m_teams.resolveActiveTeam());
    ASSERT_TRUE(team.isOwn);
    std::optional<TeamMember> member = run(m_teams.myMember(team.teamId));
    // No picker is needed, as this test saves only a name.
    TeamProfileController sheet(&m_teams, nullptr, member, team.teamId, false);
    sheet.setName(u"Coach Kim"_s);
    EXPECT_TRUE(runTask(sheet.save()).value_or(false));
    const auto current = app().auth().currentUser();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(read(u"teams/"_s + team.teamId + u"/members/"_s + current->uid).value(u"displayName"_s).toString(),
              u"Coach Kim"_s);
}
