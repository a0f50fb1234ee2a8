/*
 * Builds a page with three ways out: to the mode picker, to the account route and out of the
 * session. The constructor makes the buttons and wires them. The back arrow goes straight to
 * backToModePicker, while "Choose another game" first tries to pop and falls back to it. Navigator
 * and AuthProvider are looked up at the moment of use, and where one is absent the press changes
 * nothing.
 */
#include "playbook_placeholder.h"

#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>

#include <platform/log.h>

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlaybookPlaceholder::PlaybookPlaceholder(const QString& title, QWidget* parent)
    : PlaceholderPage(title, u"Coming soon"_s, parent)
{
    setAlwaysOffersBack(true);
    m_account = addRouteAction(u"account_circle"_s, u"Account"_s, u"/account"_s);
    m_account->setObjectName(u"accountButton"_s);

    m_chooseGame = new AppButton(u"Choose another game"_s, AppButton::Variant::outlined, this);
    m_chooseGame->setObjectName(u"chooseGameButton"_s);
    contentLayout()->addWidget(m_chooseGame, 0, Qt::AlignHCenter);
    contentLayout()->addSpacing(8);
    m_signOut = new AppButton(u"Sign Out"_s, AppButton::Variant::text, this);
    m_signOut->setObjectName(u"signOutButton"_s);
    contentLayout()->addWidget(m_signOut, 0, Qt::AlignHCenter);

    connect(topBar(), &AppTopBar::backPressed, this, &PlaybookPlaceholder::backToModePicker);
    connect(m_chooseGame, &QAbstractButton::clicked, this, [this] {
        Navigator* navigator = Navigator::of(this);
        if (navigator != nullptr && navigator->canPop()) {
            // Nothing here waits for the pop, so its task is dropped on purpose.
            QCoro::Task<bool> ignored = navigator->maybePop();
            Q_UNUSED(ignored)
            return;
        }
        backToModePicker();
    });
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { (void)signOut(); });
}

void PlaybookPlaceholder::backToModePicker()
{
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr || navigator->canPop()) {
        return; // the top bar's own pop leads back
    }
    // With no factory set there is no picker to build, so this page stays.
    if (!navigator->postAuthPageFactory()) {
        return;
    }
    // The factory may return null; the replacement is then skipped.
    if (QWidget* picker = navigator->postAuthPageFactory()()) {
        QCoro::Task<QVariant> ignored = navigator->pushReplacement(picker);
        Q_UNUSED(ignored)
    }
}

QCoro::Task<void> PlaybookPlaceholder::signOut()
{
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(this);
    if (auth == nullptr) {
        co_return;
    }
    // The click handler discards this task, so a failure that left it would reach nobody; it is
    // logged here.
    try {
        co_await auth->signOut();
    } catch (const std::exception& error) {
        platform::logLine(u"[PlaybookPlaceholder] Sign-out failed: "_s + QString::fromUtf8(error.what()));
    }
}
