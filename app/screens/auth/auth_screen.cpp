#include "auth_screen.h"

#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>

#include <QApplication>
#include <QVBoxLayout>

#include <platform/log.h>

using namespace Qt::StringLiterals;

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
        m_topBar->setForegroundColor(Qt::white);
        m_topBar->setBackVisible(true);
        screenLayout->addWidget(m_topBar);
    }
    return addCenteredScrollColumn(this, screenLayout, maxWidth, QMargins(24, 24, 24, 24));
}

AuthProvider* AuthScreen::auth()
{
    if (!m_auth) {
        m_auth = ProviderRegistry::lookup<AuthProvider>(this);
        if (m_auth) {
            connect(m_auth, &AuthProvider::changed, this, &AuthScreen::refresh);
        }
    }
    return m_auth;
}

bool AuthScreen::isBusy() const
{
    return m_auth && m_auth->isLoading();
}

std::optional<QString> AuthScreen::errorMessage() const
{
    return m_auth ? m_auth->errorMessage() : std::nullopt;
}

void AuthScreen::applyBusy(bool busy, const std::function<void(bool)>& apply)
{
    if (busy == m_busyApplied) {
        apply(busy);
        return;
    }
    m_busyApplied = busy;
    if (busy) {
        QWidget* focused = QApplication::focusWidget();
        m_focusBeforeBusy = focused != nullptr && isAncestorOf(focused) ? focused : nullptr;
        m_focusBeforeBusyByKeyboard = focused != nullptr && focused->property("gridwrightKeyboardFocus").toBool();
        apply(true);
        m_focusDuringBusy = QApplication::focusWidget();
        return;
    }
    apply(false);
    QWidget* before = m_focusBeforeBusy;
    QWidget* now = QApplication::focusWidget();
    const bool movedByDisabling = now == m_focusDuringBusy || now == nullptr;
    if (before != nullptr && before != now && movedByDisabling && before->isEnabled() && before->isVisible()) {
        before->setFocus(m_focusBeforeBusyByKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    m_focusBeforeBusy = nullptr;
    m_focusDuringBusy = nullptr;
}

void AuthScreen::watchErrorBanner(AuthErrorBanner* banner)
{
    connect(banner, &AuthErrorBanner::closeRequested, this, [this] {
        if (AuthProvider* provider = auth()) {
            provider->clearError();
        }
    });
}

QCoro::Task<bool> AuthScreen::succeeded(QCoro::Task<bool> operation)
{
    QPointer<AuthScreen> self(this);
    const QString screen = QString::fromLatin1(metaObject()->className());
    bool ok = false;
    try {
        ok = co_await std::move(operation);
    } catch (const std::exception& error) {
        platform::logLine(u"["_s + screen + u"] Operation failed: "_s + QString::fromUtf8(error.what()));
    }
    co_return ok && self;
}

void AuthScreen::pushRoute(const QString& name)
{
    if (Navigator* navigator = Navigator::of(this)) {
        QCoro::Task<QVariant> ignored = navigator->pushNamed(name);
        Q_UNUSED(ignored)
    }
}

void AuthScreen::replaceWithRoute(const QString& name)
{
    if (Navigator* navigator = Navigator::of(this)) {
        QCoro::Task<QVariant> ignored = navigator->pushReplacementNamed(name);
        Q_UNUSED(ignored)
    }
}

void AuthScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auth();
    refresh();
    if (!m_focusedOnce && m_firstFocus) {
        m_focusedOnce = true;
        m_firstFocus->setFocus(Qt::OtherFocusReason);
    }
}
