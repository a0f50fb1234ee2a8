/*
 * Draws one list row for a call sheet and turns raw mouse events into two signals. setTexts()
 * stores the full strings and elide() derives from them what the labels show, again on each
 * resize. A left press starts a timer, and a release counts as a tap only while that timer is
 * still running; once it has run out, the options have been asked for instead. What a tap or the
 * options lead to is left to whoever connects to the signals.
 */
#include "sheet_card.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/theme/theme_follower.h>
#include <app/widgets/app_icon_button.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SheetCard::SheetCard(QString sheetId, QWidget* parent) : QWidget(parent), m_sheetId(std::move(sheetId))
{
    setObjectName(u"sheetCard"_s);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(14);
    auto* badge = new QLabel(this);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    ThemeFollower::follow(badge, [badge](const AppTheme& theme) {
        badge->setPixmap(MaterialIcons::pixmap(u"grid_on"_s, theme.colors.onPrimaryContainer, 22));
        badge->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(theme.colors.primaryContainer.name()));
    });
    row->addWidget(badge);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(u"sheetTitle"_s);
    m_title->setFont(AppTheme::of(this).text.titleMedium);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"sheetSubtitle"_s);
    m_subtitle->setFont(AppTheme::of(this).text.bodyMedium);
    ThemeFollower::setPaletteColor(m_subtitle, QPalette::WindowText,
                                   [](const AppTheme& theme) { return theme.colors.onSurfaceVariant; });
    for (QLabel* label : {m_title, m_subtitle}) {
        // Ignored leaves the label's width to the layout alone. Otherwise the text would set a
        // minimum width, and a long title would keep the row from getting narrower.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    m_more = new AppIconButton(u"more_vert"_s, u"More"_s, this);
    m_more->setObjectName(u"sheetMore"_s);
    row->addWidget(m_more);
    connect(m_more, &QAbstractButton::clicked, this, &SheetCard::optionsRequested);

    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(kLongPressMs);
    // m_held records that this press has already asked for the options, so that the release ending
    // it is not taken for a tap as well.
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        emit optionsRequested();
    });
}

void SheetCard::setTexts(const QString& title, const QString& subtitle)
{
    m_titleText = title;
    m_subtitleText = subtitle;
    elide();
}

// Cuts from the stored full strings, because a text that was already cut could not grow back when
// the row widens. Both labels fill the same column, so the title's width serves for both, with 40
// as the least width to cut to.
void SheetCard::elide()
{
    const int width = qMax(40, m_title->width());
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, width));
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_subtitleText, Qt::ElideRight, width));
}

void SheetCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt lets the layout place the labels before this handler runs, so elide() already reads the
    // new width.
    elide();
}

void SheetCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colors = AppTheme::of(this).colors;
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(colors.surfaceContainerLow);
    // The 1 wide pen is centred on the path, so the path is moved in by half a pixel. In a row 100
    // wide it runs from 0.5 to 99.5 and the stroke fills 0 to 1 and 99 to 100; without this the
    // outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void SheetCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_held = false;
        m_hold->start();
    }
    QWidget::mousePressEvent(event);
}

void SheetCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The timer is inactive after it has fired and also when no left press started it, so neither
    // case is a tap. Released after 200 ms the timer still runs and tapped() follows; after 600 ms
    // it fired at 500 and nothing more is sent.
    const bool wasHeld = m_held || !m_hold->isActive();
    m_hold->stop();
    if (event->button() == Qt::LeftButton && !wasHeld && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
    m_held = false;
}

void SheetCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting keeps the event from going on to a parent widget, which could open a menu of its
    // own.
    event->accept();
    emit optionsRequested();
}
