#include "signup_screen.h"

#include <app/models/film/team_code.h>
#include <app/navigation/navigator.h>
#include <app/navigation/post_auth_navigation.h>
#include <app/providers/auth_provider.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/widgets/app_icon_button.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/film/join_team_screen.h>
#include <app/services/firebase_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/team_code_input_formatter.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SignupScreen::SignupScreen(QWidget* parent) : AuthScreen(parent)
{
    setObjectName(u"SignupScreen"_s);
    QVBoxLayout* column = buildLayout(BackBar::shown, auth_look::kMaxColumnWidth);
    QWidget* columnWidget = column->parentWidget();
    column->addStretch(1);

    column->addWidget(auth_look::makeLabel(u"Create Account"_s, 0xFFFFFFFF, 28, true, columnWidget));
    column->addSpacing(8);
    column->addWidget(auth_look::makeLabel(u"Sign up to save your plays to the cloud"_s, auth_look::kGrey400, 16, false,
                                           columnWidget));
    column->addSpacing(32);

    m_banner = new AuthErrorBanner(columnWidget);
    column->addWidget(m_banner);
    column->addSpacing(16);

    m_google = new SocialSignInButton(SocialProvider::google, [this] { (void)signUpWithGoogle(); }, true, std::nullopt,
                                      columnWidget);
    column->addWidget(m_google);
    column->addSpacing(12);
    m_apple = new SocialSignInButton(SocialProvider::apple, [this] { (void)signUpWithApple(); }, true, std::nullopt,
                                     columnWidget);
    column->addWidget(m_apple);
    column->addSpacing(24);
    column->addWidget(auth_look::makeOrDivider(columnWidget));
    column->addSpacing(24);

    m_form = new AppForm(this);
    m_email = auth_look::makeEmailField(columnWidget);
    m_password = auth_look::makePasswordField(u"Password"_s, columnWidget);
    m_password->setObjectName(u"passwordField"_s);
    m_password->setValidator([](const QString& value) {
        if (value.isEmpty()) {
            return u"Please enter a password"_s;
        }
        if (value.size() < 6) {
            return u"Password must be at least 6 characters"_s;
        }
        return QString();
    });
    m_confirm = auth_look::makePasswordField(u"Confirm Password"_s, columnWidget);
    m_confirm->setObjectName(u"confirmPasswordField"_s);
    m_confirm->setValidator([this](const QString& value) {
        if (value.isEmpty()) {
            return u"Please confirm your password"_s;
        }
        if (value != m_password->text()) {
            return u"Passwords do not match"_s;
        }
        return QString();
    });
    m_teamCode = auth_look::makeField(u"Team code (optional)"_s, u"group_add"_s, columnWidget);
    m_teamCode->setObjectName(u"signup-team-code"_s);
    m_teamCode->setHint(u"Got a code from your coach? You'll join the team right after signup."_s);
    m_teamCode->setFieldInputHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    m_teamCode->setInputFormatter(TeamCodeInputFormatter());
    m_teamCode->setValidator([](const QString& value) { return optionalTeamCodeError(value).value_or(QString()); });
    for (AppTextField* field : {m_email, m_password, m_confirm, m_teamCode}) {
        m_form->addField(field);
        column->addWidget(field);
        column->addSpacing(8);
    }

    m_ageGate = new AppCheckbox(u"I am 13 years of age or older"_s, columnWidget);
    m_form->addSubmitOnEnter(m_ageGate);
    m_ageGate->setObjectName(u"signup-age-gate"_s);
    m_ageGate->setCustomColors(QColor::fromRgba(auth_look::kGrey400), QColor::fromRgba(auth_look::kBlue), Qt::white,
                               QColor::fromRgba(auth_look::kRedAccent), Qt::white);
    column->addWidget(m_ageGate, 0, Qt::AlignLeft);
    m_ageError = auth_look::makeLabel(u"You must confirm you are 13 or older to create an account."_s,
                                      auth_look::kRedAccent, 12, false, columnWidget);
    m_ageError->setObjectName(u"signup-age-gate-error"_s);
    m_ageError->setWordWrap(true);
    m_ageError->setContentsMargins(12, 0, 0, 0);
    m_ageError->hide();
    column->addWidget(m_ageError);
    column->addSpacing(24);

    m_create = auth_look::makeMainButton(u"Create Account"_s, columnWidget);
    m_create->setObjectName(u"createAccountButton"_s);
    column->addWidget(m_create);
    column->addSpacing(24);
    m_login = auth_look::makeTextLink(u"Login"_s, auth_look::kBlue, true, columnWidget);
    m_login->setObjectName(u"loginLink"_s);
    column->addWidget(auth_look::makePromptWithLink(u"Already have an account? "_s, m_login, columnWidget));
    column->addStretch(1);

    setTabOrder(m_banner->closeButton(), m_google);
    setTabOrder(m_google, m_apple);
    setTabOrder(m_apple, m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_teamCode);
    setTabOrder(m_teamCode, m_ageGate);
    setTabOrder(m_ageGate, m_create);
    setTabOrder(m_create, m_login);
    setFocusProxy(m_email);
    setFirstFocus(m_email);
    watchErrorBanner(m_banner);

    connect(m_ageGate, &QAbstractButton::toggled, this, [this](bool ticked) {
        if (ticked) {
            setShowAgeError(false);
        }
    });
    connect(m_form, &AppForm::submitRequested, this, [this] {
        if (m_create->isEnabled()) {
            (void)signUpWithEmail();
        }
    });
    connect(m_create, &QAbstractButton::clicked, this, [this] { (void)signUpWithEmail(); });
    connect(m_login, &QAbstractButton::clicked, this, [this] { replaceWithRoute(u"/login"_s); });
    // This screen takes the sign-in screen's place, so usually nothing lies beneath it to go back
    // to; the arrow then leads back to the sign-in screen instead of doing nothing.
    connect(topBar(), &AppTopBar::backPressed, this, [this] {
        const Navigator* navigator = Navigator::of(this);
        if (navigator != nullptr && !navigator->canPop()) {
            replaceWithRoute(u"/login"_s);
        }
    });
}

