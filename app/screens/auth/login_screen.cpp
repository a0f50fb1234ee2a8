/*
 * Lays out the sign-in page from the logo down to the sign-up link and ties its controls to a
 * controller that does the work. Each button or link triggers one named command, and Enter in a
 * field triggers the same one as the sign-in button. Field texts and their messages travel through
 * AuthScreen, while refresh() brings back the error text and the busy state. The controller must
 * be created after the widgets and before bindCommands(), and bindController() closes the
 * constructor.
 */
#include "login_screen.h"

#include <app/controllers/auth/login_controller.h>
#include <app/providers/auth_provider.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/tinted_svg_icon.h>

#include <QAction>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The logo and the gaps are sized so that the whole page, "Sign Up" at its foot included, fits a
// window 800 high (the size of a first start) without scrolling.
constexpr int kLoginLogoSize = 112;
constexpr int kLoginLogoGap = 24;
// Used three times down the page, above and below the divider and under the guest button, so each
// pixel added here makes the page three pixels taller.
constexpr int kLoginDividerGap = 16;

} // namespace

LoginScreen::LoginScreen(QWidget* parent) : AuthScreen(parent)
{
    setObjectName(u"LoginScreen"_s);
    const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
    QVBoxLayout* column = buildLayout(BackBar::none, auth_look::kMaxColumnWidth);
    // The page's widgets are made children of the widget that holds the column, so they sit inside
    // the scrollable area and not directly on the screen.
    QWidget* columnWidget = column->parentWidget();
    // Paired with the stretch at the foot of the page: both take an equal share of the spare
    // height, so the content stays centred in a tall window.
    column->addStretch(1);

    auto* icon = new TintedSvgIcon(u":/assets/images/GridwrightIcon.svg"_s, QSize(kLoginLogoSize, kLoginLogoSize),
                                   columnWidget);
    icon->setObjectName(u"loginIcon"_s);
    icon->setColor(look.text);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(kLoginLogoGap);

    m_banner = new AuthErrorBanner(columnWidget);
    column->addWidget(m_banner);
    column->addSpacing(16);

    m_form = new AppForm(this);
    m_email = auth_look::makeEmailField(columnWidget);
    column->addWidget(m_email);
    column->addSpacing(8);
    m_password = auth_look::makePasswordField(u"Password"_s, columnWidget);
    m_password->setObjectName(u"passwordField"_s);
    column->addWidget(m_password);
    // The form submits on Enter; the controller validates.
    m_form->addField(m_email);
    m_form->addField(m_password);
    // AuthScreen needs the fields as well as the form does: this registration links each widget to
    // its AuthField, so that its text reaches the controller and messages find their way back.
    addField(AuthField::email, m_email);
    addField(AuthField::password, m_password);

    m_forgotPassword = auth_look::makeTextLink(QString(), look.link, false, columnWidget);
    m_forgotPassword->setObjectName(u"forgotPasswordLink"_s);
    // With an alignment the link keeps its own width; without one the layout would stretch it, and
    // its clickable area, across the column.
    column->addWidget(m_forgotPassword, 0, Qt::AlignRight);
    column->addSpacing(16);

    m_signIn = auth_look::makeMainButton(QString(), columnWidget);
    m_signIn->setObjectName(u"signInButton"_s);
    column->addWidget(m_signIn);
    column->addSpacing(kLoginDividerGap);
    column->addWidget(auth_look::makeOrDivider(columnWidget));
    column->addSpacing(kLoginDividerGap);

    m_google = new SocialSignInButton(SocialProvider::google, {}, false, std::nullopt, columnWidget);
    column->addWidget(m_google);
    column->addSpacing(12);
    m_apple = new SocialSignInButton(SocialProvider::apple, {}, false, std::nullopt, columnWidget);
    column->addWidget(m_apple);
    column->addSpacing(12);

    m_guest = new AppButton(QString(), AppButton::Variant::outlined, columnWidget);
    m_guest->setObjectName(u"guestButton"_s);
    // The background is transparent, so the page shows through and only the outline and the text
    // mark the button.
    m_guest->setCustomColors(Qt::transparent, look.secondaryText, look.outline);
    m_guest->setCornerRadius(12);
    m_guest->setFixedHeight(auth_look::kMainButtonHeight);
    // The button grows with the column but not in height, so spare height goes to the stretches.
    m_guest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_guest);
    column->addSpacing(kLoginDividerGap);

    m_signUp = auth_look::makeTextLink(QString(), look.accent, true, columnWidget);
    m_signUp->setObjectName(u"signUpLink"_s);
    column->addWidget(auth_look::makePromptWithLink(u"Don't have an account? "_s, m_signUp, columnWidget));
    column->addStretch(1);

    // Keyboard order follows the page from top to bottom: the fields (the password's eye with
    // it), the link under them, then the buttons.
    setTabOrder(m_banner->closeButton(), m_email);
    // Each call places its second widget after its first, so a control added to the page needs its
    // own link in this chain, with the calls kept in page order.
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_forgotPassword);
    setTabOrder(m_forgotPassword, m_signIn);
    setTabOrder(m_signIn, m_google);
    setTabOrder(m_google, m_apple);
    setTabOrder(m_apple, m_guest);
    setTabOrder(m_guest, m_signUp);
    // The proxy sends focus given to the screen itself on to the e-mail field; setFirstFocus()
    // separately tells AuthScreen which widget to start on.
    setFocusProxy(m_email);
    setFirstFocus(m_email);
    setErrorBanner(m_banner);
    m_controller = new LoginController(nullptr, this);
    bindCommands();
    bindController(m_controller);
}

// Needs m_controller and all the buttons to exist. The two text links are fitted to their text
// after binding, because they are created with an empty one.
void LoginScreen::bindCommands()
{
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_signIn, command(u"signIn"_s));
    bindCommand(m_google, command(u"signInWithGoogle"_s));
    bindCommand(m_apple, command(u"signInWithApple"_s));
    bindCommand(m_guest, command(u"continueAsGuest"_s));
    bindCommand(m_forgotPassword, command(u"forgotPassword"_s));
    auth_look::hugText(m_forgotPassword);
    bindCommand(m_signUp, command(u"signUp"_s));
    auth_look::hugText(m_signUp);
    // Enter shares the sign-in button's action, and since QAction::trigger() ignores a disabled
    // action, pressing Enter again while the command is disabled starts nothing.
    connect(m_form, &AppForm::submitRequested, command(u"signIn"_s), &QAction::trigger);
}

// Called on showing and after every controller change, so it only copies state and starts nothing.
void LoginScreen::refresh()
{
    m_banner->setMessage(m_controller->errorMessage());
    // Only the sign-in button takes on the busy look; the other controls depend on their commands
    // being disabled. Going through applyBusy() lets a control that loses the focus this way get
    // it back.
    applyBusy(m_controller->isBusy(), [this](bool busy) { m_signIn->setBusy(busy); });
}
