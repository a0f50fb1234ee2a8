#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;

// A user command is a QAction: its text, icon (a Material icon name, kept in the action's
// "iconName" property), shortcut, enabled, visible and checked state. Every button, menu item and
// shortcut that runs the command binds to the one action, so they never disagree.
//
// Shortcuts of commands fire on the first press only (unless the command repeats), never while a
// text field has the focus, and not behind a sheet or dialog; the screen's shortcut scope applies
// these rules (widgets/command_shortcut_scope.h). Commands therefore keep Qt's own shortcut
// machinery out: their shortcut context is Qt::WidgetShortcut and they are added to no widget.

// Makes a command owned by `owner`, with an object name for lookups and tests.
QAction* makeCommand(QObject* owner, const QString& objectName, const QString& text, const QString& iconName = {},
                     const QKeySequence& shortcut = {});

QString commandIconName(const QAction* command);
void setCommandIconName(QAction* command, const QString& iconName);

// Whether a held key repeats the command (playback keys); off by default (edits fire once a press).
bool commandRepeats(const QAction* command);
void setCommandRepeats(QAction* command, bool repeats);

// Whether the command is shown as destructive (in the error colour) where it is listed.
bool isDestructiveCommand(const QAction* command);
void setDestructiveCommand(QAction* command, bool destructive);

// Whether the command starts a new group where it is listed (a divider above it in a menu).
bool commandStartsGroup(const QAction* command);
void setCommandStartsGroup(QAction* command, bool startsGroup);

// The id of the command's item in a menu or sheet ("edit", "delete"): its object name unless set.
// Commands of different menus may share an id; object names are unique within a controller.
QString commandMenuId(const QAction* command);
void setCommandMenuId(QAction* command, const QString& menuId);

// The command a key press runs among `commands`: a visible command one of whose shortcuts is the
// key with exactly the modifiers held (of Control, Shift, Alt and Meta; the keypad flag counts for
// nothing), an enabled one before a disabled one; null when no visible command has the key. What a
// disabled command's key does is the caller's to decide.
QAction* commandForKey(const QList<QAction*>& commands, QKeyCombination pressed);
