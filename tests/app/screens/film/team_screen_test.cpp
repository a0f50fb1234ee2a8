// The team page, the join screen, the profile sheet and the public upload page in the whole
// window, driven as their users would: clicks, typing, what is shown.

#include <app/controllers/film/film_room_controller.h>
#include <app/controllers/film/team_controller.h>
#include <app/controllers/film/team_members_model.h>
#include <app/models/film/join_team_result.h>
#include <app/screens/film/film_room_screen.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/film/public_upload_screen.h>
#include <app/screens/film/team_profile_sheet.h>
#include <app/screens/film/team_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/film/team_members_view.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>

#include <platform/documents/document_database.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/timestamp.h>
#include <platform/film/film_room_rules.h>
#include <platform/functions/function_dispatcher.h>

#include <tests/app/support/app_window_fixture.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shared between a test and the function it registers, so the count stays valid for whichever of
// the two lives longer.
struct ResolveCalls {
    int count = 0;
};

// The pointer is taken by value and so lives in the coroutine's own frame, whatever becomes of the
// caller. The answer is a working link's, so a call would be counted and not fail for want of a
// reply.
QCoro::Task<QVariantMap> countResolve(std::shared_ptr<ResolveCalls> calls, QVariantMap)
{
    ++calls->count;
    co_return QVariantMap{{u"status"_s, u"active"_s}};
}

} // namespace

