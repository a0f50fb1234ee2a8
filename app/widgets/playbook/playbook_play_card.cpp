#include "playbook_play_card.h"

#include <app/render/box_shadow.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/tag_pill.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardNameGap = 4;
constexpr int kCardPillGap = 4;

QFont cardNameFont(bool selected)
{
    QFont font = AppTheme::light().text.labelMedium;
    font.setPixelSize(PlaybookPlayCard::kNamePixels);
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    return font;
}

} // namespace

PlaybookPlayCard::PlaybookPlayCard(Play play, QWidget* parent) : QWidget(parent), m_play(std::move(play))
{
    setObjectName(u"playCard"_s);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_thumbnail = new PlayThumbnail(m_play, FieldMode::defaultMode, this);
    m_thumbnail->setCornerRadius(kPreviewRadius);
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        if (m_pressing && !m_editMode && onLongPress) {
            m_longPressed = true;
            onLongPress();
        }
    });
    setAccessibleName(m_play.name);
}

void PlaybookPlayCard::setPlay(Play play)
{
    const bool nameChanged = play.name != m_play.name;
    m_play = std::move(play);
    m_thumbnail->setPlay(m_play);
    if (nameChanged) {
        setAccessibleName(m_play.name);
    }
    update();
}

void PlaybookPlayCard::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        placeThumbnail();
        update();
    }
}

void PlaybookPlayCard::setEditMode(bool editMode)
{
    if (editMode != m_editMode) {
        m_editMode = editMode;
        m_pressTimer.stop();
        update();
    }
}

void PlaybookPlayCard::setNameColor(const QColor& color)
{
    m_nameColor = color;
    update();
}

QRect PlaybookPlayCard::previewRect() const
{
    const int top = kHeaderHeight + kHeaderGap;
    // Room for the shadow below and at the sides.
    return QRect(2, top, std::max(0, width() - 4), std::max(0, height() - top - 6));
}

QRect PlaybookPlayCard::pillRect() const
{
    if (m_play.tags.isEmpty()) {
        return {};
    }
    const QSize pill = TagPill::pillSize(m_play.tags.first().name);
    const int maxWidth = std::max(0, width() / 2);
    const int pillWidth = std::min(pill.width(), maxWidth);
    return QRect(width() - pillWidth - 2, (kHeaderHeight - pill.height()) / 2, pillWidth, pill.height());
}

QRect PlaybookPlayCard::nameRect() const
{
    int left = 2;
    if (m_editMode) {
        left += kCheckboxSize + kCardNameGap;
    }
    const QRect pill = pillRect();
    const int right = pill.isNull() ? width() - 2 : pill.left() - kCardPillGap;
    return QRect(left, 0, std::max(0, right - left), kHeaderHeight);
}

void PlaybookPlayCard::placeThumbnail()
{
    const int inset = static_cast<int>(borderWidth());
    m_thumbnail->setGeometry(previewRect().adjusted(inset, inset, -inset, -inset));
    m_thumbnail->setCornerRadius(std::max(0.0, kPreviewRadius - inset));
}

void PlaybookPlayCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeThumbnail();
}

void PlaybookPlayCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_editMode) {
        const QRectF box(2, (kHeaderHeight - kCheckboxSize) / 2.0, kCheckboxSize, kCheckboxSize);
        const QColor color = m_selected ? theme.colors.primary : theme.colors.onSurfaceVariant;
        MaterialIcons::paint(&painter, box, m_selected ? u"check_box"_s : u"check_box_outline_blank"_s, color);
    }

    const QRect name = nameRect();
    QColor nameColor = theme.colors.onSurface;
    if (m_selected) {
        nameColor = theme.colors.primary;
    } else if (m_nameColor.isValid()) {
        nameColor = m_nameColor;
    }
    painter.setFont(cardNameFont(m_selected));
    painter.setPen(nameColor);
    const QString elided = painter.fontMetrics().elidedText(m_play.name, Qt::ElideRight, name.width());
    painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);

    const QRect pill = pillRect();
    if (!pill.isNull()) {
        painter.save();
        painter.setClipRect(pill);
        TagPill::paintPill(painter, QRectF(pill), m_play.tags.first());
        painter.restore();
    }

    const QRectF preview = previewRect();
    if (preview.width() > 0 && preview.height() > 0) {
        BoxShadow{QColor(0, 0, 0, 13), QPointF(0, 2), 4.0, 0.0}.paint(painter, preview.center(),
                                                                      BoxShadow::Shape::roundedRect, preview.size(),
                                                                      kPreviewRadius);
        const double border = borderWidth();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? theme.colors.primary : QColor::fromRgba(kPreviewBorder));
        painter.drawRoundedRect(preview, kPreviewRadius, kPreviewRadius);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(preview.adjusted(border, border, -border, -border), kPreviewRadius - border,
                                kPreviewRadius - border);
    }
    if (kit_paint::hasVisibleFocus(this)) {
        kit_paint::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), kPreviewRadius, theme.colors.primary);
    }
}

void PlaybookPlayCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressing = true;
        m_longPressed = false;
        m_pressPosition = event->position().toPoint();
        if (!m_editMode && onLongPress) {
            m_pressTimer.start();
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_pressTimer.stop();
        m_pressing = false;
        if (!m_editMode && onSecondaryTap) {
            onSecondaryTap(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PlaybookPlayCard::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressing && (event->position().toPoint() - m_pressPosition).manhattanLength() >
                          QApplication::styleHints()->startDragDistance()) {
        m_pressTimer.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void PlaybookPlayCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressing = false;
    m_pressTimer.stop();
    const bool wasLongPress = m_longPressed;
    m_longPressed = false;
    if (!wasLongPress && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

void PlaybookPlayCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onTap) {
            onTap();
        }
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PlaybookPlayCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button is handled on its press; this is the keyboard's menu key.
    if (event->reason() != QContextMenuEvent::Keyboard || m_editMode || !onSecondaryTap) {
        event->accept();
        return;
    }
    onSecondaryTap(mapToGlobal(previewRect().center()));
}
