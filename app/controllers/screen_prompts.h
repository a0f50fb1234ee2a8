#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;

// A question in a dialog: "Cancel" and the action, a destructive action in the error colour. A
// question about losing everything (deleting the account) also has its title in the theme's
// destructive text colour.
struct ConfirmPrompt {
    enum class TitleTone { plain, destructive };

    QString title;
    QString message;
    QString actionText;
    bool destructive = false;
    TitleTone titleTone = TitleTone::plain;
};

// A menu or sheet of commands that a flow asks the coach to choose from. `kind` names which one,
// so that the screen can place and style it (a menu at the pointer, a sheet from the bottom, a
// menu under the button it belongs to); `title` heads a sheet; `at` is the pointer in global
// coordinates for a menu opened where the coach clicked; `anchorId` names the item it belongs to.
struct CommandMenuPrompt {
    QString kind;
    QList<QAction*> commands;
    QString title;
    std::optional<QPoint> at;
    QString anchorId;
};

// What a screen asks of the coach while a controller's flow runs. The screen answers each with its
// dialogs, menus and sheets; tests answer with fakes. Every answer may come after the screen is
// gone, so flows check their guards after each wait.
class ScreenPrompts {
public:
    virtual ~ScreenPrompts() = default;

    // Answers true for the action, false for "Cancel" or a dismissal.
    virtual QCoro::Task<bool> confirm(ConfirmPrompt prompt) = 0;
    // Answers the chosen command (among the prompt's), or null when dismissed; the flow triggers it.
    virtual QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) = 0;
};