// Gives each test the same small team: T1 "Hawks" with an owner, a coach named Sam and a join code
// used 3 times. The accounts "player" and "outsider" exist without a member document, so a test
// can add one or let the user join. Tests set what differs first, then open the pages through
// openFilmRoomAs() and openTeamPage() or push a screen themselves, and compare what is shown with
// what read() finds stored.
class TeamScreenTest : public AppWindowFixture {
protected:
    // The accounts come first, because the document paths below are built from their uids. Signing
    // out afterwards leaves each test to choose its user, or none, as the upload test does. The
    // owner's user document names T1 as the own team, the coach's as the active one, so the coach
    // has a team of his own besides.
    void SetUp() override
    {
        for (const char* name : {"outsider", "player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        cloud.signOut();
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        seed(u"teams/T1/members/"_s + uid("owner"), {{u"uid"_s, uid("owner")}, {u"role"_s, u"owner"_s}});
        seed(u"teams/T1/members/"_s + uid("coach"),
             {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}, {u"displayName"_s, u"Sam"_s}});
        seed(u"users/"_s + uid("owner"), {{u"filmTeamId"_s, u"T1"_s}});
        seed(u"users/"_s + uid("coach"), {{u"activeFilmTeamId"_s, u"T1"_s}});
        seed(u"teamCodes/K7MQ2P"_s, {{u"teamId"_s, u"T1"_s},
                                     {u"active"_s, true},
                                     {u"uses"_s, 3},
                                     {u"createdBy"_s, uid("owner")},
                                     {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    }

    // A name that was not signed up gives an empty string, which would silently cut a document
    // path short.
    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }
    // Works with nobody signed in, as SetUp needs. The assertion returns from this helper alone:
    // the test is marked as failed but goes on after the call.
    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }
    // A read without a result becomes an empty map, just like a document without data. Tests that
    // expect a member to be gone check for that empty map.
    QVariantMap read(const QString& path)
    {
        return testing_support::runTask(cloud.app().privilegedFirestore().doc(path).get())
            .value_or(platform::DocumentSnapshot())
            .data();
    }

    // Signs in before the app starts, so the app comes up with that user; preferences a test needs
    // must be stored before this call. The result is null if the room never appeared, which
    // callers assert on before going further.
    FilmRoomScreen* openFilmRoomAs(const char* who)
    {
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        startApp();
        // The task of push() ends when the page closes. Waiting for it here would block the test,
        // so it is let go.
        detachTask(navigator()->push(new FilmRoomScreen(u"flag"_s)), nullptr, QString());
        FilmRoomScreen* room = waitFor<FilmRoomScreen>();
        if (room != nullptr) {
            testing_support::waitUntil([room] { return room->bodyPage() != u"loading"_s; });
        }
        return room;
    }
    // Goes through the film room's own button, so the room must have left its loading page.
    // Callers check the result for null.
    TeamScreen* openTeamPage(FilmRoomScreen* room)
    {
        auto* button = room->findChild<QAbstractButton*>(u"film-room-team"_s);
        click(button);
        TeamScreen* page = waitFor<TeamScreen>();
        if (page != nullptr) {
            // The members card loads on its own and may still be busy when the page already has
            // content, so both are waited for.
            testing_support::waitUntil([page] {
                return page->bodyPage() == u"content"_s
                       && page->controller()->membersState() != TeamController::CardState::loading;
            });
            testing_support::runUntilIdle();
        }
        return page;
    }
    // Finds hidden widgets too, which lets tests check that a button exists but is not visible.
    // Without a match it returns null, and most callers use the result directly.
    template <typename W>
    static W* child(QWidget* parent, const QString& name)
    {
        return parent->findChild<W*>(name);
    }
    // Empty both when no message is up and when the window has no host for messages yet.
    QString message() const
    {
        auto* host = root->findChild<TransientMessageHost*>();
        return host != nullptr ? host->currentText() : QString();
    }
    // Compares the whole text, so a message with a variable ending needs its own check on
    // message(), as in the refused switch.
    bool waitForMessage(const QString& text)
    {
        return testing_support::waitUntil([&] { return message() == text; });
    }

    // From the short account name to the uid given at sign-up.
    QHash<QString, QString> m_uids;
};

// The code is stored as K7MQ2P, shown in two groups as K7M-Q2P and copied without the dash. The
// usage line takes its 3 from the seeded document.
TEST_F(TeamScreenTest, TheOwnerSeesEverySectionCopiesTheCodeAndBacksOutUnchanged)
{
    FilmRoomScreen* room = openFilmRoomAs("owner");
    ASSERT_NE(room, nullptr);
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<QLabel>(page, u"team-name"_s)->text(), u"Hawks"_s);
    EXPECT_EQ(child<QLabel>(page, u"team-role"_s)->text(), u"Owner"_s);
    EXPECT_TRUE(child<AppIconButton>(page, u"team-rename"_s)->isVisible());
    // T1 is the owner's own and only team here, so there is nothing to switch to.
    EXPECT_FALSE(child<QWidget>(page, u"team-switcher"_s)->isVisible());
    // The code may arrive after the rest of the page, hence a wait of its own before its text is
    // read.
    testing_support::waitUntil([&] { return child<QLabel>(page, u"team-code"_s)->isVisible(); });
    EXPECT_EQ(child<QLabel>(page, u"team-code"_s)->text(), u"K7M-Q2P"_s);
    EXPECT_EQ(child<QLabel>(page, u"team-code-usage"_s)->text(), u"3 of 35 uses · coaches enter it under Join a team."_s);
    EXPECT_TRUE(child<AppButton>(page, u"team-regenerate-code"_s)->isVisible());
    // The deployment has no web address here: the link card says why and offers nothing.
    EXPECT_EQ(child<QLabel>(page, u"team-link-text"_s)->text(),
              u"Upload links need the team's web address, which isn't set up on this computer."_s);
    EXPECT_FALSE(child<AppButton>(page, u"team-create-link"_s)->isVisible());
    // The owner and Sam; the other two accounts are not members.
    EXPECT_EQ(page->membersView()->model()->rowCount(), 2);

    click(child<AppIconButton>(page, u"team-copy-code"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"K7MQ2P"_s);
    EXPECT_TRUE(waitForMessage(u"Code copied"_s));

    // Escape closes the page with false: the film room keeps its team.
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return navigator()->currentPage() == room; }));
    // Lets the room act on the page's answer first; a reload set off by mistake would otherwise go
    // unnoticed.
    testing_support::runUntilIdle();
    EXPECT_EQ(room->bodyPage(), u"tabs"_s);
}

