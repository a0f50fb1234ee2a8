/*
 * Asks the account page's questions in sheets, dialogs and pages, and returns the answers through
 * coroutines. Plain confirmations and menus are handed to m_confirmations, while the prompts for
 * linking, the password and joining a team are built here. The two linking prompts stay open while
 * the controller works and close on its accountLinked signal. A coroutine is suspended while its
 * prompt is open, so the screen and controller are held in guarded pointers that turn null if
 * either is destroyed.
 */
#include "account_screen_prompts.h"

#include <app/controllers/account/account_controller.h>
#include <app/controllers/command.h>
#include <app/navigation/navigator.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/film/join_team_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/social_sign_in_button.h>

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Finds a command by its object name, not by its text, and gives null when the prompt has none of
// that name.
QAction* linkCommandNamed(const CommandMenuPrompt& prompt, const QString& name)
{
    for (QAction* command : prompt.commands) {
        if (command->objectName() == name) {
            return command;
        }
    }
    return nullptr;
}

// A sign-in method's button of the link sheet: it runs its command in place and is enabled while
// the command is.
SocialSignInButton* linkMethodButton(SocialProvider provider, QAction* command, QWidget* parent)
{
    // The button keeps a plain pointer to the command, so the command must live at least as long
    // as the sheet.
    auto* button = new SocialSignInButton(
        provider,
        [command] {
            if (command->isEnabled()) {
                command->trigger();
            }
        },
        false, command->text(), parent);
    const auto followEnabled = [button, command] { button->setEnabled(command->isEnabled()); };
    // The first call sets the starting state, since the changed signal reports only later changes.
    // With the button as its context, the connection ends when the button is destroyed.
    followEnabled();
    QObject::connect(command, &QAction::changed, button, followEnabled);
    return button;
}

} // namespace

AccountScreenPrompts::AccountScreenPrompts(QWidget* screen, AccountController* controller)
    : m_screen(screen), m_controller(controller), m_confirmations(screen)
{
}

QCoro::Task<bool> AccountScreenPrompts::confirm(ConfirmPrompt prompt)
{
    return m_confirmations.confirm(std::move(prompt));
}

QCoro::Task<QAction*> AccountScreenPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    return m_confirmations.chooseCommand(std::move(prompt));
}

// ---- Linking a guest account ----

QCoro::Task<QAction*> AccountScreenPrompts::chooseLinkMethod(CommandMenuPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    QAction* googleCommand = linkCommandNamed(prompt, u"linkGoogle"_s);
    QAction* appleCommand = linkCommandNamed(prompt, u"linkApple"_s);
    QAction* emailCommand = linkCommandNamed(prompt, u"linkEmail"_s);
    // All three commands are needed. If one is missing, the answer is null before any widget has
    // been created.
    if (!screen || !m_controller || !googleCommand || !appleCommand || !emailCommand) {
        co_return nullptr;
    }
    QPointer<AccountController> controller = m_controller;
    auto* sheet = new BottomSheet();
    sheet->setObjectName(prompt.kind);
    // The theme has to be applied before the colours are read, because `look` refers to the roles
    // of the sheet's own theme and would otherwise not come from the dark one.
    AppTheme::applyTo(sheet, Brightness::dark);
    const AppColorRoles::DarkPage& look = AppTheme::of(sheet).roles.darkPage;
    sheet->setPanelColor(look.card);
    sheet->setPanelRadii(20, 20, 0, 0);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(12);
    QLabel* title = auth_look::makeLabel(prompt.title, look.text, 20, true, content);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* line =
        auth_look::makeLabel(u"Connect a sign-in method to keep your plays safe"_s, look.mutedText, 14, false, content);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addSpacing(8);
    // The Google and Apple buttons trigger their commands while the sheet stays open, so a failed
    // or cancelled attempt leaves the other methods within reach.
    SocialSignInButton* google = linkMethodButton(SocialProvider::google, googleCommand, content);
    google->setObjectName(u"linkGoogleButton"_s);
    layout->addWidget(google);
    SocialSignInButton* apple = linkMethodButton(SocialProvider::apple, appleCommand, content);
    apple->setObjectName(u"linkAppleButton"_s);
    layout->addWidget(apple);
    auto* email = new AppButton(emailCommand->text(), AppButton::Variant::outlined, content);
    email->setObjectName(u"linkEmailButton"_s);
    email->setIconName(commandIconName(emailCommand));
    email->setCustomColors(Qt::transparent, look.text, look.outline);
    email->setCornerRadius(12);
    email->setFixedHeight(auth_look::kMainButtonHeight);
    email->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(email);
    sheet->setContent(content);

    const QString emailId = commandMenuId(emailCommand);
    // Email works differently: the sheet closes with the command's id as its answer, and
    // chosenCommand below turns that id back into the command for the caller.
    QObject::connect(email, &QAbstractButton::clicked, sheet, [sheet, emailId] { sheet->finish(emailId); });
    // A link that succeeds while the sheet is open closes it without a choice, as nothing is left
    // for the caller to run.
    QObject::connect(controller, &AccountController::accountLinked, sheet, [sheet] { sheet->finish(); });

    const QVariant choice = co_await sheet->open(screen);
    // The controller may have gone while the sheet was open. The answer is then null, and the
    // plain command pointers in the prompt are not looked at.
    if (!controller) {
        co_return nullptr;
    }
    co_return chosenCommand(prompt.commands, choice);
}

