/*
 * Draws a combo box whose width comes from the layout and not from its entries. Both size hints
 * are the same fixed minimum, labelRect() gives the room left beside the arrow, and shownText()
 * cuts the current entry to that room for paintEvent. The popup is coloured and sized anew each
 * time it opens.
 */
#include "eliding_combo_box.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace {

constexpr int kMinimumCharacters = 8;
constexpr int kHeight = 36;
constexpr int kPadding = 12;
constexpr int kArrowSize = 24;

} // namespace

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kMinimumCharacters);
    // Long entries end in an ellipsis, and with the scroll bar off the list offers no sideways
    // scrolling to the part that was cut.
    view()->setTextElideMode(Qt::ElideRight);
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes Qt repaint the box when the pointer enters or leaves; paintEvent picks its fill by
    // underMouse() and would otherwise show an outdated one.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QSize ElidingComboBox::sizeHint() const
{
    // Never wider for a long entry: the layout decides the width, the text is cut to it.
    return minimumSizeHint();
}

QSize ElidingComboBox::minimumSizeHint() const
{
    // With an average character width of 7 this is 8 * 7 + 2 * 12 + 24 = 104 wide and 36 high.
    return QSize(fontMetrics().averageCharWidth() * kMinimumCharacters + 2 * kPadding + kArrowSize, kHeight);
}

void ElidingComboBox::showPopup()
{
    // The list opens at the box's width in the window's colours; longer entries are cut rather
    // than widening it.
    const ColorScheme& colors = AppTheme::of(this).colors;
    // The colours are read at each opening, so a theme changed in the meantime shows the next time
    // the list opens.
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Base, colors.surfaceContainerHigh);
    palette.setColor(QPalette::Window, colors.surfaceContainerHigh);
    palette.setColor(QPalette::Text, colors.onSurface);
    palette.setColor(QPalette::Highlight, colors.primaryContainer);
    palette.setColor(QPalette::HighlightedText, colors.onPrimaryContainer);
    view()->setPalette(palette);
    view()->setFont(font());
    view()->setFixedWidth(width());
    QComboBox::showPopup();
}

QRect ElidingComboBox::labelRect() const
{
    // The right side gives up 12 / 2 + 24 = 30, the space paintEvent uses for the arrow. In a box
    // 200 wide the text runs from 12 to 170, exactly where the arrow begins; change the two
    // together.
    return rect().adjusted(kPadding, 0, -(kPadding / 2 + kArrowSize), 0);
}

QString ElidingComboBox::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, labelRect().width());
}

void ElidingComboBox::paintEvent(QPaintEvent*)
{
    // An outlined box of the window's theme, as the filter chips beside it are drawn.
    const ColorScheme& colors = AppTheme::of(this).colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp under antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? colors.primary : colors.outline, hasFocus() ? 2.0 : 1.0));
    painter.setBrush(underMouse() ? colors.surfaceContainerHigh : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(isEnabled() ? colors.onSurface : colors.onSurfaceVariant);
    painter.setFont(font());
    painter.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    const QRectF arrow(width() - kPadding / 2 - kArrowSize, (height() - kArrowSize) / 2.0, kArrowSize, kArrowSize);
    MaterialIcons::paint(&painter, arrow, QStringLiteral("arrow_drop_down"), colors.onSurfaceVariant);
}
