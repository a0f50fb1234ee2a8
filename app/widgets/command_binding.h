#pragma once

#include <app/controllers/screen_prompts.h>

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class AppButton;
class AppIconButton;
class AppSwitch;
class DesignerTextButton;
class MiniPill;
class PlaybookListTile;
class PopupMenu;
class QAbstractButton;
class QAction;
class QVariant;
class SocialSignInButton;
class QWidget;
class ScreenController;
class ToolbarTile;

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

// A Google or Apple button: it keeps its provider's label and logo, and follows the command's
// enabled and visible state.
void bindCommand(SocialSignInButton* button, QAction* command, CommandVisibility visibility = CommandVisibility::follow);

// A list row: the command's icon and text.
void bindCommand(PlaybookListTile* tile, QAction* command, CommandVisibility visibility = CommandVisibility::follow);
// Any other button (a switch, a row that draws its own label): enabled, checked and visible state
// only; what it shows stays as the button was built.
void bindCommand(QAbstractButton* button, QAction* command, CommandVisibility visibility = CommandVisibility::follow);

// A text button that shows the command's text (the designer's formation menu).
void bindCommand(DesignerTextButton* button, QAction* command, CommandVisibility visibility = CommandVisibility::follow);
// A switch of a checkable command: on while the command is checked; flipping it runs the command.
void bindCommand(AppSwitch* toggle, QAction* command, CommandVisibility visibility = CommandVisibility::follow);
// A toolbar tile or an option pill: its look is the toolbar's own; it is highlighted (selected)
// while the command is checked. Toolbars build their controls anew, so the binding lives as long
// as the control.
void bindCommand(ToolbarTile* tile, QAction* command);
void bindCommand(MiniPill* pill, QAction* command);
// Any control with a look of its own (a sidebar entry): it shows and hides with the command, and a
// click runs the command while the command is enabled; it never looks disabled.
void bindCommandClicks(QAbstractButton* control, QAction* command, CommandVisibility visibility = CommandVisibility::follow);
// A widget that shows and hides with the command (the box around a bound control).
void bindCommandVisibility(QWidget* widget, QAction* command);

// Adds the visible commands as items of the menu (id: the command's menu id; a divider above a
// command that starts a group; a second line from the command's status tip when it has one).
void addCommands(PopupMenu* menu, const QList<QAction*>& commands);
// The command the menu's answer names among `commands`; null when the menu was dismissed.
QAction* chosenCommand(const QList<QAction*>& commands, const QVariant& answer);
// Opens a popup menu of the prompt's commands over `screen`, named for the prompt's kind, styled by
// `style` (when set), under `anchor` while that shows, else at the prompt's pointer; answers the
// chosen command, null when the menu was dismissed or the screen or the command is gone by then.
QCoro::Task<QAction*> chooseFromMenu(QPointer<QWidget> screen, CommandMenuPrompt prompt, QPointer<QWidget> anchor,
                                     std::function<void(PopupMenu*)> style);
// Opens a bottom sheet of the prompt's visible commands over `screen`, named for the prompt's kind:
// one row per command (CommandSheetRow, named by the command's menu id), a row choosing its command
// closes the sheet first. Answers the chosen command, null when the sheet was dismissed or the
// screen or the command is gone by then.
QCoro::Task<QAction*> chooseFromSheet(QPointer<QWidget> screen, CommandMenuPrompt prompt);

// Shows the controller's messages on the screen's transient-message host for as long as the
// screen exists.
void bindScreenMessages(QWidget* screen, ScreenController* controller);