TEST_F(TeamScreenTest, TheOwnerRenamesAndMakesSamAPlayerFromTheRowMenu)
{
    // Has to be stored before the app starts. In a light window a dialog with the dark look cannot
    // have got it from the window.
    preferences.put(u"theme_mode"_s, QString(u"light"_s));
    FilmRoomScreen* room = openFilmRoomAs("owner");
    ASSERT_NE(room, nullptr);
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);

    click(child<AppIconButton>(page, u"team-rename"_s));
    AppDialog* dialog = nullptr;
    // The dialog is looked up afresh on each turn and kept in the outer variable, so after the
    // wait the pointer is the one just found.
    ASSERT_TRUE(testing_support::waitUntil([&] { return (dialog = root->findChild<AppDialog*>(u"teamNameDialog"_s)) != nullptr; }));
    // The page's dialogs take its dark look in a light window.
    ASSERT_EQ(AppTheme::of(navigator()).brightness, Brightness::light);
    EXPECT_EQ(AppTheme::of(dialog).brightness, Brightness::dark);
    auto* field = dialog->findChild<AppTextField*>(u"teamNameField"_s);
    // Selecting the old name makes the typing replace it; otherwise "Hawks" would stay in the
    // field. The spaces around the new name must be gone in the stored one.
    field->lineEdit()->selectAll();
    type(field->lineEdit(), u"  Eagles 12U "_s);
    click(dialog->actionButton());
    // Checks the stored name first and the label after it, since the page shows the new name once
    // it has loaded again.
    ASSERT_TRUE(testing_support::waitUntil([&] { return read(u"teams/T1"_s).value(u"name"_s) == u"Eagles 12U"_s; }));
    EXPECT_TRUE(testing_support::waitUntil([&] { return child<QLabel>(page, u"team-name"_s)->text() == u"Eagles 12U"_s; }));

    // The page reloads after the rename: the roster is back once its rows have their buttons.
    TeamMembersView* members = page->membersView();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !members->menuButtonRect(1).isEmpty(); }));
    const QRect button = members->menuButtonRect(1);
    // Row 0 is the owner, whose row offers no menu. An empty rectangle stands for a row without a
    // button.
    EXPECT_TRUE(members->menuButtonRect(0).isEmpty());
    // The button is an area within the view and not a widget of its own, so the click goes to the
    // viewport at its centre.
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, button.center());
    PopupMenu* menu = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (menu = root->findChild<PopupMenu*>(u"member"_s)) != nullptr; }));
    QStringList entries;
    for (const PopupMenu::Item& item : menu->items()) {
        // The suffix records disabled entries, so one comparison covers texts, order and which
        // entries can be chosen.
        entries.append(item.text + (item.enabled ? QString() : u" (off)"_s));
    }
    EXPECT_EQ(entries, (QStringList{u"Coach (current) (off)"_s, u"Make player"_s, u"Remove from team"_s}));
    // Entry 1 is "Make player"; entry 0 is the current role and disabled.
    menu->choose(1);
    EXPECT_TRUE(waitForMessage(u"Sam is now a player"_s));
    // Read without a wait: by the time the message is up, the role must already be stored.
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("coach")).value(u"role"_s).toString(), u"player"_s);
}

