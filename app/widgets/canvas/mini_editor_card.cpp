/*
 * Places and paints a floating card inside a widget that is larger by kShadowRoom on each side,
 * which leaves space for the shadow. Editors built on it fill the card's layout with the add
 * helpers, then have it measured, placed and shown through showAtBottom() or showPlaced(). Mouse
 * events are kept over the card and passed on to the parent over the shadow margin.
 */
#include "mini_editor_card.h"

#include <app/render/box_shadow.h>
#include <app/render/mini_editor_placement.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Elevation 8: a soft shadow below and around the card.
const BoxShadow kElevationShadow{QColor(0, 0, 0, 56), QPointF(0.0, 4.0), 12.0, 0.0};
constexpr int kIconSize = 18;
constexpr int kCloseSize = 24;

} // namespace

MiniEditorCard::MiniEditorCard(PlayProvider& provider, QWidget* parent) : QWidget(parent), m_provider(provider)
{
    m_card = new AppCard(AppCard::Variant::elevated, this);
    m_card->setCornerRadius(kCornerRadius);
    // The card's margins hold the content; the layout adds none of its own.
    m_card->setContentsMargins(14, 10, 10, 10);
    m_layout = new QVBoxLayout(m_card);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    // An explicit hide() keeps the card from appearing along with its parent before showPlaced()
    // has given it a geometry.
    hide();
}

// In the parent's coordinates, as geometry() is; it undoes the enlargement made in showPlaced().
// m_card's own geometry is relative to this widget instead.
QRectF MiniEditorCard::cardRect() const
{
    return QRectF(geometry().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom));
}

// Asks `place` twice: with height 0 just to learn the width, then with the height the content
// needs at that width. The width it answers must therefore not depend on the height, or the
// content would be measured for a different card.
void MiniEditorCard::showPlaced(const std::function<QRectF(double height)>& place)
{
    const int width = static_cast<int>(std::lround(place(0.0).width()));
    // Content that wraps gets taller as the card gets narrower, so its height is taken at the
    // actual width; otherwise the size hint is enough.
    const int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : m_layout->totalSizeHint().height();
    const QRect card = place(height).toRect();
    setGeometry(card.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
    // Relative to this widget, so the card sits at the same offset wherever the widget is placed.
    m_card->setGeometry(kShadowRoom, kShadowRoom, card.width(), card.height());
    show();
}

void MiniEditorCard::showAtBottom(QSizeF surface, double maxWidth)
{
    showPlaced([surface, maxWidth](double height) { return MiniEditorPlacement::bottom(surface, maxWidth, height); });
}

QLabel* MiniEditorCard::addIcon(QBoxLayout* row, const QString& iconName, const QColor& color)
{
    auto* icon = new QLabel(m_card);
    icon->setPixmap(MaterialIcons::pixmap(iconName, color, kIconSize, devicePixelRatioF()));
    icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(icon);
    return icon;
}

QLabel* MiniEditorCard::addTitle(QBoxLayout* row)
{
    auto* title = new QLabel(m_card);
    title->setObjectName(u"miniEditorTitle"_s);
    QFont font = AppTheme::of(this).text.titleSmall;
    font.setPixelSize(13);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    return title;
}

QList<ColorDot*> MiniEditorCard::addColorDots(QBoxLayout* row, const QList<QRgb>& palette)
{
    QList<ColorDot*> dots;
    // The stretch takes up the spare width, pushing the dots and whatever is added later to the
    // far end of the row. The icon and title therefore have to be added first.
    row->addStretch(1);
    for (const QRgb color : palette) {
        auto* dot = new ColorDot(color, m_card);
        row->addWidget(dot);
        dots.append(dot);
    }
    return dots;
}

AppIconButton* MiniEditorCard::addCloseButton(QBoxLayout* row)
{
    auto* close = new AppIconButton(u"close"_s, u"Close"_s, m_card);
    close->setObjectName(u"miniEditorClose"_s);
    close->setButtonSize(kCloseSize);
    close->setIconSize(18);
    row->addWidget(close);
    return close;
}

// Only the shadow is drawn here. The card is a child widget and paints after its parent, so it
// covers the middle of the shadow.
void MiniEditorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry());
    kElevationShadow.paint(painter, &m_shadow, card.center(), BoxShadow::Shape::roundedRect, card.size(), kCornerRadius);
}

// An ignored mouse event goes on to the parent widget, and QWidget's default handlers ignore it.
// Accepting it over the card keeps a click between the controls from reaching the surface below,
// while the shadow margin still lets it through.
void MiniEditorCard::takeOnCard(QMouseEvent* event)
{
    event->setAccepted(m_card->geometry().contains(event->position().toPoint()));
}

void MiniEditorCard::mousePressEvent(QMouseEvent* event)
{
    takeOnCard(event);
}

void MiniEditorCard::mouseReleaseEvent(QMouseEvent* event)
{
    takeOnCard(event);
}

void MiniEditorCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    takeOnCard(event);
}

void MiniEditorCard::mouseMoveEvent(QMouseEvent* event)
{
    takeOnCard(event);
}
