#include "login_screen.h"

#include <app/navigation/post_auth_navigation.h>
#include <app/providers/auth_provider.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/widgets/app_icon_button.h>
#include <app/screens/auth/auth_look.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/tinted_svg_icon.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoginScreen::LoginScreen(QWidget* parent) : AuthScreen(parent)
{
    setObjectName(u"LoginScreen"_s);
    QVBoxLayout* column = buildLayout(BackBar::none, auth_look::kMaxColumnWidth);
    QWidget* columnWidget = column->parentWidget();
    column->addStretch(1);

    auto* icon = new TintedSvgIcon(u":/assets/images/GridwrightIcon.svg"_s, QSize(150, 150), columnWidget);
    icon->setObjectName(u"loginIcon"_s);
    icon->setColor(Qt::white);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(32);

    m_banner = new AuthErrorBanner(columnWidget);
    column->addWidget(m_banner);
    column->addSpacing(16);

    m_form = new AppForm(this);
    m_email = auth_look::makeEmailField(columnWidget);
    column->addWidget(m_email);
    column->addSpacing(8);
    m_password = auth_look::makePasswordField(u"Password"_s, columnWidget);
    m_password->setObjectName(u"passwordField"_s);
    m_password->setValidator([](const QString& value) {
        return value.isEmpty() ? u"Please enter your password"_s : QString();
    });
    column->addWidget(m_password);
    m_form->addField(m_email);
    m_form->addField(m_password);

    m_forgotPassword = auth_look::makeTextLink(u"Forgot Password?"_s, auth_look::kBlue400, false, columnWidget);
    m_forgotPassword->setObjectName(u"forgotPasswordLink"_s);
    column->addWidget(m_forgotPassword, 0, Qt::AlignRight);
    column->addSpacing(16);

    m_signIn = auth_look::makeMainButton(u"Sign In"_s, columnWidget);
    m_signIn->setObjectName(u"signInButton"_s);
    column->addWidget(m_signIn);
    column->addSpacing(24);
    column->addWidget(auth_look::makeOrDivider(columnWidget));
    column->addSpacing(24);

    m_google = new SocialSignInButton(SocialProvider::google, [this] { (void)signInWithGoogle(); }, false, std::nullopt,
                                      columnWidget);
    column->addWidget(m_google);
    column->addSpacing(12);
    m_apple = new SocialSignInButton(SocialProvider::apple, [this] { (void)signInWithApple(); }, false, std::nullopt,
                                     columnWidget);
    column->addWidget(m_apple);
    column->addSpacing(12);

    m_guest = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, columnWidget);
    m_guest->setObjectName(u"guestButton"_s);
    m_guest->setCustomColors(Qt::transparent, QColor::fromRgba(auth_look::kGrey400), QColor::fromRgba(auth_look::kGrey600));
    m_guest->setCornerRadius(12);
    m_guest->setFixedHeight(auth_look::kMainButtonHeight);
    m_guest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_guest);
    column->addSpacing(24);

    m_signUp = auth_look::makeTextLink(u"Sign Up"_s, auth_look::kBlue, true, columnWidget);
    m_signUp->setObjectName(u"signUpLink"_s);
    column->addWidget(auth_look::makePromptWithLink(u"Don't have an account? "_s, m_signUp, columnWidget));
    column->addStretch(1);

    // Keyboard order follows the page from top to bottom: the fields (the password's eye with
    // it), the link under them, then the buttons.
    setTabOrder(m_banner->closeButton(), m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_forgotPassword);
    setTabOrder(m_forgotPassword, m_signIn);
    setTabOrder(m_signIn, m_google);
    setTabOrder(m_google, m_apple);
    setTabOrder(m_apple, m_guest);
    setTabOrder(m_guest, m_signUp);
    setFocusProxy(m_email);
    setFirstFocus(m_email);
    watchErrorBanner(m_banner);

    connect(m_form, &AppForm::submitRequested, this, [this] {
        if (m_signIn->isEnabled()) {
            (void)signInWithEmail();
        }
    });
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { (void)signInWithEmail(); });
    connect(m_guest, &QAbstractButton::clicked, this, [this] { (void)continueAsGuest(); });
    connect(m_forgotPassword, &QAbstractButton::clicked, this, [this] { pushRoute(u"/forgot-password"_s); });
    connect(m_signUp, &QAbstractButton::clicked, this, [this] { replaceWithRoute(u"/signup"_s); });
}

void LoginScreen::refresh()
{
    m_banner->setMessage(errorMessage());
    applyBusy(isBusy(), [this](bool busy) {
        m_signIn->setBusy(busy);
        m_google->setEnabled(!busy);
        m_apple->setEnabled(!busy);
        m_guest->setEnabled(!busy);
    });
}

QCoro::Task<void> LoginScreen::signInWithEmail()
{
    if (!m_form->validate()) {
        co_return;
    }
    AuthProvider* provider = auth();
    if (provider == nullptr) {
        co_return;
    }
    QCoro::Task<bool> operation = provider->signInWithEmail(m_email->text().trimmed(), m_password->text());
    co_await finishSignIn(std::move(operation));
}

QCoro::Task<void> LoginScreen::signInWithGoogle()
{
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signInWithGoogle();
        co_await finishSignIn(std::move(operation));
    }
}

QCoro::Task<void> LoginScreen::signInWithApple()
{
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signInWithApple();
        co_await finishSignIn(std::move(operation));
    }
}

QCoro::Task<void> LoginScreen::continueAsGuest()
{
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->continueAsGuest();
        co_await finishSignIn(std::move(operation));
    }
}

QCoro::Task<void> LoginScreen::finishSignIn(QCoro::Task<bool> operation)
{
    // Awaited into a local: this compiler mishandles a co_await inside an if condition.
    const bool signedIn = co_await succeeded(std::move(operation));
    if (signedIn) {
        navigateAfterAuth(this);
    }
}