// The owner makes a player a coach from the row menu and goes on with the same member: while the
// change is being saved the menu says why it does not open, once saved it shows the new role at
// once and "Remove from team" works.
TEST_F(TeamScreenTest, AfterMakeCoachTheMembersMenuShowsTheNewRoleAndRemovingWorks)
{
    // Pat is added before the page opens, so that the roster loads with three rows.
    seed(u"teams/T1/members/"_s + uid("player"),
         {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}, {u"displayName"_s, u"Pat"_s},
          {u"joinedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(5000))}});
    FilmRoomScreen* room = openFilmRoomAs("owner");
    ASSERT_NE(room, nullptr);
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);
    TeamMembersView* members = page->membersView();
    ASSERT_TRUE(testing_support::waitUntil([&] { return members->model()->rowCount() == 3; }));
    // The owner and Sam take rows 0 and 1. The next line makes sure Pat really is in row 2 before
    // clicks are aimed there.
    const int patRow = 2;
    ASSERT_EQ(members->model()->index(patRow, 0).data().toString(), u"Pat"_s);
    // Asks for the button's place at each call, as the roster may have been laid out anew. The
    // limit of 1000 ms keeps the case short in which no menu is expected; the pointer then stays
    // null.
    const auto openMenu = [&]() -> PopupMenu* {
        QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, members->menuButtonRect(patRow).center());
        PopupMenu* menu = nullptr;
        testing_support::waitUntil([&] { return (menu = root->findChild<PopupMenu*>(u"member"_s)) != nullptr; }, 1000);
        return menu;
    };
    const auto entries = [](const PopupMenu* menu) {
        QStringList shown;
        for (const PopupMenu::Item& item : menu->items()) {
            shown.append(item.text + (item.enabled ? QString() : u" (off)"_s));
        }
        return shown;
    };

    PopupMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList{u"Make coach"_s, u"Player (current) (off)"_s, u"Remove from team"_s}));
    // The backend is slow to answer: the change stays in flight.
    cloud.app().database()->setReachable(false);
    menu->choose(0);
    // Waits until the change is under way, so that the next click falls into the time of saving
    // and not before it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->controller()->isBusy(); }));
    // The old menu has to be gone, or openMenu() would find it and take it for a new one.
    ASSERT_TRUE(testing_support::waitUntil([&] { return root->findChild<PopupMenu*>(u"member"_s) == nullptr; }));

    // Asked for meanwhile, the menu says why it does nothing.
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_TRUE(waitForMessage(QString::fromUtf16(TeamController::kStillSaving)));

    // Lets the held-back change finish; the success message marks its end.
    cloud.app().database()->setReachable(true);
    ASSERT_TRUE(waitForMessage(u"Pat is now a coach"_s));
    // No wait here: the row must carry the new role as soon as the message is up, without another
    // load.
    EXPECT_EQ(members->model()->index(patRow, 0).data(TeamMembersModel::RoleLabelRole).toString(), u"Coach"_s);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList{u"Coach (current) (off)"_s, u"Make player"_s, u"Remove from team"_s}));
    // Entry 2, "Remove from team", acts after a confirmation, so the test has to answer the dialog
    // before the member goes.
    menu->choose(2);
    AppDialog* confirm = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (confirm = root->findChild<AppDialog*>(u"teamConfirmDialog"_s)) != nullptr; }));
    click(confirm->actionButton());
    EXPECT_TRUE(waitForMessage(u"Removed Pat"_s));
    // The row leaving the roster and the document leaving the database are separate effects, so
    // both are checked.
    EXPECT_TRUE(testing_support::waitUntil([&] { return members->model()->rowCount() == 2; }));
    EXPECT_TRUE(read(u"teams/T1/members/"_s + uid("player")).isEmpty());
}

TEST_F(TeamScreenTest, ACoachSwitchesToTheOwnTeamAndTheFilmRoomFollowsOnBack)
{
    FilmRoomScreen* room = openFilmRoomAs("coach");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->controller()->team()->teamId, u"T1"_s);
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);
    // Renaming and a new code are for the owner; in T1 the coach sees neither button.
    EXPECT_FALSE(child<AppIconButton>(page, u"team-rename"_s)->isVisible());
    EXPECT_FALSE(child<AppButton>(page, u"team-regenerate-code"_s)->isVisible());
    // No id for the coach's own team is seeded, so it is taken from the controller. The switcher's
    // row for that team carries the id in its object name.
    const QString own = page->controller()->team()->ownTeamId;
    AppButton* ownRow = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (ownRow = child<AppButton>(page, u"team-row-"_s + own)) != nullptr; }));
    EXPECT_TRUE(child<QWidget>(page, u"team-switcher"_s)->isVisible());
    click(ownRow);
    // team() can be empty while a switch is going on, so it is tested before it is used.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page->controller()->team() && page->controller()->team()->isOwn; }));

    click(page->findChild<AppTopBar*>()->backButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return navigator()->currentPage() == room; }));
    // The room does not follow while the page is open on top of it; the answer given on going back
    // makes it resolve its team again.
    EXPECT_TRUE(testing_support::waitUntil([&] { return room->controller()->team() && room->controller()->team()->teamId == own; }));
}

