/*
 * Drives the mode picker in a themed test window and checks what a click on either card opens and
 * how the cards are laid out at two widths. The fixture registers provider factories and attaches
 * the registry to the window before it pushes the picker, so that the pages can find their
 * providers from the start. The click tests then wait until the navigator shows another page, and
 * judge the result by that page's type, the depth of the stack and the stored mode. The layout
 * test reuses the same picker for its sizes and themes and saves a picture of each.
 */
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/services/firebase_service.h>
#include <app/providers/provider_registry.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/widgets/app_card.h>

#include <tests/app/support/cloud_test_app.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ModePickerTest : public ::testing::Test {
protected:
    ModePickerTest()
    {
        registry.registerFactory<AppModeProvider>([] { return new AppModeProvider(); });
        // What the playbook screens read once they open.
        preferences.put(u"tutorial_completed"_s, true);
        // The factories refer to the fixture's members instead of copying them, so the preferences
        // and the cloud have to outlive the registry.
        registry.registerFactory<PlayProvider>([this] { return new PlayProvider(preferences); });
        registry.registerFactory<SettingsProvider>([this] { return new SettingsProvider(preferences, nullptr); });
        registry.registerFactory<AuthProvider>(
            [this] { return new AuthProvider(std::make_unique<FirebaseService>(cloud.app())); });
        registry.attachTo(window.window());
        picker = new ModePickerScreen();
        (void)window.navigator()->push(picker);
    }

    CloudTestApp cloud;
    platform::FakePreferencesStore preferences;
    KitTestWindow window{Brightness::dark, {900, 800}};
    // Declared after the window, preferences and cloud. Members are destroyed in reverse order, so
    // the registry goes before what its factories refer to.
    ProviderRegistry registry;
    ModePickerScreen* picker = nullptr;
};

} // namespace

TEST_F(ModePickerTest, TappingTheFlagCardKeepsTheModeAndOpensTheFlagPlaybook)
{
    auto* modes = registry.get<AppModeProvider>();
    QSignalSpy changed(modes, &AppModeProvider::changed);
    QTest::mouseClick(picker->card(AppMode::flag), Qt::LeftButton);
    // From here the picker serves only as an address to compare with, since the page that replaces
    // it may already have ended its life.
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.navigator()->currentPage() != picker; }));
    EXPECT_NE(qobject_cast<PlaybookScreen*>(window.navigator()->currentPage()), nullptr);
    // A depth of 1 tells a replaced picker from one that is merely covered by the playbook.
    EXPECT_EQ(window.navigator()->depth(), 1);
    // The mode was flag already, so choosing it again must not announce a change.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(modes->mode(), AppMode::flag);
}

TEST_F(ModePickerTest, TheTackleCardStoresTheModeAndReplacesThePicker)
{
    auto* modes = registry.get<AppModeProvider>();
    QTest::mouseClick(picker->card(AppMode::tackle), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.navigator()->currentPage() != picker; }));
    EXPECT_NE(qobject_cast<TacklePlaybookScreen*>(window.navigator()->currentPage()), nullptr);
    EXPECT_EQ(window.navigator()->depth(), 1);
    EXPECT_EQ(modes->mode(), AppMode::tackle);
}

TEST_F(ModePickerTest, CardsStandSideBySideOnlyWhenThereIsRoomAndPaintTheGallery)
{
    const struct {
        int width;
        bool sideBySide;
        Brightness brightness;
        const char* name;
    } cases[] = {
        {900, true, Brightness::dark, "mode_picker_dark.png"},
        {900, true, Brightness::light, "mode_picker_light.png"},
        {500, false, Brightness::light, "mode_picker_narrow.png"},
    };
    for (const auto& c : cases) {
        AppTheme::applyTo(window.window(), c.brightness);
        window.window()->resize(c.width, 800);
        window.navigator()->setGeometry(window.window()->rect());
        const auto laidOut = [&] {
            const QRect flag = picker->card(AppMode::flag)->geometry();
            const QRect tackle = picker->card(AppMode::tackle)->geometry();
            if (picker->cardsSideBySide() != c.sideBySide) {
                return false;
            }
            // QRect::right() is the last column inside the rectangle, hence the extra 1. A flag
            // card over columns 0 to 99 and a tackle card from 116 give 116 - 99 - 1 = 16.
            return c.sideBySide ? flag.size() == tackle.size() && tackle.left() - flag.right() - 1 == 16
                                : flag.bottom() < tackle.top();
        };
        EXPECT_TRUE(testing_support::waitUntil(laidOut, 2000)) << c.width;
        picker->grab().save(render_test::galleryDir() + u"/"_s + QString::fromLatin1(c.name));
    }
}
