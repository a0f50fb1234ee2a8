/*
 * Answers a controller's questions by suspending a coroutine until a dialog, menu, sheet or pushed
 * page delivers its result, then reducing that result to a plain typed value. An invalid QVariant
 * means that the user gave no answer, and becomes false or nullopt. The screen is held weakly, so
 * the dialogs, the sheet and the join page are opened only after a check that it still exists.
 */
#include "team_screen_prompts.h"

#include <app/navigation/navigator.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/film/team_profile_sheet.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/popup_menu.h>

#include <QLineEdit>

using namespace Qt::StringLiterals;

QCoro::Task<bool> TeamScreenPrompts::confirm(ConfirmPrompt prompt)
{
    if (!m_screen) {
        co_return false;
    }
    auto* dialog = new AppDialog(prompt.title, prompt.message);
    dialog->setObjectName(u"teamConfirmDialog"_s);
    dialog->setActionText(prompt.actionText);
    dialog->setDestructive(prompt.destructive);
    const QVariant answer = co_await dialog->open(m_screen);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<QAction*> TeamScreenPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    // A prompt that carries its own position keeps it; otherwise the last point given to
    // setMenuPoint() is used, if one was given.
    if (!prompt.at) {
        prompt.at = m_menuPoint;
    }
    std::function<void(PopupMenu*)> style;
    co_return co_await chooseFromMenu(m_screen, std::move(prompt), QPointer<QWidget>(), std::move(style));
}

QCoro::Task<std::optional<QString>> TeamScreenPrompts::askTeamName(QString currentName)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    auto* dialog = new AppDialog(u"Team name"_s);
    dialog->setObjectName(u"teamNameDialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"teamNameField"_s);
    field->setHint(u"e.g. Eagles 12U"_s);
    field->setText(currentName);
    field->setFieldInputHints(Qt::ImhNoPredictiveText);
    // Selected so that typing replaces the current name at once.
    field->lineEdit()->selectAll();
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    // "  Eagles " comes back as "Eagles". Blanks alone come back as an empty string, which is
    // still an answer and differs from nullopt.
    dialog->setResultProvider([field] { return QVariant(field->text().trimmed()); });
    const QVariant answer = co_await dialog->open(m_screen);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<void> TeamScreenPrompts::editProfile(std::optional<TeamMember> member, QString teamId)
{
    if (!m_screen) {
        co_return;
    }
    QPointer<QWidget> screen = m_screen;
    co_await showTeamProfileSheet(screen.data(), std::move(member), std::move(teamId), m_teams, false);
}

QCoro::Task<std::optional<JoinTeamResult>> TeamScreenPrompts::joinTeam()
{
    QPointer<Navigator> navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    auto* page = new JoinTeamScreen(std::nullopt, false);
    const QVariant answer = co_await navigator->push(page);
    // canConvert() alone would also accept types that merely convert to the result, so the exact
    // type is compared too. An invalid variant ends here as well.
    if (!answer.canConvert<JoinTeamResult>() || answer.typeId() != qMetaTypeId<JoinTeamResult>()) {
        co_return std::nullopt;
    }
    co_return answer.value<JoinTeamResult>();
}
