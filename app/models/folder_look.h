#pragma once

#include <QColor>
#include <QString>

// How a folder is drawn: an icon and its colour, both derived from keywords in the folder's name,
// the same in the playbook's folder list and in game mode.
struct FolderLook {
    QString iconName; // a Material icon name
    QColor color;

    // The lower-cased name is tested against, in this order, "defense" (red shield), "red" (red
    // flag), "zone" (orange flag), "pass" (blue football), "run" (green running person), "special"
    // (purple star) and "return" (grey replay arrow); the first keyword the name contains decides.
    // Any other name gives the grey folder. Grey is 0xFF616161, red 0xFFF44336.
    static FolderLook forName(const QString& name);
};