// A player the coach took off the team finds his own team: its roster lists him by the name his
// account bears, not by the fallback made of his uid.
TEST_F(TeamScreenTest, ARemovedPlayerSeesHisOwnTeamListHimByHisName)
{
    // The display name belongs to the account signed in, so the player signs in before it is
    // changed; openFilmRoomAs() then signs him in again.
    cloud.signIn(u"player@example.com"_s);
    ASSERT_TRUE(testing_support::runTask(cloud.app().auth().updateProfile(u"Riley Stone"_s, std::nullopt)));
    // He had chosen the team, whose owner has since removed his member document.
    seed(u"users/"_s + uid("player"), {{u"activeFilmTeamId"_s, u"T1"_s}});
    FilmRoomScreen* room = openFilmRoomAs("player");
    ASSERT_NE(room, nullptr);
    // The user document still points to T1, but no member document backs it, so the room must
    // settle on his own team.
    ASSERT_TRUE(testing_support::waitUntil([&] { return room->controller()->team() && room->controller()->team()->isOwn; }));
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);
    const QAbstractItemModel* members = page->membersView()->model();
    ASSERT_TRUE(testing_support::waitUntil([&] { return members->rowCount() == 1; }));
    // The name has to come from the account: neither a member document nor a name for him is
    // seeded.
    EXPECT_EQ(members->index(0, 0).data(Qt::DisplayRole).toString(), u"Riley Stone"_s);
    EXPECT_EQ(members->index(0, 0).data(TeamMembersModel::RoleLabelRole).toString(), u"Owner"_s);
}

TEST_F(TeamScreenTest, ASwitchWhoseWriteIsRefusedSaysWhyAndStaysOnTheTeamShown)
{
    FilmRoomScreen* room = openFilmRoomAs("coach");
    ASSERT_NE(room, nullptr);
    TeamScreen* page = openTeamPage(room);
    ASSERT_NE(page, nullptr);
    // Page and switcher are loaded under the normal rules; the refusal is set up after that, so it
    // strikes the switch alone.
    const QString own = page->controller()->team()->ownTeamId;
    AppButton* ownRow = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (ownRow = child<AppButton>(page, u"team-row-"_s + own)) != nullptr; }));

    // The backend's rules as they are, except that the coach's own user document takes no write.
    auto rules = platform::FilmRoomRules::make();
    // Captured by value below, because the rule stays with the database and is asked long after
    // this point. It compares whole paths, so writes to other documents pass as before.
    const QString refused = u"users/"_s + uid("coach");
    rules->refuseWhen(platform::DocumentRules::kWrite,
                      [refused](const platform::DocumentRules::Request& request) { return request.path == refused; });
    cloud.app().database()->setRules(rules);

    click(ownRow);
    ASSERT_TRUE(testing_support::waitUntil([&] { return message().startsWith(u"Something went wrong: "_s); }));
    // The message carries the error's own text after the fixed beginning, so the code is looked
    // for inside it; the full message is printed if it is absent.
    EXPECT_TRUE(message().contains(u"permission-denied"_s)) << message().toStdString();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !page->controller()->isBusy(); }));
    testing_support::runUntilIdle();
    // The page and the stored choice must agree: a switch shown but not saved would come undone at
    // the next start.
    EXPECT_EQ(page->controller()->team()->teamId, u"T1"_s);
    EXPECT_EQ(read(u"users/"_s + uid("coach")).value(u"activeFilmTeamId"_s).toString(), u"T1"_s);
    // The switcher marks the team shown, not the one clicked, and the own team can be tried again.
    AppButton* active = child<AppButton>(page, u"team-row-T1"_s);
    // Both rows are looked up again, since a switcher rebuilt after the failure would leave the
    // earlier pointer dangling.
    ownRow = child<AppButton>(page, u"team-row-"_s + own);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(ownRow, nullptr);
    EXPECT_EQ(active->iconName(), u"radio_button_checked"_s);
    EXPECT_EQ(ownRow->iconName(), u"radio_button_unchecked"_s);
    EXPECT_TRUE(ownRow->isEnabled());

    // Backing out after the failed switch still answers true: the film room resolves again and
    // stays on the team.
    click(page->findChild<AppTopBar*>()->backButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return navigator()->currentPage() == room; }));
    testing_support::runUntilIdle();
    EXPECT_TRUE(testing_support::waitUntil([&] { return room->controller()->team() && room->controller()->team()->teamId == u"T1"_s; }));
}

