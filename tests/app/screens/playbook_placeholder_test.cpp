/*
 * Walks a signed-in coach through the real app window, from the mode picker to the tackle page and
 * on to the account page, back, and out by signing out. The tests click the pages' own buttons and
 * wait for the page that should follow, checking the navigator's depth to tell a page put on top
 * from one that takes another's place.
 */
#include <app/screens/account_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>

#include <tests/app/support/app_window_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PlaybookPlaceholderTest : public AppWindowFixture {
protected:
    // The account is created before the app starts, so the app comes up signed in, on the mode
    // picker. The result is null if that page does not appear.
    ModePickerScreen* signedInPicker()
    {
        cloud.signUp(u"coach@example.com"_s, u"secret1"_s);
        startApp();
        return waitFor<ModePickerScreen>();
    }
};

} // namespace

TEST_F(PlaybookPlaceholderTest, ThePlaceholderLeadsBackToTheModePickerAndOnToTheAccountPage)
{
    ModePickerScreen* picker = signedInPicker();
    ASSERT_NE(picker, nullptr);
    click(picker->card(AppMode::tackle));
    TacklePlaybookScreen* tackle = waitFor<TacklePlaybookScreen>();
    ASSERT_NE(tackle, nullptr);
    ASSERT_EQ(navigator()->depth(), 1);
    // The back button shows even at depth 1, where there is no page beneath to pop to. It leads to
    // the mode picker instead.
    EXPECT_TRUE(tackle->topBar()->backButton()->isVisible());

    click(tackle->accountButton());
    ASSERT_NE(waitFor<AccountScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
    click(current<AccountScreen>()->topBar()->backButton());
    // The same object must come back, which shows that the account page lay on top of it.
    ASSERT_EQ(waitFor<TacklePlaybookScreen>(), tackle);

    click(tackle->topBar()->backButton());
    // Fetched again, because the first picker gave way to the tackle page.
    picker = waitFor<ModePickerScreen>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(navigator()->depth(), 1);

    click(picker->card(AppMode::tackle));
    tackle = waitFor<TacklePlaybookScreen>();
    ASSERT_NE(tackle, nullptr);
    click(tackle->chooseGameButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
}

TEST_F(PlaybookPlaceholderTest, SignOutLeavesForTheSignInScreen)
{
    ModePickerScreen* picker = signedInPicker();
    ASSERT_NE(picker, nullptr);
    click(picker->card(AppMode::tackle));
    TacklePlaybookScreen* tackle = waitFor<TacklePlaybookScreen>();
    ASSERT_NE(tackle, nullptr);
    click(tackle->signOutButton());
    ASSERT_NE(waitFor<LoginScreen>(), nullptr);
    EXPECT_FALSE(cloud.app().auth().currentUser().has_value());
    EXPECT_EQ(navigator()->depth(), 1);
}