void SignupScreen::refresh()
{
    m_banner->setMessage(errorMessage());
    applyBusy(isBusy(), [this](bool busy) {
        m_create->setBusy(busy);
        m_google->setEnabled(!busy);
        m_apple->setEnabled(!busy);
        m_ageGate->setEnabled(!busy);
    });
}

std::optional<QString> SignupScreen::pendingTeamCode() const
{
    const QString code = normalizeTeamCode(m_teamCode->text());
    return isValidTeamCode(code) ? std::optional<QString>(code) : std::nullopt;
}

bool SignupScreen::gatePassed()
{
    if (m_ageGate->isChecked()) {
        return true;
    }
    setShowAgeError(true);
    return false;
}

void SignupScreen::setShowAgeError(bool show)
{
    m_showAgeError = show;
    m_ageGate->setError(show);
    m_ageError->setVisible(show);
}

QCoro::Task<void> SignupScreen::signUpWithEmail()
{
    // Both run, so the field messages and the age error show together.
    const bool formValid = m_form->validate();
    const bool gateValid = gatePassed();
    if (!formValid || !gateValid) {
        co_return;
    }
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signUpWithEmail(m_email->text().trimmed(), m_password->text());
        co_await finishSignUp(std::move(operation));
    }
}

QCoro::Task<void> SignupScreen::signUpWithGoogle()
{
    if (!gatePassed()) {
        co_return;
    }
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signInWithGoogle();
        co_await finishSignUp(std::move(operation));
    }
}

QCoro::Task<void> SignupScreen::signUpWithApple()
{
    if (!gatePassed()) {
        co_return;
    }
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signInWithApple();
        co_await finishSignUp(std::move(operation));
    }
}

QCoro::Task<void> SignupScreen::finishSignUp(QCoro::Task<bool> operation)
{
    const bool signedUp = co_await succeeded(std::move(operation));
    if (signedUp) {
        co_await afterAccountCreated();
    }
}

QCoro::Task<void> SignupScreen::afterAccountCreated()
{
    QPointer<SignupScreen> self(this);
    if (AuthProvider* provider = auth()) {
        // Never fails: bounded by its own time-out, failures dropped.
        FirebaseService service(*provider->service().cloudApp());
        co_await service.recordAgeGateAcceptance();
    }
    if (!self) {
        co_return;
    }
    const std::optional<QString> code = pendingTeamCode();
    if (code) {
        Navigator* navigator = Navigator::of(this);
        if (navigator != nullptr) {
            // Whatever it answers, the sign-up goes on once it is closed.
            QCoro::Task<QVariant> joinTeam = navigator->push(new JoinTeamScreen(code, true));
            co_await std::move(joinTeam);
        }
        if (!self) {
            co_return;
        }
    }
    navigateAfterAuth(self);
}