TEST_F(TeamScreenTest, JoiningWithACheckedCodeAsAPlayerSkipsTheWelcomeAndAnswersTheTeam)
{
    // As in the rename test, a light window makes sure that the sheet's dark look is its own.
    preferences.put(u"theme_mode"_s, QString(u"light"_s));
    cloud.signIn(u"outsider@example.com"_s);
    startApp();
    // The task is kept this time, because the value the page closes with is part of what is
    // tested. With true as second argument the screen checks the code by itself, without a click
    // on Continue.
    QCoro::Task<QVariant> pushed = navigator()->push(new JoinTeamScreen(u"k7mq2p"_s, true));
    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->codeField()->text(), u"K7M-Q2P"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return join->step() == u"role"_s; }));
    // One check for the code handed over; showing the role step must not set off another.
    EXPECT_EQ(join->checkCount(), 1);
    EXPECT_EQ(join->previewTitle()->text(), u"Join Hawks as…"_s);

    // Choosing a role is the join itself; the welcome sheet comes after it.
    click(join->roleCard(u"player"_s));
    TeamProfileSheet* sheet = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (sheet = root->findChild<TeamProfileSheet*>()) != nullptr && sheet->isVisible(); }));
    EXPECT_EQ(child<QLabel>(sheet, u"team-profile-title"_s)->text(), u"Welcome to the team"_s);
    // The window is light; the sheet takes the dark look of the page it rises over.
    ASSERT_EQ(AppTheme::of(navigator()).brightness, Brightness::light);
    EXPECT_EQ(AppTheme::of(sheet).brightness, Brightness::dark);
    EXPECT_EQ(sheet->nameField()->text(), QString());
    // The greeting has the keyboard on the name field as it opens, and keeps it while it rises.
    EXPECT_TRUE(testing_support::waitUntil([&] { return QApplication::focusWidget() == sheet->nameField()->lineEdit(); }));
    // Outlasts the rise of the sheet, so that a focus lost along the way shows up in the next
    // line.
    QTest::qWait(400);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameField()->lineEdit());
    // Typed at whatever has the focus and not at the field directly, so the text arrives only if
    // the keyboard really is there.
    QTest::keyClicks(QApplication::focusWidget(), u"Ann"_s);
    EXPECT_EQ(sheet->nameField()->text(), u"Ann"_s);
    click(child<AppButton>(sheet, u"team-profile-skip"_s));

    // Ends once the page has closed and given its answer. A task can be moved but not copied,
    // hence std::move.
    const std::optional<QVariant> result = testing_support::runTask(std::move(pushed));
    ASSERT_TRUE(result.has_value());
    // Checked before value(), which would return a default-made result for another type and blur
    // the cause of a failure.
    ASSERT_EQ(result->typeId(), qMetaTypeId<JoinTeamResult>());
    EXPECT_EQ(result->value<JoinTeamResult>().teamId, u"T1"_s);
    // Skipping the sheet does not undo the join: the member document stays, with the role chosen.
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("outsider")).value(u"role"_s).toString(), u"player"_s);
}

