#include <app/screens/account_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/playbook_screen.h>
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
    ModePickerScreen* signedInPicker()
    {
        cloud.signUp(u"coach@example.com"_s, u"secret1"_s);
        startApp();
        return waitFor<ModePickerScreen>();
    }
};

} // namespace

TEST_F(PlaybookPlaceholderTest, ThePlaybooksLeadBackToTheModePickerAndOnToTheAccountPage)
{
    ModePickerScreen* picker = signedInPicker();
    ASSERT_NE(picker, nullptr);
    click(picker->card(AppMode::flag));
    PlaybookScreen* flag = waitFor<PlaybookScreen>();
    ASSERT_NE(flag, nullptr);
    ASSERT_EQ(navigator()->depth(), 1);
    EXPECT_TRUE(flag->topBar()->backButton()->isVisible());

    click(flag->accountButton());
    ASSERT_NE(waitFor<AccountScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
    click(current<AccountScreen>()->topBar()->backButton());
    ASSERT_EQ(waitFor<PlaybookScreen>(), flag);

    click(flag->topBar()->backButton());
    picker = waitFor<ModePickerScreen>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(navigator()->depth(), 1);

    click(picker->card(AppMode::tackle));
    TacklePlaybookScreen* tackle = waitFor<TacklePlaybookScreen>();
    ASSERT_NE(tackle, nullptr);
    click(tackle->chooseGameButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
}

TEST_F(PlaybookPlaceholderTest, SignOutLeavesForTheSignInScreen)
{
    ModePickerScreen* picker = signedInPicker();
    ASSERT_NE(picker, nullptr);
    click(picker->card(AppMode::flag));
    PlaybookScreen* flag = waitFor<PlaybookScreen>();
    ASSERT_NE(flag, nullptr);
    click(flag->signOutButton());
    ASSERT_NE(waitFor<LoginScreen>(), nullptr);
    EXPECT_FALSE(cloud.app().auth().currentUser().has_value());
    EXPECT_EQ(navigator()->depth(), 1);
}
