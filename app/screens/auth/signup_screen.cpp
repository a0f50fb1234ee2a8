/*
 * Builds the sign-up page, with the Google and Apple buttons above an e-mail form that ends in an
 * age checkbox, and binds it to its controller. Texts, the checkbox state and commands flow to the
 * controller; refresh() brings back the banner text, the age error and the busy state. The screen
 * also serves the controller as its SignupPrompts, through which joinTeam() is called to open
 * another screen. Widgets, controller, bindCommands() and bindController() have to come in that
 * order.
 */
#include "signup_screen.h"

#include <app/controllers/auth/signup_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/film/join_team_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/team_code_input_formatter.h>

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SignupScreen::SignupScreen(QWidget* parent) : AuthScreen(parent)
{
    setObjectName(u"SignupScreen"_s);
    const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
    QVBoxLayout* column = buildLayout(BackBar::shown, auth_look::kMaxColumnWidth);
    QWidget* columnWidget = column->parentWidget();
    // Together with the stretch after the login prompt this centres the page when the window is
    // taller than the content.
    column->addStretch(1);

    column->addWidget(auth_look::makeLabel(u"Create Account"_s, look.text, 28, true, columnWidget));
    column->addSpacing(8);
    column->addWidget(auth_look::makeLabel(u"Sign up to save your plays to the cloud"_s, look.secondaryText, 16, false,
                                           columnWidget));
    column->addSpacing(32);

    m_banner = new AuthErrorBanner(columnWidget);
    column->addWidget(m_banner);
    column->addSpacing(16);

    m_google = new SocialSignInButton(SocialProvider::google, {}, true, std::nullopt, columnWidget);
    column->addWidget(m_google);
    column->addSpacing(12);
    m_apple = new SocialSignInButton(SocialProvider::apple, {}, true, std::nullopt, columnWidget);
    column->addWidget(m_apple);
    column->addSpacing(24);
    column->addWidget(auth_look::makeOrDivider(columnWidget));
    column->addSpacing(24);

    m_form = new AppForm(this);
    m_email = auth_look::makeEmailField(columnWidget);
    m_password = auth_look::makePasswordField(u"Password"_s, columnWidget);
    m_password->setObjectName(u"passwordField"_s);
    m_confirm = auth_look::makePasswordField(u"Confirm Password"_s, columnWidget);
    m_confirm->setObjectName(u"confirmPasswordField"_s);
    m_teamCode = auth_look::makeField(u"Team code (optional)"_s, u"group_add"_s, columnWidget);
    m_teamCode->setObjectName(u"signup-team-code"_s);
    m_teamCode->setHint(u"Got a code from your coach? You'll join the team right after signup."_s);
    // These hints only advise an on-screen keyboard and do not filter what a hardware keyboard
    // types; the formatter set next is what works on the text itself.
    m_teamCode->setFieldInputHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    m_teamCode->setInputFormatter(TeamCodeInputFormatter());
    // The form submits on Enter; the controller validates.
    const std::pair<AuthField, AppTextField*> fields[] = {{AuthField::email, m_email},
                                                          {AuthField::password, m_password},
                                                          {AuthField::confirmPassword, m_confirm},
                                                          {AuthField::teamCode, m_teamCode}};
    // The array's order is the order on the page, and each field gets both registrations, with the
    // form for Enter and with AuthScreen for texts and messages. The pointers are copied into the
    // array, so all four fields must be created before it. A field added to it still needs its
    // place in the tab order below.
    for (const auto& [field, widget] : fields) {
        m_form->addField(widget);
        addField(field, widget);
        column->addWidget(widget);
        column->addSpacing(8);
    }

    m_ageGate = new AppCheckbox(u"I am 13 years of age or older"_s, columnWidget);
    // The checkbox is no text field, so it joins the form through a call of its own; Enter then
    // submits from here too.
    m_form->addSubmitOnEnter(m_ageGate);
    m_ageGate->setObjectName(u"signup-age-gate"_s);
    m_ageGate->setCustomColors(look.secondaryText, look.accent, look.text,
                               look.consentError, look.text);
    // Left alignment keeps the checkbox at its own width, so a click on the empty space beside it
    // does not toggle it.
    column->addWidget(m_ageGate, 0, Qt::AlignLeft);
    m_ageError = auth_look::makeLabel(u"You must confirm you are 13 or older to create an account."_s,
                                      look.consentError, 12, false, columnWidget);
    m_ageError->setObjectName(u"signup-age-gate-error"_s);
    m_ageError->setWordWrap(true);
    m_ageError->setContentsMargins(12, 0, 0, 0);
    // A hidden label takes no room in the layout, so the button and prompt below move down when
    // refresh() shows the error.
    m_ageError->hide();
    column->addWidget(m_ageError);
    column->addSpacing(24);

    m_create = auth_look::makeMainButton(QString(), columnWidget);
    m_create->setObjectName(u"createAccountButton"_s);
    column->addWidget(m_create);
    column->addSpacing(24);
    m_login = auth_look::makeTextLink(QString(), look.accent, true, columnWidget);
    m_login->setObjectName(u"loginLink"_s);
    column->addWidget(auth_look::makePromptWithLink(u"Already have an account? "_s, m_login, columnWidget));
    column->addStretch(1);

    // The chain follows the page, so the Google and Apple buttons come before the e-mail field,
    // although the focus starts on that field.
    setTabOrder(m_banner->closeButton(), m_google);
    setTabOrder(m_google, m_apple);
    setTabOrder(m_apple, m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_teamCode);
    setTabOrder(m_teamCode, m_ageGate);
    setTabOrder(m_ageGate, m_create);
    setTabOrder(m_create, m_login);
    // Tab takes the coach from a password straight to its confirmation and on through the form;
    // the eye buttons come after the form's last link, still within reach of the keyboard.
    setTabOrder(m_login, m_password->visibilityButton());
    // Linking the second eye to the first ends the chain with the login link, the password's eye
    // and the confirmation's eye, in the order of their fields.
    setTabOrder(m_password->visibilityButton(), m_confirm->visibilityButton());
    setFocusProxy(m_email);
    setFirstFocus(m_email);
    setErrorBanner(m_banner);
    m_controller = new SignupController(nullptr, this);
    bindCommands();
    bindController(m_controller);

    // This screen takes the sign-in screen's place, so usually nothing lies beneath it to go back
    // to; the arrow then leads back to the sign-in screen instead of doing nothing.
    connect(topBar(), &AppTopBar::backPressed, this, [this] {
        // The navigator is looked up at each press, because the screen may not be in a window yet
        // while it is being built. With a screen beneath, canPop() is true and nothing happens
        // here, so an ordinary step back does not also trigger the login command.
        const Navigator* navigator = Navigator::of(this);
        if (navigator != nullptr && !navigator->canPop()) {
            m_controller->command(u"login"_s)->trigger();
        }
    });
}

