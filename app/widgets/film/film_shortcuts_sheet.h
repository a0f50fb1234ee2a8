#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// The content of the shortcut help: the title "Keyboard shortcuts" and one row per entry of
// filmShortcutHelp(canEdit), the keys in a 96 px column of semibold tabular figures.
QWidget* buildFilmShortcutsContent(bool canEdit);

// Opens the shortcut help in a modal bottom sheet over the context's screen; completes when it
// closes.
QCoro::Task<void> showFilmShortcutsSheet(QWidget* context, bool canEdit);
