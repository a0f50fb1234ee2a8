/*
 * Holds a form's fields with their rules, texts and errors, and ties its commands to the sign-in
 * provider's busy state. The provider is given at construction or found later through the function
 * passed to locateAuthWith(), on the first auth() call that succeeds. From then on each change it
 * reports goes through _onAuthChanged(), which updates the commands and emits stateChanged(). Flow
 * commands run detached, and a flow can wrap its provider call in succeeded() to have exceptions
 * logged and shown.
 */
#include "auth_form_controller.h"

#include <app/controllers/command.h>
#include <app/providers/auth_provider.h>
#include <app/services/cloud_error_text.h>

#include <platform/log.h>

#include <QAction>

#include <exception>

using namespace Qt::StringLiterals;

AuthFormController::AuthFormController(QPointer<AuthProvider> auth, QString screenName, QString failureText,
                                       QObject* parent)
    : ScreenController(parent), m_auth(std::move(auth)), m_screenName(std::move(screenName)),
      m_failureText(std::move(failureText))
{
    QAction* dismiss = addCommand(u"dismissError"_s, u"Dismiss"_s, u"close"_s);
    connect(dismiss, &QAction::triggered, this, [this] {
        // Goes through auth() rather than m_auth, so a provider not found until now is looked up.
        if (AuthProvider* provider = this->auth()) {
            provider->clearError();
        }
    });
    if (m_auth) {
        // Read directly, since no command exists yet that would need switching; addFlowCommand()
        // applies this value to those added later.
        m_busy = m_auth->isLoading();
        _follow(m_auth);
    }
}

AuthFormController::~AuthFormController() = default;

void AuthFormController::locateAuthWith(std::function<AuthProvider*()> locate)
{
    m_locateAuth = std::move(locate);
}

// Looks the provider up only while none is held, so it is followed once. If the provider is
// destroyed, m_auth turns null and the next call searches again. A successful search emits
// stateChanged() before this returns.
AuthProvider* AuthFormController::auth()
{
    if (!m_auth && m_locateAuth) {
        m_auth = m_locateAuth();
        if (m_auth) {
            _follow(m_auth);
            // The provider may be busy already, or hold an error to show.
            _onAuthChanged();
        }
    }
    return m_auth;
}

void AuthFormController::_follow(AuthProvider* auth)
{
    connect(auth, &AuthProvider::changed, this, [this] { _onAuthChanged(); });
}

// ---- The form ----

void AuthFormController::addField(AuthField field, FieldRule rule)
{
    m_fields.append(Field{field, std::move(rule), QString(), QString()});
}

QList<AuthField> AuthFormController::fields() const
{
    QList<AuthField> out;
    for (const Field& field : m_fields) {
        out.append(field.field);
    }
    return out;
}

void AuthFormController::setFieldText(AuthField field, const QString& text)
{
    // A field that was never added is ignored. The old error stays until validateFields() runs
    // again.
    if (Field* held = _field(field)) {
        held->text = text;
    }
}

QString AuthFormController::fieldText(AuthField field) const
{
    const Field* held = _field(field);
    return held != nullptr ? held->text : QString();
}

QString AuthFormController::fieldError(AuthField field) const
{
    const Field* held = _field(field);
    return held != nullptr ? held->error : QString();
}

// Checks each field without stopping at the first failure, so all errors are up to date together.
// If e-mail and password both fail, both get their text and the focus goes to whichever was added
// first. A field without a rule passes.
bool AuthFormController::validateFields()
{
    std::optional<AuthField> firstFailure;
    for (Field& field : m_fields) {
        field.error = field.rule ? field.rule(field.text) : QString();
        if (!field.error.isEmpty() && !firstFailure) {
            firstFailure = field.field;
        }
    }
    emit fieldErrorsChanged();
    if (firstFailure) {
        emit focusRequested(*firstFailure);
    }
    return !firstFailure;
}

const AuthFormController::Field* AuthFormController::_field(AuthField field) const
{
    for (const Field& held : m_fields) {
        if (held.field == field) {
            return &held;
        }
    }
    return nullptr;
}

AuthFormController::Field* AuthFormController::_field(AuthField field)
{
    // Reuses the const search; removing const is allowed because this object is not const here.
    return const_cast<Field*>(std::as_const(*this)._field(field));
}

// ---- The provider's state ----

std::optional<QString> AuthFormController::errorMessage() const
{
    // Reads m_auth and not auth(), so asking for the error never starts a search for the provider.
    return m_auth ? m_auth->errorMessage() : std::nullopt;
}

void AuthFormController::_onAuthChanged()
{
    const bool busy = m_auth && m_auth->isLoading();
    if (busy != m_busy) {
        // Emitted before m_busy and the commands change, so a listener can still act on the old
        // state, before any button is disabled.
        emit busyChanging(busy);
        m_busy = busy;
        for (QAction* command : std::as_const(m_disabledWhileBusy)) {
            command->setEnabled(!busy);
        }
    }
    emit stateChanged();
}

// ---- Commands and flows ----

QAction* AuthFormController::addFlowCommand(const QString& name, const QString& text,
                                            std::function<QCoro::Task<void>()> flow, WhileBusy whileBusy)
{
    QAction* command = addCommand(name, text);
    if (whileBusy == WhileBusy::disabled) {
        m_disabledWhileBusy.append(command);
        // A command added while the provider is busy must start disabled, because _onAuthChanged()
        // touches commands only when the busy state changes.
        command->setEnabled(!m_busy);
    }
    connect(command, &QAction::triggered, this, [this, flow = std::move(flow)] { detach(flow(), m_failureText); });
    return command;
}

QAction* AuthFormController::addNavigationCommand(const QString& name, const QString& text,
                                                  AuthDestination destination)
{
    QAction* command = addCommand(name, text);
    connect(command, &QAction::triggered, this, [this, destination] { emit navigationRequested(destination); });
    return command;
}

QCoro::Task<bool> AuthFormController::succeeded(QCoro::Task<bool> operation)
{
    QPointer<AuthFormController> self(this);
    // Copies: the log line is written even when the controller is gone by then.
    const QString screenName = m_screenName;
    const QString failureText = m_failureText;
    bool ok = false;
    try {
        ok = co_await std::move(operation);
    } catch (const std::exception& error) {
        platform::logLine(u"["_s + screenName + u"] Operation failed: "_s + QString::fromUtf8(error.what()));
        if (self) {
            self->showMessage(failureText + cloud_error_text::messageOf(error));
        }
    }
    // True also promises that the controller is still alive, so a caller may go on using it; a
    // success that arrives after its destruction gives false.
    co_return ok && self;
}
