#pragma once

#include <app/models/theme_mode.h>
#include <app/theme/app_color_roles.h>
#include <app/theme/color_scheme.h>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

// The application's two themes. Each is built once, on first use, from the seed colour by the
// tonal-palette rule, then given the application's own surface, text and outline colours. A
// theme reaches widgets by being applied to a subtree: palette, font, background and a marker
// property (no style sheet: one on an ancestor cuts the palette's inheritance, so nested themes
// would break). Any widget finds the theme that governs it with AppTheme::of, and the kit's
// custom-painted widgets read their colours from it when they paint: the scheme's roles, and the
// application's own roles (AppColorRoles) for what the scheme has no role for. AppStyle, installed
// on the application, draws the standard widgets' scroll bars to match.
class AppTheme {
public:
    static constexpr QRgb kSeedColor = 0xFF1078D2;

    // The Material type scale in pixels, in the Roboto face.
    struct TextStyles {
        QFont displayLarge;
        QFont displayMedium;
        QFont displaySmall;
        QFont headlineLarge;
        QFont headlineMedium;
        QFont headlineSmall;
        QFont titleLarge;
        QFont titleMedium;
        QFont titleSmall;
        QFont bodyLarge;
        QFont bodyMedium;
        QFont bodySmall;
        QFont labelLarge;
        QFont labelMedium;
        QFont labelSmall;
    };

    // Corner radii in pixels.
    struct Shapes {
        int extraSmall = 4;
        int small = 8;
        int medium = 12;
        int large = 16;
        int extraLarge = 28;
        int input = 8;
        int card = 12;
        int dialog = 28;
        int sheet = 28;
        int menu = 4;
        int snackbar = 4;
    };

    // Spacing steps in pixels.
    struct Spacing {
        int xs = 4;
        int s = 8;
        int m = 12;
        int l = 16;
        int xl = 24;
        int xxl = 32;
    };

    // Opacities of interaction state layers and disabled content.
    struct StateOpacity {
        qreal hover = 0.08;
        qreal focus = 0.10;
        qreal pressed = 0.10;
        qreal dragged = 0.16;
        qreal disabledContent = 0.38;
        qreal disabledContainer = 0.12;
        qreal scrim = 0.32;
    };

    Brightness brightness = Brightness::light;
    ColorScheme colors;
    AppColorRoles roles;
    QColor inputFill;
    QColor appBarBackground;
    QColor appBarForeground;
    int cardElevation = 0;
    int appBarElevation = 0;
    TextStyles text;
    Shapes shape;
    Spacing spacing;
    StateOpacity state;

    static const AppTheme& light();
    static const AppTheme& dark();
    static const AppTheme& forBrightness(Brightness brightness);

    // The theme applied to the nearest themed ancestor of the widget (the widget included); the
    // light theme when no ancestor carries one.
    static const AppTheme& of(const QWidget* widget);

    // Themes a subtree: palette, default font, background, and the marker AppTheme::of looks for. With transitionMs > 0 and a visible root, the old look fades
    // into the new one over that time.
    static void applyTo(QWidget* root, Brightness brightness, int transitionMs = 0);

    QPalette palette() const;

    static QColor withOpacity(QColor color, qreal opacity);
    // A colour laid over another at an opacity (a state layer over a container).
    static QColor blend(const QColor& base, const QColor& overlay, qreal opacity);

private:
    static AppTheme build(Brightness brightness);
};
