/*
 * Ties QAction commands to widgets and lets the user pick a command from a menu or a sheet. A
 * typed bindCommand supplies how its control looks, while bindControl does the first update, the
 * refresh on change and the click; bindButton adds the enabled and checked state on top. The two
 * choosers are coroutines: they list the visible commands by menu id, wait for the answer and map
 * it back through chosenCommand. The bindings live in signal connections alone, so they end with
 * the control or the command, whichever goes first.
 */
#include "command_binding.h"

#include <app/controllers/command.h>
#include <app/controllers/screen_controller.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/canvas/mini_pill.h>
#include <app/widgets/command_sheet_row.h>
#include <app/widgets/designer/designer_text_button.h>
#include <app/widgets/designer/toolbar_tile.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/transient_message_host.h>

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// A control that shows the command's state through `apply` (and its visibility, when it follows)
// and runs the command when clicked while the command is enabled. It stays uncheckable: a checked
// command shows through `apply`.
template <typename Control, typename Apply>
void bindControl(Control* control, QAction* command, CommandVisibility visibility, Apply apply)
{
    // Captures bare pointers; that holds because the connection below has the command as sender
    // and the control as context, so the death of either one removes it.
    const auto update = [control, command, visibility, apply] {
        apply(control, command);
        // A control not in a window yet is only ever hidden here: showing it would make it a
        // window of its own until a layout takes it.
        if (visibility == CommandVisibility::follow && (control->parentWidget() != nullptr || !command->isVisible())) {
            control->setVisible(command->isVisible());
        }
    };
    // The changed signal reports later changes only, so the present state has to be applied once
    // by hand.
    update();
    QObject::connect(command, &QAction::changed, control, update);
    QObject::connect(control, &QAbstractButton::clicked, command, [command] {
        // Controls bound through bindCommandClicks stay enabled when their command is not, so this
        // check is what stops their clicks.
        if (command->isEnabled()) {
            command->trigger();
        }
    });
}

// A kit button: besides what `apply` shows, enabled and checked as the command is.
template <typename Button, typename Apply>
void bindButton(Button* button, QAction* command, CommandVisibility visibility, Apply apply)
{
    bindControl(button, command, visibility, [apply](Button* b, const QAction* c) {
        apply(b, c);
        b->setEnabled(c->isEnabled());
        // Must come before setChecked, which a button that is not checkable ignores.
        b->setCheckable(c->isCheckable());
        if (c->isCheckable()) {
            b->setChecked(c->isChecked());
        }
    });
}

} // namespace

void bindCommand(AppButton* button, QAction* command, CommandVisibility visibility)
{
    bindButton(button, command, visibility, [](AppButton* b, const QAction* c) {
        b->setText(c->text());
        b->setIconName(commandIconName(c));
        b->setDestructive(isDestructiveCommand(c));
    });
}

void bindCommand(AppIconButton* button, QAction* command, CommandVisibility visibility)
{
    bindButton(button, command, visibility, [](AppIconButton* b, const QAction* c) {
        b->setIconName(commandIconName(c));
        b->setToolTip(c->text());
        b->setAccessibleName(c->text());
    });
}

void bindCommand(SocialSignInButton* button, QAction* command, CommandVisibility visibility)
{
    // Not as an AppButton, whose binding would replace the provider's label with the command's text.
    bindCommand(static_cast<QAbstractButton*>(button), command, visibility);
}

void bindCommand(PlaybookListTile* tile, QAction* command, CommandVisibility visibility)
{
    bindButton(tile, command, visibility, [](PlaybookListTile* t, const QAction* c) {
        t->setText(c->text());
        t->setIconName(commandIconName(c));
    });
}

void bindCommand(QAbstractButton* button, QAction* command, CommandVisibility visibility)
{
    // Nothing to show beyond what bindButton sets, so the button's own label and icon stay
    // untouched.
    bindButton(button, command, visibility, [](QAbstractButton*, const QAction*) {});
}

void bindCommand(DesignerTextButton* button, QAction* command, CommandVisibility visibility)
{
    bindControl(button, command, visibility, [](DesignerTextButton* b, const QAction* c) {
        // The changed signal fires for any property of the command, so the text is set again only
        // when it differs.
        if (b->text() != c->text()) {
            b->setText(c->text());
            b->setAccessibleName(c->text());
        }
        b->setEnabled(c->isEnabled());
    });
}

void bindCommand(AppSwitch* toggle, QAction* command, CommandVisibility visibility)
{
    bindControl(toggle, command, visibility, [](AppSwitch* t, const QAction* c) {
        // Setting the state from code does not emit clicked, so following the command does not
        // trigger it again.
        t->setChecked(c->isChecked());
        t->setEnabled(c->isEnabled());
    });
}

void bindCommand(ToolbarTile* tile, QAction* command)
{
    // Visibility is ignored, so a hidden command does not hide its tile.
    bindControl(tile, command, CommandVisibility::ignore, [](ToolbarTile* t, const QAction* c) {
        t->setHighlighted(c->isChecked());
        t->setEnabled(c->isEnabled());
    });
}

