#pragma once

#include <QString>

// The application's text face, Roboto: the system's own when its fonts hold the preferred
// (unhinted) files alone, else loaded from the system's font files into Qt's font database once
// per process. When the files are missing, the platform's default sans-serif face stands in.
class AppFonts {
public:
    // Loads the faces on first call; later calls do nothing. Needs a QGuiApplication.
    static void ensureLoaded();

    // "Roboto" when loaded, else the platform's default family.
    static QString family();

    static bool robotoLoaded();
};
