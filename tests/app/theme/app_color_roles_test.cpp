// The application's own colour roles: the value of every role in the light theme, the dark theme
// and the film screens' dark theme, as the screens and widgets that paint with them expect.

#include <app/theme/app_color_roles.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace {

// Holds the colours of AppColorRoles to literal ARGB values. Each row of kRoles pairs a getter
// with the values expected in the light and the dark theme, and the first test runs the getters
// against both themes and against the theme found under a FilmDarkTheme, which must match the dark
// column. The second test ties the number of rows to the size of the struct, so table and struct
// have to change together.
QString argbText(const QColor& color)
{
    // Padding to eight digits keeps the alpha in front at a fixed width: 0x0A000000 gives
    // "0a000000", not "a000000".
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

struct RoleCase {
    const char* role;
    QColor (*pick)(const AppColorRoles&);
    QRgb light;
    QRgb dark;
};

// One argument yields two initialisers, the path as text and a lambda reading it, so the name in a
// failure can't drift from the member read. Nested paths work too: ROLE(google.border) gives
// "google.border" and a getter returning r.google.border.
#define ROLE(path) #path, [](const AppColorRoles& r) { return r.path; }

// The light value comes before the dark one. focusRing is the one row where they differ, so it
// alone shows whether the two themes were swapped; for the others a new colour goes into both
// columns.
const RoleCase kRoles[] = {
    {ROLE(success), 0xFF4CAF50, 0xFF4CAF50},
    {ROLE(gameMode), 0xFFFF9800, 0xFFFF9800},
    {ROLE(onGameMode), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(defaultFormation), 0xFFFF9800, 0xFFFF9800},
    {ROLE(defenseEditor), 0xFFFF9800, 0xFFFF9800},
    {ROLE(onDefenseEditor), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(destructiveText), 0xFFFF5252, 0xFFFF5252},
    {ROLE(stampedMark), 0xFFE53935, 0xFFE53935},
    {ROLE(redZone), 0xFFF44336, 0xFFF44336},
    {ROLE(redZoneOff), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(filmBadge), 0x8C000000, 0x8C000000},
    {ROLE(filmBadgeText), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(messageTextOnLight), 0xDD000000, 0xDD000000},
    {ROLE(messageTextOnDark), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(emptyCanvasText), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(flagMode), 0xFF34A853, 0xFF34A853},
    {ROLE(tackleMode), 0xFF1078D2, 0xFF1078D2},
    {ROLE(updateStrip), 0xFF1078D2, 0xFF1078D2},
    {ROLE(updateStripText), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(onUpdateStrip), 0xFFE3F2FD, 0xFFE3F2FD},
    {ROLE(previewBorder), 0xFFE0E0E0, 0xFFE0E0E0},
    {ROLE(colorDotRing), 0x8AFFFFFF, 0x8AFFFFFF},
    {ROLE(colorDotCurrentRing), 0xFFFFEB3B, 0xFFFFEB3B},
    {ROLE(swatchRing), 0xFF9E9E9E, 0xFF9E9E9E},
    {ROLE(tagSwatchChosenRing), 0xFF000000, 0xFF000000},
    {ROLE(tagSheet), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(focusRing), 0xFF1078D2, 0xFF90CAF9},
    {ROLE(google.background), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(google.foreground), 0xDD000000, 0xDD000000},
    {ROLE(google.border), 0xFFE0E0E0, 0xFFE0E0E0},
    {ROLE(apple.background), 0xFF000000, 0xFF000000},
    {ROLE(apple.foreground), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(apple.border), 0xFF000000, 0xFF000000},
    {ROLE(darkPage.authBackground), 0xFF212121, 0xFF212121},
    {ROLE(darkPage.accountBackground), 0xFF121212, 0xFF121212},
    {ROLE(darkPage.card), 0xFF1E1E1E, 0xFF1E1E1E},
    {ROLE(darkPage.fieldFill), 0xFF424242, 0xFF424242},
    {ROLE(darkPage.text), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(darkPage.accent), 0xFF2196F3, 0xFF2196F3},
    {ROLE(darkPage.link), 0xFF42A5F5, 0xFF42A5F5},
    {ROLE(darkPage.mutedText), 0xFF9E9E9E, 0xFF9E9E9E},
    {ROLE(darkPage.secondaryText), 0xFFBDBDBD, 0xFFBDBDBD},
    {ROLE(darkPage.outline), 0xFF757575, 0xFF757575},
    {ROLE(darkPage.rowDivider), 0xFF333333, 0xFF333333},
    {ROLE(darkPage.rowHover), 0x14FFFFFF, 0x14FFFFFF},
    {ROLE(darkPage.danger), 0xFFF44336, 0xFFF44336},
    {ROLE(darkPage.errorText), 0xFFEF5350, 0xFFEF5350},
    {ROLE(darkPage.consentError), 0xFFFF5252, 0xFFFF5252},
    {ROLE(darkPage.success), 0xFF4CAF50, 0xFF4CAF50},
    {ROLE(darkPage.successText), 0xFF66BB6A, 0xFF66BB6A},
    {ROLE(darkPage.tackleIcon), 0xFFFF9800, 0xFFFF9800},
    {ROLE(darkPage.emailAccount), 0xFF2196F3, 0xFF2196F3},
    {ROLE(darkPage.guestAccount), 0xFFFF9800, 0xFFFF9800},
    {ROLE(tutorial.card), 0xFF121212, 0xFF121212},
    {ROLE(tutorial.cardBorder), 0xFF424242, 0xFF424242},
    {ROLE(tutorial.title), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(tutorial.body), 0xFFE0E0E0, 0xFFE0E0E0},
    {ROLE(tutorial.mutedText), 0xFF9E9E9E, 0xFF9E9E9E},
    {ROLE(tutorial.backText), 0xFFBDBDBD, 0xFFBDBDBD},
    {ROLE(tutorial.action), 0xFF2196F3, 0xFF2196F3},
    {ROLE(tutorial.onAction), 0xFFFFFFFF, 0xFFFFFFFF},
    {ROLE(tutorial.hintText), 0xFF90CAF9, 0xFF90CAF9},
    {ROLE(tutorial.holeFrame), 0xFF2196F3, 0xFF2196F3},
    {ROLE(tutorial.finish), 0xFF4CAF50, 0xFF4CAF50},
    {ROLE(tutorial.welcomeStep), 0xFFFF9800, 0xFFFF9800},
    {ROLE(tutorial.playerStep), 0xFF2196F3, 0xFF2196F3},
    {ROLE(tutorial.selectionStep), 0xFF9C27B0, 0xFF9C27B0},
    {ROLE(tutorial.routeStep), 0xFF4CAF50, 0xFF4CAF50},
    {ROLE(tutorial.defenseStep), 0xFFF44336, 0xFFF44336},
    {ROLE(tutorial.textStep), 0xFF009688, 0xFF009688},
    {ROLE(tutorial.formationStep), 0xFFFF5722, 0xFFFF5722},
    {ROLE(tutorial.templateStep), 0xFFFF9800, 0xFFFF9800},
    {ROLE(tutorial.undoStep), 0xFF00BCD4, 0xFF00BCD4},
    {ROLE(tutorial.saveStep), 0xFFFFC107, 0xFFFFC107},
};

#undef ROLE

TEST(AppColorRolesTest, EveryRoleHasItsColourInTheLightTheDarkAndTheFilmTheme)
{
    // The film screens read their theme through the widget tree, under FilmDarkTheme.
    auto* inside = new QWidget();
    // The wrapper has to stand before the lookup below, which is meant to meet it on the way up
    // from the inner widget.
    const auto film = std::make_unique<FilmDarkTheme>(inside);
    const AppColorRoles& filmRoles = AppTheme::of(inside).roles;
    for (const RoleCase& role : kRoles) {
        // The rows share the same source lines, so this trace is what names the failing role;
        // EXPECT lets the remaining rows run after a mismatch.
        SCOPED_TRACE(role.role);
        // fromRgba keeps the alpha, which the QColor constructor taking a QRgb drops: filmBadge,
        // 0x8C000000, would otherwise be expected as ff000000.
        EXPECT_EQ(argbText(role.pick(AppTheme::light().roles)), argbText(QColor::fromRgba(role.light)));
        EXPECT_EQ(argbText(role.pick(AppTheme::dark().roles)), argbText(QColor::fromRgba(role.dark)));
        EXPECT_EQ(argbText(role.pick(filmRoles)), argbText(QColor::fromRgba(role.dark)));
    }
}

// Nested groups such as google and tutorial count through their own colours. Only the number is
// compared, so each row must name a different role.
TEST(AppColorRolesTest, TheTableCoversEveryRole)
{
    // A role added to AppColorRoles without a row here would go unpinned: the struct holds only
    // colours, so its size counts them.
    EXPECT_EQ(sizeof(AppColorRoles), std::size(kRoles) * sizeof(QColor));
}

} // namespace
