/*
 * Sets up the flag playbook screen on fake preferences, a fake clock and a test cloud, and gives
 * tests the means to fill the book and work the screen. The constructor registers the providers,
 * sets the routes and runs the store's start to its end, so a test begins with a ready, empty
 * book. Tests usually save plays and folders first, then call openScreen(), which sets the pointer
 * that search() and shownNames() rely on. After that they click, wait for overlays and compare
 * what is shown with the store.
 */
#pragma once

// The playbook screens' fixture: a window with the playbook's providers, a stand-in designer and
// account page, a transient-message host on a manual timer, and helpers that drive the screens
// as a user would.

#include <app/controllers/playbook/playbook_controller.h>
#include <app/models/json_codec.h>
#include <app/models/playbook_library.h>
#include <app/navigation/designer_route.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/film_scope.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/services/document_json.h>
#include <app/services/firebase_service.h>
#include <app/services/folder_order_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/game_mode_setup_dialog.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/playbook/tag_check_chip.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>

#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/uuid_source.h>

#include <tests/app/support/cloud_test_app.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace playbook_screen_test {

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

// A page that stands for the designer and keeps the arguments it was opened with.
class DesignerStandIn : public QWidget {
public:
    // In the initializer the parameter hides the member of the same name, so the moved value is
    // the parameter.
    explicit DesignerStandIn(DesignerRouteArguments arguments) : arguments(std::move(arguments))
    {
        setObjectName(u"DesignerStandIn"_s);
    }
    DesignerRouteArguments arguments;
};

class PlaybookScreenTest : public ::testing::Test {
protected:
    // The window starts 1000 wide, which gives the wide layout with the sidebar. Tests of the
    // narrow layout resize it.
    explicit PlaybookScreenTest(Brightness brightness = Brightness::light) : window(brightness, {1000, 760})
    {
        // Marked as completed so that the tutorial doesn't cover the screen on opening. The
        // tutorial's own test sets it back to false.
        preferences.put(u"tutorial_completed"_s, true);
        registry.registerFactory<PlayProvider>([this] {
            FirebaseService::Options options;
            // The service gets the same clock as the store, so times on both sides move together
            // when a test advances it.
            options.clock = &clock;
            return new PlayProvider(preferences, std::make_unique<FirebaseService>(cloud.app(), options), clock, uuids);
        });
        registry.registerFactory<SettingsProvider>([this] { return new SettingsProvider(preferences, nullptr); });
        registry.registerFactory<AuthProvider>(
            [this] { return new AuthProvider(std::make_unique<FirebaseService>(cloud.app())); });
        registry.registerFactory<AppModeProvider>([] { return new AppModeProvider(); });
        registry.registerFactory<FilmScope>([this] { return new FilmScope(cloud.app()); });
        registry.attachTo(window.window());
        // Only the two routes the screens lead to are given, both with plain pages, so no real
        // designer or account page is built.
        window.navigator()->setRoutes({
            {u"/designer"_s,
             [](const RouteSettings& settings) -> QWidget* {
                 return new DesignerStandIn(DesignerRouteArguments::fromVariant(settings.arguments));
             }},
            {u"/account"_s, [](const RouteSettings&) -> QWidget* { return KitTestWindow::page(u"AccountStandIn"_s); }},
        });
        messages = new TransientMessageHost(window.window());
        auto timer = std::make_unique<ManualTimerSource>();
        // The pointer is taken before the ownership moves to the host, and is only borrowed from
        // then on.
        messageTimer = timer.get();
        messages->setTimerSource(std::move(timer));
        store = registry.get<PlayProvider>();
        // The start is run to its end here. What a test puts into the saved plays later has to be
        // loaded explicitly.
        runTask(store->init());
    }

    // Saves a flag play through the store as the designer would; answers its identifier.
    QString savePlay(const QString& name, const QStringList& tagNames = {})
    {
        // Works on the store's current play, so that play is replaced by the new one and stays
        // current after saving.
        store->editor().createNewPlay();
        store->setPlayName(name);
        QList<PlayTag> tags;
        for (const QString& tag : tagNames) {
            // Only the tag named A is yellow, the others are blue, whatever colour withTags() gave
            // a tag of the same name.
            tags.append(PlayTag{tag, tag == u"A"_s ? TagColor::yellow : TagColor::blue});
        }
        store->setPlayTags(tags);
        const QString id = store->currentPlay()->id;
        EXPECT_TRUE(runTask(store->saveCurrentPlay()));
        return id;
    }

