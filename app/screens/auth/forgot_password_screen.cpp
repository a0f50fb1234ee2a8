/*
 * Builds the two parts of the password-reset page, the request form and the confirmation, in one
 * column and shows one of them at a time. Clicks and Enter go out as named commands of the
 * controller; its state comes back through refresh(), which updates the banner, the busy look and
 * the sent-to text and swaps the parts when emailSent() changes. The order in the constructor
 * matters: the widgets come first, then the controller, then bindCommands(), which looks its
 * commands up, and bindController() last.
 */
#include "forgot_password_screen.h"

#include <app/controllers/auth/forgot_password_controller.h>
#include <app/providers/auth_provider.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The pixel ratio is read from the parent once, when the label is built; the label itself keeps 80
// logical pixels whatever the ratio is.
QLabel* bigIcon(const QString& name, const QColor& color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::pixmap(name, color, 80, parent->devicePixelRatioF()));
    icon->setFixedSize(80, 80);
    return icon;
}

// Word wrap matters here: without it a label asks for the width of its whole text, and the long
// instruction sentence would widen the column.
QLabel* centredText(const QString& text, const QColor& color, int pixelSize, bool bold, QWidget* parent)
{
    QLabel* label = auth_look::makeLabel(text, color, pixelSize, bold, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The green box of the confirmation: a check icon and the sent message.
class SentNotice : public QWidget {
public:
    explicit SentNotice(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
        layout->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::pixmap(u"check_circle"_s, look.successText, 22,
                                              devicePixelRatioF()));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel* text = auth_look::makeLabel(u"Password reset email sent successfully!"_s, look.successText, 14,
                                            false, this);
        // The text wraps and takes all the width the icon leaves, so a narrow column makes the box
        // taller instead of cutting the message off.
        text->setWordWrap(true);
        layout->addWidget(text, 1);
    }

protected:
    // The rectangle is inset by half a pixel on each side because a pen 1 wide is centred on its
    // path. In a box 300 wide the path runs from 0.5 to 299.5, so the border covers 0 to 1 and 299
    // to 300 and is not clipped at the edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
        painter.setPen(QPen(look.successText, 1.0));
        painter.setBrush(AppTheme::withOpacity(look.success, 0.10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent) : AuthScreen(parent)
{
    setObjectName(u"ForgotPasswordScreen"_s);
    const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
    // The same column as the sign-in and sign-up screens, so wide windows do not stretch the form.
    QVBoxLayout* column = buildLayout(BackBar::shown, auth_look::kMaxColumnWidth);
    QWidget* columnWidget = column->parentWidget();
    // This stretch and the one after the confirmation share the spare height equally, which keeps
    // the visible part centred vertically.
    column->addStretch(1);

    // The request form.
    m_requestForm = new QWidget(columnWidget);
    auto* request = new QVBoxLayout(m_requestForm);
    request->setContentsMargins(0, 0, 0, 0);
    request->setSpacing(0);
    request->addWidget(bigIcon(u"lock_reset"_s, look.link, m_requestForm), 0, Qt::AlignHCenter);
    request->addSpacing(24);
    request->addWidget(centredText(u"Reset Password"_s, look.text, 28, true, m_requestForm));
    request->addSpacing(12);
    request->addWidget(centredText(u"Enter your email address and we'll send you a link to reset your password."_s,
                                   look.secondaryText, 16, false, m_requestForm));
    request->addSpacing(32);
    m_banner = new AuthErrorBanner(m_requestForm);
    request->addWidget(m_banner);
    request->addSpacing(16);
    m_form = new AppForm(this);
    m_email = auth_look::makeEmailField(m_requestForm);
    // The form submits on Enter; the controller validates.
    m_form->addField(m_email);
    // The field is registered twice for different jobs: with the form for Enter, and here with
    // AuthScreen, which carries its text to the controller and the validation message back.
    addField(AuthField::email, m_email);
    request->addWidget(m_email);
    request->addSpacing(16);
    m_send = auth_look::makeMainButton(QString(), m_requestForm);
    m_send->setObjectName(u"sendResetLinkButton"_s);
    request->addWidget(m_send);
    request->addSpacing(24);
    m_login = auth_look::makeTextLink(QString(), look.accent, true, m_requestForm);
    m_login->setObjectName(u"loginLink"_s);
    request->addWidget(auth_look::makePromptWithLink(u"Remember your password? "_s, m_login, m_requestForm));
    column->addWidget(m_requestForm);

    // The confirmation.
    m_confirmation = new QWidget(columnWidget);
    auto* confirmation = new QVBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(0);
    confirmation->addWidget(bigIcon(u"mark_email_read"_s, look.successText, m_confirmation), 0, Qt::AlignHCenter);
    confirmation->addSpacing(24);
    confirmation->addWidget(centredText(u"Check Your Email"_s, look.text, 28, true, m_confirmation));
    confirmation->addSpacing(12);
    m_sentTo = centredText(QString(), look.secondaryText, 16, false, m_confirmation);
    m_sentTo->setObjectName(u"sentToLabel"_s);
    confirmation->addWidget(m_sentTo);
    confirmation->addSpacing(32);
    confirmation->addWidget(new SentNotice(m_confirmation));
    confirmation->addSpacing(32);
    m_backToLogin = auth_look::makeMainButton(QString(), m_confirmation);
    m_backToLogin->setObjectName(u"backToLoginButton"_s);
    confirmation->addWidget(m_backToLogin);
    confirmation->addSpacing(16);
    m_tryAgain = auth_look::makeTextLink(QString(), look.link, false, m_confirmation);
    m_tryAgain->setObjectName(u"tryAgainLink"_s);
    confirmation->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    column->addWidget(m_confirmation);
    column->addStretch(1);
    // The starting state has to match m_showsSent, which is false: refresh() swaps the parts only
    // on a change, so it would not hide a confirmation left visible here.
    m_confirmation->hide();

    // Each call places its second widget after its first, so the calls have to run in page order
    // to form one chain.
    setTabOrder(m_banner->closeButton(), m_email);
    setTabOrder(m_email, m_send);
    setTabOrder(m_send, m_login);
    setFocusProxy(m_email);
    setFirstFocus(m_email);
    setErrorBanner(m_banner);
    // The controller has to exist before the next two calls, and refresh() uses it without a null
    // check.
    m_controller = new ForgotPasswordController(nullptr, this);
    bindCommands();
    bindController(m_controller);
}

// Both parts are bound once, the hidden one included, so swapping them later needs no rebinding.
void ForgotPasswordScreen::bindCommands()
{
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_send, command(u"sendResetLink"_s));
    bindCommand(m_login, command(u"leave"_s));
    // The link is created with an empty text, so its width is fitted only after it has been bound
    // to its command.
    auth_look::hugText(m_login);
    bindCommand(m_backToLogin, command(u"backToLogin"_s));
    bindCommand(m_tryAgain, command(u"tryAgain"_s));
    auth_look::hugText(m_tryAgain);
    // Enter triggers the same action as the send button. QAction::trigger() does nothing on a
    // disabled action, so Enter cannot get past a command that the controller has disabled.
    connect(m_form, &AppForm::submitRequested, command(u"sendResetLink"_s), &QAction::trigger);
}

// Runs on showing and on every controller change, so it must bear being repeated with the same
// state. The banner, busy state and sent-to text are set each time; the parts and the focus are
// touched only when the sent state flips.
void ForgotPasswordScreen::refresh()
{
    m_banner->setMessage(m_controller->errorMessage());
    // Comes before the swap: when one refresh both ends the busy state and reports the mail as
    // sent, applyBusy() may give the focus back to the form, and the swap below then moves it to
    // the confirmation.
    applyBusy(m_controller->isBusy(), [this](bool busy) { m_send->setBusy(busy); });
    const bool sent = m_controller->emailSent();
    m_sentTo->setText(m_controller->sentToText());
    // Without this return each refresh would pull the focus back. The first refresh with sent true
    // swaps the parts, the next finds true equal to true and stops here, and a return to false
    // brings the form back.
    if (sent == m_showsSent) {
        return;
    }
    m_showsSent = sent;
    m_requestForm->setVisible(!sent);
    m_confirmation->setVisible(sent);
    // Hiding a part that holds the focus makes Qt pass it along the tab order, so the target is
    // named explicitly once its part is visible.
    if (sent) {
        m_backToLogin->setFocus(Qt::OtherFocusReason);
    } else {
        m_email->setFocus(Qt::OtherFocusReason);
    }
}
