/*
 * Builds one play's card from child widgets and paints only the rounded frame behind them itself.
 * The constructor sets up the children and a dormant opacity effect; setState then derives the
 * lock, badge, tooltip and cursor from the print number, and paintEvent and mouseReleaseEvent read
 * the number and lock it stored. The name is filled in on resize, once its width is known.
 */
#include "wristband_play_card.h"

#include <app/models/wristband_picker.h>
#include <app/theme/app_theme.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/tag_pill.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Equal to kBadge and kLockedOpacity of WristbandCardDelegate, so a change to one side makes the
// two kinds of card differ.
constexpr int kWristbandBadge = 18;
constexpr qreal kLockedOpacity = 0.4;
} // namespace

WristbandPlayCard::WristbandPlayCard(const Play& play, QWidget* parent) : QWidget(parent), m_play(play)
{
    setObjectName(u"wristbandCard_"_s + play.id);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    m_thumbnail = new PlayThumbnail(play, FieldMode::defaultMode, this);
    // Lets presses on the picture reach the card, which is what emits clicked.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_thumbnail, 1);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(this);
    m_name->setFont(AppTheme::of(this).text.labelSmall);
    bottom->addWidget(m_name, 1);
    if (!play.tags.isEmpty()) {
        m_tag = new TagPill(play.tags.first(), {}, this);
        m_tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        bottom->addWidget(m_tag);
    }
    column->addLayout(bottom);
    m_badge = new QLabel(this);
    m_badge->setObjectName(u"wristbandCardBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(kWristbandBadge, kWristbandBadge);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1.0);
    // Disabled until a card is locked, so that an ordinary card paints directly instead of through
    // the effect.
    opacity->setEnabled(false);
    setGraphicsEffect(opacity);
}

QString WristbandPlayCard::nameText() const
{
    return m_play.name;
}

void WristbandPlayCard::setState(int printNumber, bool selectionFull)
{
    m_number = printNumber;
    // With a full selection, number 0 locks the card, while number 3 stays clickable so that it
    // can still be deselected.
    m_locked = selectionFull && printNumber == 0;
    // The cast relies on the effect installed by the constructor; putting another kind of effect
    // on the card would break it.
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    opacity->setOpacity(m_locked ? kLockedOpacity : 1.0);
    opacity->setEnabled(m_locked);
    setToolTip(m_locked ? u"%1 play max"_s.arg(wristband_picker::kMaxPlays) : QString());
    setCursor(m_locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const AppTheme& theme = AppTheme::of(this);
    m_badge->setVisible(printNumber > 0);
    m_badge->setText(QString::number(printNumber));
    m_badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: %3px; font-weight: bold; font-size: 10px; }"_s
                               .arg(theme.colors.primary.name(), theme.colors.onPrimary.name())
                               .arg(kWristbandBadge / 2));
    m_badge->raise();
    update();
}

void WristbandPlayCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Elided from the full name each time, not from the label's text, so that a card growing wider
    // gets its letters back.
    m_name->setText(m_name->fontMetrics().elidedText(m_play.name, Qt::ElideRight, std::max(0, m_name->width())));
    m_badge->move(width() - kWristbandBadge - 3, 3);
}

void WristbandPlayCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = m_number > 0;
    const qreal border = selected ? 2.0 : 1.0;
    painter.setPen(QPen(selected ? theme.colors.primary : QColor(0xBD, 0xBD, 0xBD), border));
    painter.setBrush(theme.colors.surface);
    // The pen straddles the path, so the frame is pulled in by half its width (1 px when selected,
    // 0.5 otherwise) to keep the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 6, 6);
}

void WristbandPlayCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_locked) {
        emit clicked();
    }
}
