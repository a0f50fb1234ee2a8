/*
 * Draws a rounded strip with one line of text and two command buttons, and takes both its text and
 * its visibility from the controller's bannerText(). The full text is kept apart from the label's,
 * so each resize can shorten it afresh. After construction nothing in the class calls refresh(),
 * so the owner has to when the text changes.
 */
#include "new_tape_banner.h"

#include <app/controllers/film/film_room_controller.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/command_binding.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

// The controller must not be null: its commands and text are read right here.
NewTapeBanner::NewTapeBanner(FilmRoomController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"new-tape-banner"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 6, 6);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(u"theaters"_s, QColor::fromRgba(0xFF90CAF9), 22, devicePixelRatioF()));
    row->addWidget(icon);
    m_text = new QLabel(this);
    m_text->setObjectName(u"new-tape-text"_s);
    QFont font = m_text->font();
    font.setBold(true);
    m_text->setFont(font);
    // Ignoring the width hint lets the label shrink below its text, so a long message is elided
    // and does not widen the banner.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    m_watch = new AppButton(u"Watch"_s, AppButton::Variant::text, this);
    m_watch->setObjectName(u"new-tape-watch"_s);
    row->addWidget(m_watch);
    m_dismiss = new AppIconButton(u"close"_s, u"Dismiss"_s, this);
    m_dismiss->setObjectName(u"new-tape-dismiss"_s);
    row->addWidget(m_dismiss);
    bindCommand(m_watch, controller->command(u"watchTape"_s));
    bindCommand(m_dismiss, controller->command(u"dismissBanner"_s));
    refresh();
}

QString NewTapeBanner::text() const
{
    return m_fullText;
}

// An empty text hides the whole banner, buttons included.
void NewTapeBanner::refresh()
{
    m_fullText = m_controller->bannerText();
    elide();
    setVisible(!m_fullText.isEmpty());
}

void NewTapeBanner::elide()
{
    m_text->setText(m_text->fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, m_text->width())));
}

void NewTapeBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void NewTapeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0x6642A5F5), 1));
    painter.setBrush(QColor::fromRgba(0x331E88E5));
    // A pen one unit wide is centred on the outline, hence the half-unit inset: at width 300 the
    // outline runs from 0.5 to 299.5 and the stroke fills 0 to 300 without being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
