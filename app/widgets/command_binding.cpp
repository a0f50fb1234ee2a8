#include "command_binding.h"

#include <app/controllers/command.h>
#include <app/controllers/screen_controller.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>

#include <QAction>
#include <QPointer>
#include <QVariant>

namespace {

template <typename Button, typename Apply>
void bindButton(Button* button, QAction* command, CommandVisibility visibility, Apply apply)
{
    const auto update = [button, command, visibility, apply] {
        apply(button, command);
        button->setEnabled(command->isEnabled());
        button->setCheckable(command->isCheckable());
        if (command->isCheckable()) {
            button->setChecked(command->isChecked());
        }
        if (visibility == CommandVisibility::follow) {
            button->setVisible(command->isVisible());
        }
    };
    update();
    QObject::connect(command, &QAction::changed, button, update);
    QObject::connect(button, &QAbstractButton::clicked, command, [command] {
        if (command->isEnabled()) {
            command->trigger();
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

void bindCommand(PlaybookListTile* tile, QAction* command, CommandVisibility visibility)
{
    bindButton(tile, command, visibility, [](PlaybookListTile* t, const QAction* c) {
        t->setText(c->text());
        t->setIconName(commandIconName(c));
    });
}

void addCommands(PopupMenu* menu, const QList<QAction*>& commands)
{
    for (const QAction* command : commands) {
        if (!command->isVisible()) {
            continue;
        }
        menu->addItem(PopupMenu::Item{.id = commandMenuId(command),
                                      .text = command->text(),
                                      .iconName = commandIconName(command),
                                      .enabled = command->isEnabled(),
                                      .destructive = isDestructiveCommand(command),
                                      .separatorBefore = commandStartsGroup(command)});
    }
}

QAction* chosenCommand(const QList<QAction*>& commands, const QVariant& answer)
{
    if (answer.typeId() != QMetaType::QString) {
        return nullptr;
    }
    for (QAction* command : commands) {
        if (commandMenuId(command) == answer.toString()) {
            return command;
        }
    }
    return nullptr;
}

void bindScreenMessages(QWidget* screen, ScreenController* controller)
{
    QObject::connect(controller, &ScreenController::messageRequested, screen, [screen](const ScreenMessage& message) {
        TransientMessageHost::showFor(screen, message.text, message.durationMs);
    });
}
