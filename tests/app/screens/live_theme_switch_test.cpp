// A live theme switch repaints every screen in the new theme: each main screen, opened in one theme
// and switched to the other through the settings (as the Account screen switches it), looks as the
// same screen built afresh in the new theme. A widget that copied a colour when it was built shows
// up as the pixels that differ; both pictures and a map of the differences are written on failure.

#include <app/controllers/detached_task.h>
#include <app/models/theme_mode.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/screens/call_sheet/call_sheet_editor_screen.h>
#include <app/screens/call_sheet/call_sheet_list_screen.h>
#include <app/screens/film/film_room_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/play_designer_screen.h>
#include <app/screens/playbook/defenses_tab_screen.h>
#include <app/screens/playbook/formations_tab_screen.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/screens/playbook/recently_deleted_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/print_playbook_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/designer/tutorial_overlay.h>

#include <tests/app/support/app_window_fixture.h>
#include <tests/app/support/fake_print_service.h>
#include <tests/app/support/picture_difference.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>

#include <QDir>
#include <QImage>

#include <functional>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// A screen as the test opens it: built anew on each call, and when it shows what it loaded.
struct ScreenCase {
    const char* name;
    std::function<QWidget*(const std::shared_ptr<PrintService>& print)> make;
    std::function<bool(QWidget* screen)> ready = [](QWidget*) { return true; };
};

const ScreenCase kScreens[] = {
    {"ModePicker", [](const auto&) { return new ModePickerScreen(); }},
    {"FlagDesigner", [](const auto&) { return new PlayDesignerScreen(false, false, std::nullopt, AppMode::flag); }},
    {"TackleDesigner", [](const auto&) { return new PlayDesignerScreen(false, false, std::nullopt, AppMode::tackle); }},
    // The first-run tutorial over the designer, once it has faded in.
    {"DesignerTutorial", [](const auto&) { return new PlayDesignerScreen(true, false, std::nullopt, AppMode::flag); },
     [](QWidget* screen) {
         const TutorialOverlay* overlay = static_cast<PlayDesignerScreen*>(screen)->tutorialOverlay();
         return overlay != nullptr && overlay->opacity() >= 1.0;
     }},
    {"FlagPlaybook", [](const auto&) { return new PlaybookScreen(); }},
    {"TacklePlaybook", [](const auto&) { return new TacklePlaybookScreen(); }},
    // No formations or defenses are seeded: both tabs show their empty state.
    {"FormationsTab", [](const auto&) { return new FormationsTabScreen(AppMode::flag); }},
    {"DefensesTab", [](const auto&) { return new DefensesTabScreen(AppMode::flag); }},
    {"GameMode", [](const auto&) { return new GameModeScreen({}); }},
    {"PrintPlaybook", [](const auto&) { return new PrintPlaybookScreen(); }},
    {"CallSheetList", [](const auto& print) { return new CallSheetListScreen(u"flag"_s, print); },
     [](QWidget* screen) { return static_cast<CallSheetListScreen*>(screen)->bodyPage() == u"list"_s; }},
    {"CallSheetEditor", [](const auto& print) { return new CallSheetEditorScreen(u"T1"_s, u"s1"_s, print); },
     [](QWidget* screen) { return static_cast<CallSheetEditorScreen*>(screen)->bodyPage() == u"sheet"_s; }},
    {"FilmRoom", [](const auto&) { return new FilmRoomScreen(u"flag"_s); },
     [](QWidget* screen) {
         auto* room = static_cast<FilmRoomScreen*>(screen);
         return room->bodyPage() != u"loading"_s && room->gamesPage() != u"loading"_s;
     }},
    {"RecentlyDeleted", [](const auto&) { return new RecentlyDeletedScreen(); },
     [](QWidget* screen) { return !static_cast<RecentlyDeletedScreen*>(screen)->showsEmptyState(); }},
};

struct Direction {
    const char* name;
    ThemeMode from;
    ThemeMode to;
};

void PrintTo(const ScreenCase& screen, std::ostream* out)
{
    *out << screen.name;
}

void PrintTo(const Direction& direction, std::ostream* out)
{
    *out << direction.name;
}

const Direction kDirections[] = {
    {"DarkToLight", ThemeMode::dark, ThemeMode::light},
    {"LightToDark", ThemeMode::light, ThemeMode::dark},
};

