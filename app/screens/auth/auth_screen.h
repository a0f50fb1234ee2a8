#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppTopBar;
class AuthErrorBanner;
class AuthProvider;
class QVBoxLayout;

// What the sign-in, sign-up and password-reset screens share: the fixed dark look, the window's
// AuthProvider (looked up once the screen sits in the window; the screen refreshes whenever it
// notifies), the error banner whose cross clears the provider's text, the field that takes the
// keyboard first, and the wait for an operation after which the screen goes on only while it is
// still shown.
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

    AuthProvider* auth();
    bool isBusy() const;
    std::optional<QString> errorMessage() const;
    // Shows the provider's state (banner, busy buttons); called on showing and on every change.
    virtual void refresh() = 0;

    void setFirstFocus(QWidget* widget) { m_firstFocus = widget; }
    // Applies the busy state to the screen's controls through `apply` (disabling them while busy).
    // A control that had the focus when busy began gets it back when busy ends, unless the user
    // has put the focus somewhere else meanwhile: disabling a focused control hands the focus to
    // the next one, which is not where the user was.
    void applyBusy(bool busy, const std::function<void(bool busy)>& apply);
    void watchErrorBanner(AuthErrorBanner* banner);
    // Answers whether the operation succeeded and this screen is still shown; failures that
    // escape the operation are logged as failures.
    QCoro::Task<bool> succeeded(QCoro::Task<bool> operation);

    void pushRoute(const QString& name);
    void replaceWithRoute(const QString& name);

    void showEvent(QShowEvent* event) override;

private:
    AppTopBar* m_topBar = nullptr;
    QPointer<AuthProvider> m_auth;
    QPointer<QWidget> m_firstFocus;
    bool m_focusedOnce = false;
    bool m_busyApplied = false;
    QPointer<QWidget> m_focusBeforeBusy;
    QPointer<QWidget> m_focusDuringBusy;
    bool m_focusBeforeBusyByKeyboard = false;
};
