/*
 * Joins a sign-in form's widgets to its AuthFormController. Text flows from the fields to the
 * controller, and its signals bring back state, field errors, focus requests and destinations.
 * Fields and banner must be in place before bindController(), which goes through them once, and
 * that call must come before the screen is shown, since showEvent() uses the controller. Around a
 * busy phase the screen also remembers the keyboard focus and gives it back.
 */
#include "auth_screen.h"

#include <app/navigation/navigator.h>
#include <app/navigation/post_auth_navigation.h>
#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/view_task.h>

#include <QApplication>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAuthOpenFailed = u"Couldn't open: "_s;
const QString kAuthBackFailed = u"Couldn't go back: "_s;

} // namespace

AuthScreen::AuthScreen(QWidget* parent) : QWidget(parent)
{
    auth_look::applyScreenLook(this);
}

QVBoxLayout* AuthScreen::buildLayout(BackBar backBar, int maxWidth)
{
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);
    if (backBar == BackBar::shown) {
        m_topBar = new AppTopBar(QString(), this);
        m_topBar->setTransparent(true);
        m_topBar->setForegroundColor(auth_look::pageLook(this).text);
        m_topBar->setBackVisible(true);
        screenLayout->addWidget(m_topBar);
    }
    return addCenteredScrollColumn(this, screenLayout, maxWidth, QMargins(24, 24, 24, 24));
}

void AuthScreen::addField(AuthField field, AppTextField* widget)
{
    m_fields.append({field, widget});
}

void AuthScreen::bindController(AuthFormController* controller)
{
    m_controller = controller;
    // A function is handed over instead of the provider, so the lookup can wait until the screen
    // has its place in the window.
    m_controller->locateAuthWith([this] { return ProviderRegistry::lookup<AuthProvider>(this); });
    for (const auto& [field, widget] : std::as_const(m_fields)) {
        if (!widget) {
            continue;
        }
        // Text already in the field is passed on by hand, because textChanged reports only later
        // edits.
        m_controller->setFieldText(field, widget->text());
        connect(widget, &AppTextField::textChanged, m_controller,
                [controller = m_controller, field](const QString& text) { controller->setFieldText(field, text); });
    }
    if (m_banner != nullptr) {
        bindCommand(m_banner->closeButton(), m_controller->command(u"dismissError"_s));
    }
    bindScreenMessages(this, m_controller);
    // Separate from stateChanged because the focus has to be noted before refreshing disables the
    // widget that holds it.
    connect(m_controller, &AuthFormController::busyChanging, this, &AuthScreen::noteFocusBeforeBusy);
    connect(m_controller, &AuthFormController::stateChanged, this, &AuthScreen::refresh);
    connect(m_controller, &AuthFormController::fieldErrorsChanged, this, &AuthScreen::showFieldErrors);
    connect(m_controller, &AuthFormController::focusRequested, this, &AuthScreen::focusField);
    connect(m_controller, &AuthFormController::navigationRequested, this, &AuthScreen::navigate);
}

void AuthScreen::showFieldErrors()
{
    for (const auto& [field, widget] : std::as_const(m_fields)) {
        if (widget) {
            widget->setErrorText(m_controller->fieldError(field));
        }
    }
}

void AuthScreen::focusField(AuthField field)
{
    for (const auto& [held, widget] : std::as_const(m_fields)) {
        if (held == field && widget) {
            widget->setFocus(Qt::OtherFocusReason);
        }
    }
}

void AuthScreen::noteFocusBeforeBusy(bool busy)
{
    if (!busy) {
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    // Focus outside this screen is not noted, so it is never pulled in afterwards.
    m_focusBeforeBusy = focused != nullptr && isAncestorOf(focused) ? focused : nullptr;
    m_focusBeforeBusyByKeyboard = focused != nullptr && focused->property("gridwrightKeyboardFocus").toBool();
}

void AuthScreen::applyBusy(bool busy, const std::function<void(bool)>& apply)
{
    // A repeated state is applied again but leaves the focus notes alone; they are taken and used
    // only when busy really changes.
    if (busy == m_busyApplied) {
        apply(busy);
        return;
    }
    m_busyApplied = busy;
    if (busy) {
        apply(true);
        // Read after disabling, so this is where the focus landed by itself, not where the user
        // put it.
        m_focusDuringBusy = QApplication::focusWidget();
        return;
    }
    apply(false);
    QWidget* before = m_focusBeforeBusy;
    QWidget* now = QApplication::focusWidget();
    // If a disabled field passed its focus to a link and the link still has it, the field gets it
    // back. If the user has moved on to something else meanwhile, that choice stands.
    const bool movedByDisabling = now == m_focusDuringBusy || now == nullptr;
    if (before != nullptr && before != now && movedByDisabling && before->isEnabled() && before->isVisible()) {
        before->setFocus(m_focusBeforeBusyByKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    m_focusBeforeBusy = nullptr;
    m_focusDuringBusy = nullptr;
}

void AuthScreen::navigate(AuthDestination destination)
{
    if (destination == AuthDestination::signedIn) {
        navigateAfterAuth(this);
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    switch (destination) {
    case AuthDestination::signIn:
        // Sign-in and sign-up replace each other, so switching between them does not pile up
        // routes. The password reset is pushed on top and can be popped back to the form.
        detachViewTask(this, navigator->pushReplacementNamed(u"/login"_s), kAuthOpenFailed);
        break;
    case AuthDestination::signUp:
        detachViewTask(this, navigator->pushReplacementNamed(u"/signup"_s), kAuthOpenFailed);
        break;
    case AuthDestination::passwordReset:
        detachViewTask(this, navigator->pushNamed(u"/forgot-password"_s), kAuthOpenFailed);
        break;
    case AuthDestination::back:
        detachViewTask(this, navigator->maybePop(), kAuthBackFailed);
        break;
    // Already handled before the switch; listed so that the switch names this value too.
    case AuthDestination::signedIn:
        break;
    }
}

void AuthScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->auth();
    refresh();
    // Only on the first showing; coming back from another route must not take the focus from where
    // the user left it.
    if (!m_focusedOnce && m_firstFocus) {
        m_focusedOnce = true;
        m_firstFocus->setFocus(Qt::OtherFocusReason);
    }
}
