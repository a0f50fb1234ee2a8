#pragma once

#include <app/controllers/auth/auth_form_controller.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class AppTextField;
class AppTopBar;
class AuthErrorBanner;
class AuthProvider;
class QVBoxLayout;

// What the sign-in, sign-up and password-reset screens share: the fixed dark look, the column
// they lay out in, and the binding to their AuthFormController, which holds what they show and
// do. Each screen makes its controller when it is built and binds it; the controller finds the
// window's AuthProvider when it first needs it (the screen may be built before it joins a
// window). From then on the fields report their texts to it and show its messages, the first
// field that fails a validation takes the focus, the error banner shows the provider's text and
// its cross runs "dismissError", the controller's messages show on the window, and its
// navigation requests open the screens they name. The screen refreshes whenever the controller's
// state changes.
class AuthScreen : public QWidget {
    Q_OBJECT
public:
    explicit AuthScreen(QWidget* parent = nullptr);

    // The transparent bar with a white back arrow, on screens that have one.
    AppTopBar* topBar() const { return m_topBar; }

protected:
    enum class BackBar { none, shown };
    // Lays the screen out: the back bar, if any, over one scrollable column centred in the window
    // and at most `maxWidth` wide (0: the full width). Answers the column's layout.
    QVBoxLayout* buildLayout(BackBar backBar, int maxWidth);

    // Shows the controller's state (banner, busy buttons); called on showing and on every change.
    virtual void refresh() = 0;

    // The field's text goes to the controller's field and its messages come back.
    void addField(AuthField field, AppTextField* widget);
    void setErrorBanner(AuthErrorBanner* banner) { m_banner = banner; }
    // Binds the shared parts (the fields, the banner, messages, focus, navigation) to the
    // screen's controller, once the screen has added its fields and bound its own controls.
    void bindController(AuthFormController* controller);
    void setFirstFocus(QWidget* widget) { m_firstFocus = widget; }
    // Applies the busy state to the screen's controls through `apply` (the controller's commands
    // have disabled their controls by then). A control that had the focus when busy began gets it
    // back when busy ends, unless the user has put the focus somewhere else meanwhile: disabling a
    // focused control hands the focus to the next one, which is not where the user was.
    void applyBusy(bool busy, const std::function<void(bool busy)>& apply);

    void showEvent(QShowEvent* event) override;

private:
    void showFieldErrors();
    void focusField(AuthField field);
    void noteFocusBeforeBusy(bool busy);
    void navigate(AuthDestination destination);

    AppTopBar* m_topBar = nullptr;
    AuthFormController* m_controller = nullptr;
    QList<std::pair<AuthField, QPointer<AppTextField>>> m_fields;
    AuthErrorBanner* m_banner = nullptr;
    QPointer<QWidget> m_firstFocus;
    bool m_focusedOnce = false;
    bool m_busyApplied = false;
    QPointer<QWidget> m_focusBeforeBusy;
    QPointer<QWidget> m_focusDuringBusy;
    bool m_focusBeforeBusyByKeyboard = false;
};