    // Adds the tags one at a time, so the stored order is that of the names. The four colours
    // repeat: a fifth tag is yellow again, as 4 % 4 = 0.
    void withTags(const QStringList& names)
    {
        const QList<TagColor> colors{TagColor::yellow, TagColor::blue, TagColor::red, TagColor::green};
        for (qsizetype i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(runTask(store->appendToTagOrder(PlayTag{names.at(i), colors.at(i % colors.size())})));
        }
    }

    QString makeFolder(const QString& name)
    {
        EXPECT_TRUE(runTask(store->library(AppMode::flag).createGroup(name)));
        // The store appends new folders, so the last one is the folder just made.
        return store->library(AppMode::flag).groups().last().id;
    }

    // Takes a page made by the test, or builds a plain one, and keeps it as the screen that the
    // other helpers use.
    PlaybookScreen* openScreen(PlaybookScreen* page = nullptr)
    {
        screen = page != nullptr ? page : new PlaybookScreen();
        (void)window.navigator()->push(screen);
        // The screen may have opened the tutorial over itself at once.
        EXPECT_TRUE(waitUntil([this] { return screen->isVisible() || window.navigator()->currentPage() != screen; }));
        runUntilIdle();
        return screen;
    }

    void resizeWindow(int width, int height = 760)
    {
        window.window()->resize(width, height);
        // The navigator is given the new rectangle by hand, so that the page is laid out at the
        // new size before the events run out.
        window.navigator()->setGeometry(window.window()->rect());
        runUntilIdle();
    }

    // Insists on a visible widget, so a test can't press something a user couldn't see. A failure
    // ends only this helper, and the test itself runs on.
    static void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, button, {}, widget->rect().center());
    }

    // Finds hidden widgets as well, and returns null when there is no match, so tests check
    // visibility separately.
    template <typename T>
    T* find(const QString& name) const
    {
        return window.window()->findChild<T*>(name);
    }

    // Waits for an overlay of the type that is shown and not on its way out, which keeps a closing
    // dialog from being taken for its successor. With several, the last found wins. The result is
    // null if none comes.
    template <typename T>
    T* waitForOverlay() const
    {
        T* found = nullptr;
        waitUntil([&] {
            // Reset on each round, so an overlay that has gone since the last look is not
            // returned.
            found = nullptr;
            for (T* each : window.navigator()->findChildren<T*>()) {
                if (each->isVisible() && !each->isLeaving()) {
                    found = each;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    // An overlay that is still fading out counts as gone already.
    bool overlayGone() const
    {
        return waitUntil([&] {
            for (OverlayRoute* each : window.navigator()->findChildren<OverlayRoute*>()) {
                if (each->isVisible() && !each->isLeaving()) {
                    return false;
                }
            }
            return true;
        });
    }

    // Names the plays that pass the filter, including those whose cards are not built because they
    // are scrolled away.
    QStringList shownNames() const
    {
        QStringList names;
        for (const Play& play : screen->filteredPlays()) {
            names.append(play.name);
        }
        return names;
    }

    // Types into the search field as a user would.
    void search(const QString& text)
    {
        click(find<AppIconButton>(u"searchButton"_s));
        QLineEdit* edit = screen->searchField()->lineEdit();
        // The keys are sent only once the field has the focus, which it gets after the search has
        // opened.
        ASSERT_TRUE(waitUntil([edit] { return edit->hasFocus(); }));
        QTest::keyClicks(edit, text);
        runUntilIdle();
    }

    // Waits until the overlay's animations have stopped, so that positions and snaps are final.
    // With no animations the condition holds at once.
    void settle(OverlayRoute* overlay) const
    {
        waitUntil([overlay] {
            const QList<QAbstractAnimation*> animations = overlay->findChildren<QAbstractAnimation*>();
            return std::all_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
                return animation->state() == QAbstractAnimation::Stopped;
            });
        });
        runUntilIdle();
    }

    QImage snapshot(const QString& name) const
    {
        runUntilIdle();
        const QImage image = window.window()->grab().toImage();
        // A snapshot named wide_light is saved as playbook_wide_light.png in the gallery folder.
        image.save(render_test::galleryDir() + u"/playbook_"_s + name + u".png"_s);
        return image;
    }

    // Members are destroyed in reverse order, so the registry goes before the clock, the
    // preferences and the identifier source that its factories use.
    KitTestWindow window;
    CloudTestApp cloud;
    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    ProviderRegistry registry;
    TransientMessageHost* messages = nullptr;
    ManualTimerSource* messageTimer = nullptr;
    PlayProvider* store = nullptr;
    PlaybookScreen* screen = nullptr;
};

} // namespace playbook_screen_test