class LiveThemeSwitchTest : public AppWindowFixture,
                            public ::testing::WithParamInterface<std::tuple<ScreenCase, Direction>> {
protected:
    void SetUp() override
    {
        const QString owner = cloud.signUp(u"owner@example.com"_s);
        seed(u"teams/T1"_s, {{u"ownerId"_s, owner}, {u"name"_s, u"Hawks"_s}});
        seed(u"users/"_s + owner, {{u"filmTeamId"_s, u"T1"_s}});
        seed(u"teams/T1/callSheets/s1"_s,
             {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"option_1"_s}, {u"opponent"_s, u"Rams"_s}, {u"week"_s, u"3"_s},
              {u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1700000000000))}});
    }

    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }

    // A flag playbook with tagged plays in a folder, and a play and a folder in the trash, so that
    // the playbook's cards and folders and the trash's cards are drawn.
    void seedPlaybook()
    {
        auto* store = root->providers().get<PlayProvider>();
        ASSERT_TRUE(waitUntil([&] { return !store->library(AppMode::flag).isLoadingPlays(); }, 10000));
        QStringList ids;
        for (const QString& name : {u"Blast"_s, u"Dive"_s, u"Sweep"_s}) {
            store->library(AppMode::flag).createNewPlay();
            store->setPlayName(name);
            store->setPlayTags({PlayTag{u"Run"_s, TagColor::green}});
            ids.append(store->currentPlay()->id);
            ASSERT_TRUE(runTask(store->saveCurrentPlay())) << name.toStdString();
        }
        ModePlaybook& flag = store->library(AppMode::flag);
        for (const QString& name : {u"Red Zone"_s, u"Old Looks"_s}) {
            ASSERT_TRUE(runTask(flag.createGroup(name)));
        }
        const QList<PlayGroup> groups = flag.groups();
        ASSERT_EQ(groups.size(), 2);
        ASSERT_TRUE(runTask(flag.addToGroup(ids.at(0), groups.at(0).id)));
        ASSERT_TRUE(runTask(flag.deletePlay(ids.at(2))));
        ASSERT_TRUE(runTask(flag.deleteGroup(groups.at(1).id)));
        runUntilIdle();
    }

    // Pushes a fresh instance of the screen and waits until it shows what it loaded.
    QWidget* open(const ScreenCase& screen)
    {
        QWidget* page = screen.make(m_print);
        detachTask(navigator()->push(page), nullptr, QString());
        EXPECT_TRUE(waitUntil([&] { return navigator()->currentPage() == page && screen.ready(page); }, 10000))
            << screen.name;
        settle();
        return page;
    }

    // Lets loads, layouts and the theme's cross-fade finish.
    void settle()
    {
        runUntilIdle();
        EXPECT_TRUE(waitUntil([this] { return root->findChildren<QWidget*>(u"themeCrossfade"_s).isEmpty(); }, 10000));
        runUntilIdle();
    }

    std::shared_ptr<FakePrintService> m_print = std::make_shared<FakePrintService>();
};

TEST_P(LiveThemeSwitchTest, TheSwitchedScreenLooksAsOneBuiltInTheNewTheme)
{
    const auto& [screen, direction] = GetParam();
    preferences.put(u"theme_mode"_s, direction.from == ThemeMode::dark ? u"dark"_s : u"light"_s);
    // A coach past the first run: the flag playbook opens no tutorial over itself.
    preferences.put(u"tutorial_completed"_s, true);
    startApp();
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    seedPlaybook();
    if (HasFatalFailure()) {
        return;
    }
    const Brightness before = root->brightness();

    open(screen);
    auto* settings = root->providers().get<SettingsProvider>();
    ASSERT_TRUE(runTask(settings->setThemeMode(direction.to)));
    ASSERT_NE(root->brightness(), before);
    settle();
    const QImage switched = root->grab().toImage();

    ASSERT_TRUE(navigator()->pop());
    settle();
    open(screen);
    const QImage fresh = root->grab().toImage();

    EXPECT_TRUE(picture_difference::looksTheSame(switched, fresh, QString::fromLatin1(screen.name) + u"-"_s
                                                                      + QString::fromLatin1(direction.name)));
}

INSTANTIATE_TEST_SUITE_P(MainScreens, LiveThemeSwitchTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens), ::testing::ValuesIn(kDirections)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

} // namespace