void bindCommand(MiniPill* pill, QAction* command)
{
    bindControl(pill, command, CommandVisibility::ignore, [](MiniPill* p, const QAction* c) {
        p->setSelected(c->isChecked());
        p->setEnabled(c->isEnabled());
    });
}

void bindCommandClicks(QAbstractButton* control, QAction* command, CommandVisibility visibility)
{
    bindControl(control, command, visibility, [](QAbstractButton*, const QAction*) {});
}

void bindCommandVisibility(QWidget* widget, QAction* command)
{
    const auto update = [widget, command] {
        // The same rule as in bindControl: a widget without a parent may be hidden here but not
        // shown, since showing it would open it as a window.
        if (widget->parentWidget() != nullptr || !command->isVisible()) {
            widget->setVisible(command->isVisible());
        }
    };
    update();
    QObject::connect(command, &QAction::changed, widget, update);
}

void addCommands(PopupMenu* menu, const QList<QAction*>& commands)
{
    for (const QAction* command : commands) {
        if (!command->isVisible()) {
            continue;
        }
        // The id is what the menu answers with and what chosenCommand compares, so commands in one
        // menu need distinct ids. A disabled command is still listed, as a disabled item.
        menu->addItem(PopupMenu::Item{.id = commandMenuId(command),
                                      .text = command->text(),
                                      .iconName = commandIconName(command),
                                      .enabled = command->isEnabled(),
                                      .destructive = isDestructiveCommand(command),
                                      .separatorBefore = commandStartsGroup(command),
                                      .subtitle = command->statusTip()});
    }
}

namespace {

// The commands of a menu or sheet that were not deleted while it was open.
QList<QAction*> stillThere(const QList<QPointer<QAction>>& commands)
{
    QList<QAction*> left;
    for (const QPointer<QAction>& command : commands) {
        // A guarded pointer turns null when its command is deleted, so what passes here still
        // exists.
        if (command) {
            left.append(command);
        }
    }
    return left;
}

} // namespace

QAction* chosenCommand(const QList<QAction*>& commands, const QVariant& answer)
{
    // An answer that is not a string names no command and counts as no choice.
    if (answer.typeId() != QMetaType::QString) {
        return nullptr;
    }
    for (QAction* command : commands) {
        // The first match wins if two commands share an id.
        if (commandMenuId(command) == answer.toString()) {
            return command;
        }
    }
    return nullptr;
}

// The parameters are taken by value because the coroutine outlives the call: its frame keeps the
// copies while the menu is open, where references could dangle.
QCoro::Task<QAction*> chooseFromMenu(QPointer<QWidget> screen, CommandMenuPrompt prompt, QPointer<QWidget> anchor,
                                     std::function<void(PopupMenu*)> style)
{
    if (!screen) {
        co_return nullptr;
    }
    auto* menu = new PopupMenu();
    menu->setObjectName(prompt.kind);
    if (style) {
        style(menu);
    }
    addCommands(menu, prompt.commands);
    // The anchor wins over the pointer position; with neither, the menu gets no placement from
    // here.
    if (anchor != nullptr && anchor->isVisible()) {
        menu->setAnchor(anchor);
    } else if (prompt.at) {
        // The prompt's point is in global coordinates, while the menu is placed in those of the
        // screen's window.
        menu->setPosition(screen->window()->mapFromGlobal(*prompt.at));
    }
    // Taken before the wait, because the prompt's own pointers are bare and may dangle once it is
    // over. If one of three commands is deleted meanwhile, the answer is looked up among the other
    // two.
    const QList<QPointer<QAction>> guarded(prompt.commands.cbegin(), prompt.commands.cend());
    const QVariant chosen = co_await menu->open(screen);
    co_return chosenCommand(stillThere(guarded), chosen);
}

QCoro::Task<QAction*> chooseFromSheet(QPointer<QWidget> screen, CommandMenuPrompt prompt)
{
    if (!screen) {
        co_return nullptr;
    }
    auto* sheet = new BottomSheet();
    sheet->setObjectName(prompt.kind);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    for (const QAction* command : prompt.commands) {
        // Hidden commands get no row; disabled ones get a row that cannot be clicked.
        if (!command->isVisible()) {
            continue;
        }
        const QString id = commandMenuId(command);
        auto* row = new CommandSheetRow(commandIconName(command), command->text(), isDestructiveCommand(command), content);
        row->setObjectName(id);
        row->setEnabled(command->isEnabled());
        // The id is captured as a string, not as the command, so a click stays valid even if the
        // command was deleted while the sheet was open.
        QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, id] { sheet->finish(QVariant(id)); });
        column->addWidget(row);
    }
    sheet->setContent(content);
    const QList<QPointer<QAction>> guarded(prompt.commands.cbegin(), prompt.commands.cend());
    const QVariant chosen = co_await sheet->open(screen);
    co_return chosenCommand(stillThere(guarded), chosen);
}

void bindScreenMessages(QWidget* screen, ScreenController* controller)
{
    // The screen is the connection's context, so messages stop reaching it once it is destroyed.
    QObject::connect(controller, &ScreenController::messageRequested, screen, [screen](const ScreenMessage& message) {
        TransientMessageHost::showFor(screen, message.text, message.durationMs);
    });
}
