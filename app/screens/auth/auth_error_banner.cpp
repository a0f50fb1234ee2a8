/*
 * Lays out an icon, a text and a cross in a row, and paints the tinted box behind them. The banner
 * starts hidden; setMessage() sets text and visibility together, and message() reads its answer
 * back from those two, so no separate state is kept. The cross does nothing by itself until a
 * screen binds it.
 */
#include "auth_error_banner.h"

#include <app/screens/auth/auth_look.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

AuthErrorBanner::AuthErrorBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"authErrorBanner"_s);
    const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 4, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(u"error_outline"_s, look.errorText, 22, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = auth_look::makeLabel(QString(), look.errorText, 14, false, this);
    m_text->setObjectName(u"authErrorText"_s);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 1);
    m_close = new AppIconButton(u"close"_s, tr("Dismiss"), this);
    m_close->setObjectName(u"authErrorClose"_s);
    m_close->setIconSize(18);
    m_close->setButtonSize(32);
    m_close->setIconColor(look.errorText);
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
    // Its place is kept while it is hidden, so a message showing up moves nothing on the screen.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

void AuthErrorBanner::setMessage(const std::optional<QString>& message)
{
    // A present but empty string still shows the banner; only nullopt hides it.
    m_text->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

QString AuthErrorBanner::message() const
{
    // isHidden() rather than !isVisible(): a message set before the window is on screen is already
    // reported.
    return isHidden() ? QString() : m_text->text();
}

void AuthErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorRoles::DarkPage& look = auth_look::pageLook(this);
    painter.setPen(QPen(look.errorText, 1.0));
    painter.setBrush(AppTheme::withOpacity(look.danger, 0.10));
    // Half a pixel inwards, the 1-pixel outline fills whole pixels: at width 300 it is centred on
    // 0.5 and 299.5 and is not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
