// The application's themes: the fixed roles of each brightness over the generated scheme, theme
// lookup through the widget tree, the film screens' forced dark theme and the theme modes.

#include <app/models/theme_mode.h>
#include <app/render/app_fonts.h>
#include <app/theme/app_theme.h>
#include <app/theme/color_scheme.h>
#include <app/theme/film_dark_theme.h>

#include <tests/support/test_support.h>

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the themes from the colour values up to the widgets that use them. The first tests
// compare the roles of AppTheme::light() and AppTheme::dark(), and the raw schemes of
// ColorScheme::fromSeed, with fixed values. The widget tests then apply a theme to a window and
// follow it down the tree, past a FilmDarkTheme that keeps its content dark, and through a change
// with a fade. The last test maps theme modes to a brightness and to their names.
QString hex(const QColor& color)
{
    // Base 16 gives lower-case digits, so literals compared with this text must be lower case as
    // well, as in "ff0060ab".
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

TEST(AppThemeTest, FixedRolesOverTheSeedScheme)
{
    // Here the dark value comes before the light one. The getters take the whole theme, not its
    // colors, because inputFill and appBarBackground lie outside the scheme.
    const struct {
        const char* role;
        QColor (*pick)(const AppTheme&);
        QRgb dark;
        QRgb light;
    } roles[] = {
        {"primary", [](const AppTheme& t) { return t.colors.primary; }, 0xFF1078D2, 0xFF1078D2},
        {"onPrimary", [](const AppTheme& t) { return t.colors.onPrimary; }, 0xFFFFFFFF, 0xFFFFFFFF},
        {"background", [](const AppTheme& t) { return t.colors.background; }, 0xFF161819, 0xFFF5F5F5},
        {"surface", [](const AppTheme& t) { return t.colors.surface; }, 0xFF44474A, 0xFFFFFFFF},
        {"onSurface", [](const AppTheme& t) { return t.colors.onSurface; }, 0xFFFFFFFF, 0xFF1A1A1A},
        {"surfaceContainerHighest", [](const AppTheme& t) { return t.colors.surfaceContainerHighest; }, 0xFF51555A,
         0xFFEEEEEE},
        {"onSurfaceVariant", [](const AppTheme& t) { return t.colors.onSurfaceVariant; }, 0xFFBDBDBD, 0xFF757575},
        {"outline", [](const AppTheme& t) { return t.colors.outline; }, 0xFF6A6F74, 0xFFBDBDBD},
        {"outlineVariant", [](const AppTheme& t) { return t.colors.outlineVariant; }, 0xFF5C6166, 0xFFE0E0E0},
        {"inputFill", [](const AppTheme& t) { return t.inputFill; }, 0xFF2E3134, 0xFFEEEEEE},
        {"appBarBackground", [](const AppTheme& t) { return t.appBarBackground; }, 0xFF161819, 0xFFFFFFFF},
        // From the seed's palettes by the tone of each role.
        {"error", [](const AppTheme& t) { return t.colors.error; }, 0xFFFFB4AB, 0xFFBA1A1A},
        {"secondary", [](const AppTheme& t) { return t.colors.secondary; }, 0xFFBCC7DB, 0xFF545F71},
        {"primaryContainer", [](const AppTheme& t) { return t.colors.primaryContainer; }, 0xFF004883, 0xFFD3E3FF},
        {"inverseSurface", [](const AppTheme& t) { return t.colors.inverseSurface; }, 0xFFE3E2E6, 0xFF2F3033},
    };
    for (const auto& role : roles) {
        SCOPED_TRACE(role.role);
        EXPECT_EQ(hex(role.pick(AppTheme::dark())), hex(QColor::fromRgba(role.dark)));
        EXPECT_EQ(hex(role.pick(AppTheme::light())), hex(QColor::fromRgba(role.light)));
    }
    EXPECT_EQ(AppTheme::dark().cardElevation, 0);
    EXPECT_EQ(AppTheme::light().cardElevation, 1);
    EXPECT_EQ(AppTheme::light().appBarElevation, 0);
    EXPECT_EQ(AppTheme::light().shape.input, 8);
}

// Reads the schemes straight from fromSeed, where primary is 0060ab or a3c9ff. The finished themes
// put 1078d2 over both, so a wrong primary palette would not show there.
TEST(AppThemeTest, SeedPalettesFollowTheToneRule)
{
    // The seed's hue and chroma set the primary palette; light takes tone 40 and dark tone 80.
    const ColorScheme light = ColorScheme::fromSeed(AppTheme::kSeedColor, Brightness::light);
    const ColorScheme dark = ColorScheme::fromSeed(AppTheme::kSeedColor, Brightness::dark);
    EXPECT_EQ(hex(light.primary), u"ff0060ab"_s);
    EXPECT_EQ(hex(dark.primary), u"ffa3c9ff"_s);
    EXPECT_EQ(hex(light.tertiary), u"ff6d5677"_s);
    EXPECT_EQ(hex(light.surface), u"fffdfcff"_s);
    EXPECT_EQ(hex(dark.surface), u"ff1a1c1e"_s);
    // Both are the primary palette's light tone: the a3c9ff that dark uses as primary is what
    // light uses as inversePrimary.
    EXPECT_EQ(hex(light.inversePrimary), hex(dark.primary));
}

TEST(AppThemeTest, TextUsesRobotoAtTheMaterialScale)
{
    // QFont::family() returns the name asked for even when no such font is present, so the family
    // check below proves nothing about loading; that needs its own check first.
    ASSERT_TRUE(AppFonts::robotoLoaded());
    const AppTheme& theme = AppTheme::light();
    EXPECT_EQ(theme.text.bodyMedium.family(), u"Roboto"_s);
    // pixelSize() is -1 for a font sized in points, so these checks also require sizes set in
    // pixels.
    EXPECT_EQ(theme.text.bodyLarge.pixelSize(), 16);
    EXPECT_EQ(theme.text.headlineSmall.pixelSize(), 24);
    EXPECT_EQ(theme.text.labelLarge.weight(), QFont::Medium);
}

TEST(AppThemeTest, WidgetsFindTheThemeOfTheirNearestThemedAncestor)
{
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLabel(u"plain"_s);
    auto* filmContent = new QLabel(u"film"_s);
    layout->addWidget(plain);
    // The wrapper puts a themed ancestor between the label and the window, while the plain label
    // has only the window above it.
    layout->addWidget(new FilmDarkTheme(filmContent));

    // Compares addresses, not colours: the lookup must return the shared theme object itself. The
    // palette checks below cover the second way a theme reaches a widget, through Qt's own
    // palette.
    EXPECT_EQ(&AppTheme::of(plain), &AppTheme::light());
    EXPECT_EQ(&AppTheme::of(filmContent), &AppTheme::dark());
    EXPECT_EQ(plain->palette().color(QPalette::Window), AppTheme::light().colors.background);
    EXPECT_EQ(filmContent->palette().color(QPalette::WindowText), AppTheme::dark().colors.onSurface);

    // Switching the window's theme leaves the film screen dark.
    AppTheme::applyTo(&window, Brightness::dark);
    // The window was light already, so the detour through dark makes this a real change. Its new
    // palette must reach the plain label (1a1a1a text) but stop at the film label (ffffff text).
    AppTheme::applyTo(&window, Brightness::light);
    EXPECT_EQ(&AppTheme::of(filmContent), &AppTheme::dark());
    EXPECT_EQ(filmContent->palette().color(QPalette::WindowText), AppTheme::dark().colors.onSurface);
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), AppTheme::light().colors.onSurface);
}

