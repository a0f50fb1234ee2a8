/*
 * Names the theme modes, finds out whether the desktop looks dark, and turns a mode into a
 * brightness. The caller passes the desktop's answer in, so the choice itself reads nothing from
 * the system.
 */
#include "theme_mode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

using namespace Qt::StringLiterals;

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return u"light"_s;
    case ThemeMode::dark:
        return u"dark"_s;
    case ThemeMode::system:
        return u"system"_s;
    }
    // Reached only by a value that is none of the enumerators.
    return u"dark"_s;
}

bool systemPrefersDark()
{
    // The variable is read first, so a name such as "Adwaita:dark" settles the matter whatever the
    // palette says. An unset variable reads as empty and matches neither ending.
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    if (gtkTheme.endsWith(u":dark"_s, Qt::CaseInsensitive) || gtkTheme.endsWith(u"-dark"_s, Qt::CaseInsensitive)) {
        return true;
    }
    // Without an application object there is no palette to compare.
    if (qGuiApp == nullptr) {
        return false;
    }
    // The platform theme's palette: a dark desktop gives a window colour darker than its text.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

Brightness brightnessForMode(ThemeMode mode, bool systemIsDark)
{
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        return systemIsDark ? Brightness::dark : Brightness::light;
    }
    return Brightness::dark;
}
