/*
 * Draws a small pill-shaped button and sizes it from its text. The setters store the selection and
 * its look and ask for a repaint; paintEvent then works out fill, outline and text colour from
 * those two values and the theme of the moment. Both the measuring and the drawing take their font
 * from pillFont.
 */
#include "mini_pill.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kHorizontalPadding = 10;
constexpr int kHeight = 26;

} // namespace

MiniPill::MiniPill(const QString& text, int pixelSize, QWidget* parent) : KitButton(parent), m_pixelSize(pixelSize)
{
    setText(text);
    setAccessibleName(text);
}

void MiniPill::setSelected(bool selected)
{
    // The editors call this for their pills on every refresh, so an unchanged value must not cost
    // a repaint.
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void MiniPill::setSelectedLook(SelectedLook look)
{
    if (look != m_look) {
        m_look = look;
        update();
    }
}

QFont MiniPill::pillFont() const
{
    QFont font = AppTheme::of(this).text.labelMedium;
    font.setPixelSize(m_pixelSize);
    font.setWeight(m_selected && m_look != SelectedLook::tinted ? QFont::Bold : QFont::Medium);
    return font;
}

QSize MiniPill::sizeHint() const
{
    // Measured bold, so that selecting a pill never changes the row's layout.
    QFont bold = pillFont();
    bold.setWeight(QFont::Bold);
    const double textWidth = QFontMetricsF(bold).horizontalAdvance(text());
    // Rounded up so the text is not cut short: 30.2 px becomes 31, and the pill 31 + 2 * 10 = 51
    // px wide.
    return {static_cast<int>(std::ceil(textWidth)) + 2 * kHorizontalPadding, kHeight};
}

void MiniPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    // The half-pixel inset keeps the 1 px outline sharp and inside the widget. A height of 26
    // leaves a pill of 25 and a radius of 12.5.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2.0;

    QColor fill(Qt::transparent);
    QColor textColor = c.onSurface;
    QPen outline(c.outlineVariant, 1.0);
    if (m_selected) {
        switch (m_look) {
        case SelectedLook::filled:
            fill = c.primary;
            textColor = c.onPrimary;
            outline = Qt::NoPen;
            break;
        case SelectedLook::tinted:
            fill = AppTheme::withOpacity(c.primary, 0.2);
            textColor = kit_paint::highlightContent(theme);
            outline = QPen(c.primary, 1.0);
            break;
        case SelectedLook::container:
            fill = c.primaryContainer;
            textColor = kit_paint::highlightContent(theme);
            outline = QPen(c.primary, 1.0);
            break;
        }
    }
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    // The hover and press layer lies over the fill but under the text, which therefore keeps its
    // full colour.
    const double layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), false);
    if (layer > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(m_selected && m_look == SelectedLook::filled ? c.onPrimary : c.onSurface, layer));
        painter.drawRoundedRect(pill, radius, radius);
    }
    painter.setFont(pillFont());
    painter.setPen(textColor);
    painter.drawText(rect(), Qt::AlignCenter, text());
    kit_paint::paintFocusRing(painter, this, pill, radius);
}
