/*
 * Lays out and paints a wrapping strip of colour swatches with labels, ending in an edit icon, and
 * turns a left click into tapped(). itemRects() is the single source of geometry: heightForWidth()
 * reads the height off its last rectangle, and paintEvent() draws into the same rectangles. Both
 * measure with labelFont(), so the height reported to the layout matches what is painted.
 */
#include "color_key_bar.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeyBarPadding = 12;
constexpr int kKeyBarLabelGap = 6;
constexpr int kKeyBarIconSize = 18;
constexpr int kKeyBarLabelPixels = 12;

} // namespace

ColorKeyBar::ColorKeyBar(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ColorKeyBar::setColorKey(const QList<ColorConcept>& concepts)
{
    if (concepts == m_concepts) {
        return;
    }
    m_concepts = concepts;
    // A different key can wrap onto more or fewer lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

QFont ColorKeyBar::labelFont() const
{
    QFont font = AppTheme::of(this).text.bodySmall;
    font.setPixelSize(kKeyBarLabelPixels);
    return font;
}

QList<QRect> ColorKeyBar::itemRects(int width) const
{
    const QFontMetrics metrics(labelFont());
    const int lineHeight = qMax(kKeyBarIconSize, metrics.height());
    // Keeps at least 40 pixels for items: at a width of 40 the limit is 52, not 28.
    const int right = qMax(kKeyBarPadding + 40, width - kKeyBarPadding);
    QList<QRect> rects;
    int x = kKeyBarPadding;
    int y = kKeyBarPadding / 2;
    auto place = [&](int itemWidth) {
        // The first item of a line is placed even when it is too wide. Without the test on x, a
        // long label would wrap from a line that holds nothing and leave a blank one above it.
        if (x > kKeyBarPadding && x + itemWidth > right) {
            x = kKeyBarPadding;
            y += lineHeight + kLineGap;
        }
        rects.append(QRect(x, y, itemWidth, lineHeight));
        x += itemWidth + kSwatchGap;
    };
    for (const ColorConcept& concept_ : m_concepts) {
        place(kSwatchSize + kKeyBarLabelGap + metrics.horizontalAdvance(concept_.label));
    }
    place(kKeyBarIconSize);
    return rects;
}

int ColorKeyBar::heightForWidth(int width) const
{
    const QList<QRect> rects = itemRects(width);
    // QRect::bottom() is top + height - 1, hence the + 1: one line from 6 with a height of 18 has
    // bottom 23 and gives 23 + 1 + 6 = 30.
    return rects.isEmpty() ? kKeyBarPadding : rects.last().bottom() + 1 + kKeyBarPadding / 2;
}

QSize ColorKeyBar::sizeHint() const
{
    return {600, heightForWidth(600)};
}

void ColorKeyBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colors = AppTheme::of(this).colors;
    const QList<QRect> rects = itemRects(width());
    painter.setFont(labelFont());
    for (int i = 0; i < m_concepts.size() && i < rects.size(); ++i) {
        const QRect& item = rects.at(i);
        const QRectF swatch(item.left(), item.center().y() - kSwatchSize / 2.0, kSwatchSize, kSwatchSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_concepts.at(i).color());
        painter.drawRoundedRect(swatch, 3, 3);
        painter.setPen(colors.onSurface);
        painter.drawText(item.adjusted(kSwatchSize + kKeyBarLabelGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_concepts.at(i).label);
    }
    if (!rects.isEmpty()) {
        MaterialIcons::paint(&painter, rects.last(), u"edit"_s, AppTheme::withOpacity(colors.onSurface, 0.7));
    }
}

void ColorKeyBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the strip does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}