QCoro::Task<void> AccountScreenPrompts::showLinkEmailDialog()
{
    // The dialog's button never closes it directly. The accept guard checks the fields and submits
    // them, stateChanged brings back errors and the busy state, and accountLinked closes the
    // dialog.
    QPointer<QWidget> screen = m_screen;
    QPointer<AccountController> controller = m_controller;
    if (!screen || !controller) {
        co_return;
    }
    auto* dialog = new AppDialog(u"Link with Email"_s);
    dialog->setObjectName(u"linkEmailDialog"_s);
    AppTheme::applyTo(dialog, Brightness::dark);
    dialog->setActionText(u"Link"_s);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    AppTextField* emailField = auth_look::makeEmailField(content);
    emailField->setObjectName(u"linkEmailField"_s);
    layout->addWidget(emailField);
    AppTextField* passwordField = auth_look::makePasswordField(u"Password"_s, content);
    passwordField->setObjectName(u"linkPasswordField"_s);
    // An empty string as the result means the value is valid. Five characters get the length
    // message, six pass, and an empty field has a message of its own.
    passwordField->setValidator([](const QString& value) {
        if (value.isEmpty()) {
            return u"Please enter a password"_s;
        }
        return value.size() < 6 ? u"Password must be at least 6 characters"_s : QString();
    });
    layout->addWidget(passwordField);
    QLabel* error = auth_look::makeLabel(QString(), AppTheme::of(dialog).roles.darkPage.errorText, 12, false, content);
    error->setObjectName(u"linkEmailError"_s);
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    layout->addWidget(error);
    dialog->setContent(content);
    // The dialog owns the form, so the form is there for as long as the accept guard can call it.
    auto* form = new AppForm(dialog);
    form->addField(emailField);
    form->addField(passwordField);

    // Mirrors the controller's state into the dialog: the error line is hidden when there is no
    // message, and the button is busy while a request runs. If the controller is gone, the dialog
    // shows neither.
    const auto followAuth = [controller, dialog, error] {
        const std::optional<QString> message = controller ? controller->authError() : std::nullopt;
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
        dialog->actionButton()->setBusy(controller && controller->isAuthBusy());
    };
    // Called once by hand so that the dialog opens with the controller's present state, before any
    // signal arrives.
    followAuth();
    QObject::connect(controller, &AccountController::stateChanged, dialog, followAuth);
    QObject::connect(controller, &AccountController::accountLinked, dialog, [dialog] { dialog->finish(true); });
    // The email address is trimmed, but the password is sent exactly as typed, since blanks can be
    // part of it.
    dialog->setAcceptGuard([controller, form, emailField, passwordField] {
        if (controller && form->validate()) {
            controller->submitEmailLink(emailField->text().trimmed(), passwordField->text());
        }
        // The dialog closes only when the link succeeded.
        return false;
    });
    // The answer is not used, because the outcome of the link reaches the rest of the program
    // through the controller.
    const QVariant ignored = co_await dialog->open(screen);
    Q_UNUSED(ignored)
}

// ---- Deleting the account ----

QCoro::Task<std::optional<QString>> AccountScreenPrompts::askPassword(QString email)
{
    // The result tells two cases apart: no value means that nothing was answered, while a string
    // is what the user entered.
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    auto* dialog =
        new AppDialog(u"Confirm your password"_s, u"Enter the password for "_s + email + u" to continue."_s);
    dialog->setObjectName(u"passwordReauthDialog"_s);
    AppTheme::applyTo(dialog, Brightness::dark);
    dialog->setActionText(u"Confirm"_s);
    // A tap beside the dialog does not close it, so a stray click cannot drop a half-typed
    // password.
    dialog->setBarrierDismissible(false);
    AppTextField* field = auth_look::makePasswordField(u"Password"_s, nullptr);
    field->setObjectName(u"reauthPasswordField"_s);
    dialog->setContent(field);
    // The guard keeps the dialog open with a message when its button is pressed on an empty field.
    dialog->setAcceptGuard([field] {
        if (field->text().isEmpty()) {
            field->setErrorText(u"Please enter your password"_s);
            return false;
        }
        return true;
    });
    // The field is read when the dialog asks for its result, not now, so the answer is the text as
    // it stands at that moment.
    dialog->setResultProvider([field] { return QVariant(field->text()); });
    // Enter in the field answers what was typed, also nothing: the service then refuses it.
    QObject::connect(field, &AppTextField::submitted, dialog,
                     [dialog, field] { dialog->finish(QVariant(field->text())); });
    const QVariant result = co_await dialog->open(screen);
    // An invalid variant means the dialog closed without an answer. An empty password arrives as a
    // valid variant and is returned as an empty string, not as a missing value.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// ---- Joining a team ----

QCoro::Task<bool> AccountScreenPrompts::joinTeam()
{
    // Without a screen or a navigator there is nowhere to show the page, and the answer is the
    // same false as for a coach who leaves it without joining.
    QPointer<Navigator> navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator) {
        co_return false;
    }
    // The page answers something (the team joined) only when the coach joined one.
    const QVariant result = co_await navigator->push(new JoinTeamScreen(std::nullopt, false));
    // Only the presence of an answer counts here; its value is not read.
    co_return result.isValid() && !result.isNull();
}