// Hands the controller everything it needs from the screen, and runs before bindController(), so
// the prompts and the age state are in place by then. The conversion to SignupPrompts works only
// inside this class, because the base is private.
void SignupScreen::bindCommands()
{
    m_controller->setPrompts(this);
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_create, command(u"createAccount"_s));
    bindCommand(m_google, command(u"signUpWithGoogle"_s));
    bindCommand(m_apple, command(u"signUpWithApple"_s));
    bindCommand(m_login, command(u"login"_s));
    auth_look::hugText(m_login);
    connect(m_form, &AppForm::submitRequested, command(u"createAccount"_s), &QAction::trigger);
    // toggled() reports only changes, so the starting state is passed on by hand; otherwise the
    // controller would hear nothing of the checkbox until its first click.
    m_controller->setAgeConfirmed(m_ageGate->isChecked());
    connect(m_ageGate, &QAbstractButton::toggled, m_controller, &SignupController::setAgeConfirmed);
}

// The checkbox's error look and the label under it are both set from showsAgeError(), so they
// appear and vanish together.
void SignupScreen::refresh()
{
    m_banner->setMessage(m_controller->errorMessage());
    m_ageGate->setError(m_controller->showsAgeError());
    m_ageError->setVisible(m_controller->showsAgeError());
    applyBusy(m_controller->isBusy(), [this](bool busy) {
        m_create->setBusy(busy);
        // The checkbox is bound to no command that could disable it, so it is locked here while
        // the controller is busy, which keeps the age answer from changing under a running
        // request.
        m_ageGate->setEnabled(!busy);
    });
}

// The code is taken by value, so the coroutine frame holds its own copy and does not depend on the
// caller's string. Without a navigator the task finishes at once and no screen opens, which the
// caller cannot tell from a normal end.
QCoro::Task<void> SignupScreen::joinTeam(QString code)
{
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    QCoro::Task<QVariant> joining = navigator->push(new JoinTeamScreen(code, true));
    // The task ends when the pushed screen's task does, and its QVariant result is dropped.
    // Nothing after this point uses the screen's members; code added here must allow for the
    // screen having been destroyed during the wait.
    co_await std::move(joining);
}
