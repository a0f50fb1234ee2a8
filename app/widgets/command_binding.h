#pragma once

#include <QList>

class AppButton;
class AppIconButton;
class PlaybookListTile;
class PopupMenu;
class QAction;
class QWidget;
class ScreenController;

// Binds the kit's controls to commands (controllers/command.h): a bound control shows the
// command's state (text or tooltip, icon, enabled, visible, checked, destructive) and follows it
// whenever it changes, and a click triggers the command. One command may be bound to several
// controls at once (the header button, the drawer entry and the shortcut of one command).

enum class CommandVisibility {
    follow, // the control shows and hides with the command
    ignore, // the control's own layout decides whether it shows
};

// A text button: the command's text and icon; destructive commands take the error colour.
void bindCommand(AppButton* button, QAction* command, CommandVisibility visibility = CommandVisibility::follow);
// An icon button: the command's icon, its text as the tooltip (and accessible name), checked state.
void bindCommand(AppIconButton* button, QAction* command, CommandVisibility visibility = CommandVisibility::follow);

// A list row: the command's icon and text.
void bindCommand(PlaybookListTile* tile, QAction* command, CommandVisibility visibility = CommandVisibility::follow);

// Adds the visible commands as items of the menu (id: the command's menu id; a divider above a
// command that starts a group).
void addCommands(PopupMenu* menu, const QList<QAction*>& commands);
// The command the menu's answer names among `commands`; null when the menu was dismissed.
QAction* chosenCommand(const QList<QAction*>& commands, const QVariant& answer);

// Shows the controller's messages on the screen's transient-message host for as long as the
// screen exists.
void bindScreenMessages(QWidget* screen, ScreenController* controller);