TEST_F(TeamScreenTest, AJoinRefusedAfterTheCheckKeepsTheCodeAndTheNextCheckShowsTheRoleStepReady)
{
    cloud.signIn(u"outsider@example.com"_s);
    startApp();
    detachTask(navigator()->push(new JoinTeamScreen(u"k7mq2p"_s, true)), nullptr, QString());
    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return join->step() == u"role"_s; }));
    testing_support::runUntilIdle();
    // Looked up once and read again after the second check, so the same spinner is followed
    // through the refused join.
    auto* spinner = child<QWidget>(join, u"join-team-role-spinner"_s);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(join->differentCodeButton()->isVisible());

    // The code stops working between the check and the join.
    seed(u"teamCodes/K7MQ2P"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, false}, {u"uses"_s, 3}});
    // The page still shows the earlier check's good answer, so the refusal can only come from the
    // join.
    click(join->roleCard(u"coach"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return join->step() == u"code"_s; }));
    EXPECT_EQ(join->codeField()->errorText(), u"That code isn't valid. Check it with your head coach."_s);
    EXPECT_EQ(join->codeField()->text(), u"K7M-Q2P"_s);
    EXPECT_TRUE(join->codeField()->isEnabled());
    // The refused join must leave no member document behind.
    EXPECT_TRUE(read(u"teams/T1/members/"_s + uid("outsider")).isEmpty());

    // Working again, the next check shows the role step ready to choose, not as the refused join
    // left it.
    seed(u"teamCodes/K7MQ2P"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 3}});
    // The code was kept, so Continue is enough; nothing has to be typed again.
    click(join->continueButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return join->step() == u"role"_s; }));
    testing_support::runUntilIdle();
    EXPECT_EQ(join->previewTitle()->text(), u"Join Hawks as…"_s);
    EXPECT_TRUE(join->roleCard(u"coach"_s)->isEnabled());
    EXPECT_TRUE(join->roleCard(u"player"_s)->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(join->differentCodeButton()->isVisible());
    // The first check came with the screen, the second from Continue. The refused join does not
    // count as a check.
    EXPECT_EQ(join->checkCount(), 2);
}

TEST_F(TeamScreenTest, ACheckTakesNoInputNorSecondCheckWhileOutAndItsPageShowsItsAnswer)
{
    cloud.signIn(u"outsider@example.com"_s);
    startApp();
    // With false the code is filled in but not checked, so the test can catch the moment when the
    // check goes out.
    detachTask(navigator()->push(new JoinTeamScreen(u"k7mq2p"_s, false)), nullptr, QString());
    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    testing_support::runUntilIdle();

    // The check is out as soon as it is asked for: the code and Continue are unavailable at once,
    // before the page has painted its busy look, so neither typing nor a second check gets in.
    click(join->continueButton());
    EXPECT_FALSE(join->codeField()->isEnabled());
    EXPECT_FALSE(join->continueButton()->isEnabled());
    // Three ways in are tried while the check is out: a typed letter, Return in the field and a
    // second click. The text must stay as it was and the count at 1.
    type(join->codeField()->lineEdit(), u"x"_s);
    QTest::keyClick(join->codeField()->lineEdit(), Qt::Key_Return);
    click(join->continueButton());
    EXPECT_EQ(join->codeField()->text(), u"K7M-Q2P"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return join->step() == u"role"_s; }));
    testing_support::runUntilIdle();
    EXPECT_EQ(join->checkCount(), 1);
    EXPECT_EQ(join->previewTitle()->text(), u"Join Hawks as…"_s);
    EXPECT_TRUE(join->roleCard(u"coach"_s)->isEnabled());
    EXPECT_TRUE(join->differentCodeButton()->isVisible());
    // A widget with updates switched off does not repaint, so leaving them off would freeze the
    // page on its old look.
    EXPECT_TRUE(join->codeField()->updatesEnabled());

    // A refused check from the code step: the page paints again, with the error and no spinner.
    click(join->differentCodeButton());
    // Without a wait: going back to the code step takes effect within the click.
    ASSERT_EQ(join->step(), u"code"_s);
    seed(u"teamCodes/K7MQ2P"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, false}, {u"uses"_s, 3}});
    click(join->continueButton());
    // The step stays "code" throughout a refused check, so the error text is the sign that the
    // answer has come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !join->codeField()->errorText().isEmpty(); }));
    testing_support::runUntilIdle();
    EXPECT_EQ(join->step(), u"code"_s);
    // The count goes on from the first check; returning to the code step does not reset it.
    EXPECT_EQ(join->checkCount(), 2);
    EXPECT_TRUE(join->codeField()->isEnabled());
    EXPECT_TRUE(join->codeField()->updatesEnabled());
    EXPECT_FALSE(join->continueButton()->isBusy());
    EXPECT_TRUE(join->continueButton()->isEnabled());
}