TEST(AppThemeTest, AnimatedChangeFadesTheOldLookOutAndLeavesNothingBehind)
{
    QWidget window;
    window.resize(200, 100);
    AppTheme::applyTo(&window, Brightness::dark);
    window.show();
    // Counted after the first theme is applied and the window shown, so children that come from
    // this setup are not taken for the fade.
    const int childrenBefore = static_cast<int>(window.children().size());
    AppTheme::applyTo(&window, Brightness::light, 200);
    EXPECT_EQ(&AppTheme::of(&window), &AppTheme::light()) << "the new theme applies at once";
    EXPECT_EQ(static_cast<int>(window.children().size()), childrenBefore + 1) << "the old look lies over it";
    // Waits for the child to go, not for a fixed time, so a slow machine doesn't fail the test by
    // being a little late.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return static_cast<int>(window.children().size()) == childrenBefore; }));
    // The same call as the one that faded, but the window is light by now. A fade adds its child
    // within the call, as seen above, so the count can be checked without waiting.
    AppTheme::applyTo(&window, Brightness::light, 200);
    EXPECT_EQ(static_cast<int>(window.children().size()), childrenBefore) << "no fade when nothing changes";
}

TEST(ThemeModeTest, ModesChooseTheBrightness)
{
    // The fixed modes get the flag that contradicts them, light with true and dark with false, to
    // show that they ignore it; only the system mode follows it.
    EXPECT_EQ(brightnessForMode(ThemeMode::light, true), Brightness::light);
    EXPECT_EQ(brightnessForMode(ThemeMode::dark, false), Brightness::dark);
    EXPECT_EQ(brightnessForMode(ThemeMode::system, true), Brightness::dark);
    EXPECT_EQ(brightnessForMode(ThemeMode::system, false), Brightness::light);
    EXPECT_EQ(themeModeName(ThemeMode::system), u"system"_s);
    EXPECT_EQ(themeModeName(ThemeMode::light), u"light"_s);
    EXPECT_EQ(themeModeName(ThemeMode::dark), u"dark"_s);
}

} // namespace
