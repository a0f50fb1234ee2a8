#pragma once

#include <QString>

// How the window chooses between the light and the dark theme.
enum class ThemeMode {
    light,
    dark,
    system, // follow the operating system
};

enum class Brightness {
    light,
    dark,
};

// The mode's name as stored in settings: "light", "dark" or "system".
QString themeModeName(ThemeMode mode);

// Whether the desktop asks applications for a dark look. Read from the platform's palette and the
// GTK theme name; light when nothing says otherwise.
bool systemPrefersDark();

Brightness brightnessForMode(ThemeMode mode, bool systemIsDark);
