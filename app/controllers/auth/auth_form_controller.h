#pragma once

#include <app/controllers/screen_controller.h>

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AuthProvider;
class QAction;

// The fields of the sign-in, sign-up and password-reset forms.
enum class AuthField { email, password, confirmPassword, teamCode };

// Where a sign-in, sign-up or password-reset screen sends the coach
// (AuthFormController::navigationRequested).
enum class AuthDestination {
    signedIn,      // the start screen of signed-in users, in place of this screen
    signIn,        // the sign-in screen, in place of this screen
    signUp,        // the sign-up screen, in place of this screen
    passwordReset, // the password-reset screen, on top of this screen
    back,          // the screen beneath, if this one may leave
};
Q_DECLARE_METATYPE(AuthDestination)

// What the sign-in, sign-up and password-reset screens share without their widgets: the form's
// fields (their texts as typed and the messages of the last validation), the window's
// AuthProvider (busy flag and error text, read again whenever it notifies), the commands that run
// the flows over it, and the wait after which a flow goes on only while the screen still exists.
//
// Busy state: while the provider is busy, every command made with WhileBusy::disabled is disabled.
// busyChanging() comes first, then the commands change, then stateChanged().
//
// Commands (QActions, named for lookups): "dismissError" (the error banner's cross: clears the
// provider's text), and those of each screen's controller.
//
// A flow started by a command is detached: a failure that escapes it is logged and shown as the
// controller's failure text followed by the error.
class AuthFormController : public ScreenController {
    Q_OBJECT
public:
    ~AuthFormController() override;

    // A screen built before it joins a window has no provider yet: `locate` finds the window's
    // when it is first needed (on showing, or a command run before that), and again while it
    // finds none.
    void locateAuthWith(std::function<AuthProvider*()> locate);
    // Null when the window has none (or it is gone).
    AuthProvider* auth();

    // ---- The form ----

    // The fields of this form in their order on the screen.
    QList<AuthField> fields() const;
    // What the field holds as typed; the screen reports every change.
    void setFieldText(AuthField field, const QString& text);
    QString fieldText(AuthField field) const;
    // The message of the field's last validation (empty when it passed); it stays until the next.
    QString fieldError(AuthField field) const;

    // ---- The provider's state ----

    bool isBusy() const { return m_busy; }
    std::optional<QString> errorMessage() const;

signals:
    // Busy, the error text or the screen's own state changed.
    void stateChanged();
    // Busy is about to turn on or off; the commands follow, then stateChanged(). The screen notes
    // here where the focus is before the control holding it is disabled.
    void busyChanging(bool busy);
    // A validation ran: any field's message may have changed.
    void fieldErrorsChanged();
    // The first field that failed a validation, to take the focus.
    void focusRequested(AuthField field);
    void navigationRequested(AuthDestination destination);

protected:
    using FieldRule = std::function<QString(const QString& value)>;
    enum class WhileBusy { enabled, disabled };

    // `screenName` names the screen in the log ("[LoginScreen] Operation failed: ..."); a failed
    // flow is shown as `failureText` followed by the error ("Couldn't sign in: ...").
    AuthFormController(QPointer<AuthProvider> auth, QString screenName, QString failureText, QObject* parent);

    // Adds a field with its rule (models/auth_form_rules.h); fields keep the order of adding.
    void addField(AuthField field, FieldRule rule);
    // Runs every field's rule, so that all messages show at once, and asks the focus for the first
    // failing field. Answers whether every field passed.
    bool validateFields();
    // The address as it is sent: the e-mail field's text without surrounding spaces.
    QString email() const { return fieldText(AuthField::email).trimmed(); }

    // A command that starts `flow` detached.
    QAction* addFlowCommand(const QString& name, const QString& text, std::function<QCoro::Task<void>()> flow,
                            WhileBusy whileBusy);
    // A command that asks for another screen.
    QAction* addNavigationCommand(const QString& name, const QString& text, AuthDestination destination);

    // Awaits the operation; answers whether it succeeded and this controller (so its screen) still
    // exists. A failure that escapes the operation is logged and shown.
    QCoro::Task<bool> succeeded(QCoro::Task<bool> operation);

private:
    struct Field {
        AuthField field;
        FieldRule rule;
        QString text;
        QString error;
    };

    void _follow(AuthProvider* auth);
    void _onAuthChanged();
    const Field* _field(AuthField field) const;
    Field* _field(AuthField field);

    QPointer<AuthProvider> m_auth;
    std::function<AuthProvider*()> m_locateAuth;
    const QString m_screenName;
    const QString m_failureText;
    QList<Field> m_fields;
    QList<QAction*> m_disabledWhileBusy;
    bool m_busy = false;
};