// Follows the field as it is typed in: letters become capitals, the space is dropped and a dash
// goes in after the third character.
TEST_F(TeamScreenTest, TypingACodeFormatsItAndOnlyAValidCodeEnablesContinue)
{
    cloud.signIn(u"outsider@example.com"_s);
    startApp();
    detachTask(navigator()->push(new JoinTeamScreen()), nullptr, QString());
    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    testing_support::runUntilIdle();
    // The code field takes the keyboard as the screen opens.
    EXPECT_EQ(QApplication::focusWidget(), join->codeField()->lineEdit());
    type(join->codeField()->lineEdit(), u"abc d"_s);
    EXPECT_EQ(join->codeField()->text(), u"ABC-D"_s);
    // "ABC-D" has four of six characters, too few for Continue.
    EXPECT_FALSE(join->continueButton()->isEnabled());
    // Seven letters have now been typed, but the field stops at six: the "g" is dropped and
    // "ABC-DEF" remains.
    type(join->codeField()->lineEdit(), u"efg"_s);
    EXPECT_EQ(join->codeField()->text(), u"ABC-DEF"_s);
    // Continue looks at the form of the code alone. Whether a team has it is settled by the check,
    // which turns this one down because it was never seeded.
    EXPECT_TRUE(join->continueButton()->isEnabled());
    click(join->continueButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !join->codeField()->errorText().isEmpty(); }));
    EXPECT_EQ(join->codeField()->errorText(), u"That code isn't valid. Check it with your head coach."_s);
    EXPECT_EQ(join->step(), u"code"_s);
}

TEST_F(TeamScreenTest, TheUploadRouteSignedOutShowsTheMessageAndCallsNothing)
{
    auto calls = std::make_shared<ResolveCalls>();
    // The lambda is an ordinary function that hands its pointer on to the coroutine, so the
    // coroutine does not depend on the lambda's captures staying alive.
    cloud.app().functionDispatcher().registerFunction(u"resolveTeamUploadLink"_s,
                                                      [calls](QVariantMap data, platform::Caller) {
                                                          return countResolve(calls, std::move(data));
                                                      });
    startApp();
    const QString token = u"abcdefghijklmnopqrstuvwxyz012345"_s;
    // Opened by its route, so the test also covers how the token is taken out of the path.
    detachTask(navigator()->pushNamed(u"/upload/"_s + token), nullptr, QString());
    auto* upload = waitFor<PublicUploadScreen>();
    ASSERT_NE(upload, nullptr);
    // Gives a call started by the page time to arrive before the count is read.
    testing_support::runUntilIdle();
    EXPECT_EQ(upload->token(), token);
    EXPECT_EQ(upload->topBar()->title(), u"Upload game film"_s);
    EXPECT_EQ(upload->messageLabel()->text(), u"Open this link in a web browser to upload film."_s);
    EXPECT_TRUE(upload->topBar()->backButton()->isVisible());
    EXPECT_EQ(calls->count, 0);
    click(upload->topBar()->backButton());
    // The page may be deleted once it has closed, so its pointer is compared here but no longer
    // followed.
    EXPECT_TRUE(testing_support::waitUntil([&] { return navigator()->currentPage() != upload; }));
}
