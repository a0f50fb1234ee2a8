#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

class QAction;
class QWidget;

// The content of the shortcut help: the title "Keyboard shortcuts" and one row per entry of
// filmShortcutHelp(commands) (the keys of the screen's commands and their lines), the keys in a
// 96 px column of semibold tabular figures.
QWidget* buildFilmShortcutsContent(const QList<QAction*>& commands);

// Opens the shortcut help of these commands in a modal bottom sheet over the context's screen;
// completes when it closes.
QCoro::Task<void> showFilmShortcutsSheet(QWidget* context, QList<QAction*> commands);
