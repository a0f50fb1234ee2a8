/*
 * Lays out a chip as leading icon, elided label and remove cross, with leadingIcon() and
 * removeArea() as the shared answers to what is shown and where. sizeHint() and paintEvent() build
 * on the same paddings, so they have to change together. removeArea() also decides in
 * mouseReleaseEvent() whether a click asks for removal or goes on to the base class. The chip does
 * not remove itself: it emits removeRequested() and leaves the rest to whoever listens.
 */
#include "app_chip.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipIcon = 18;

} // namespace

AppChip::AppChip(const QString& text, Variant variant, QWidget* parent) : KitButton(parent), m_variant(variant)
{
    setText(text);
    setAccessibleName(text);
    // A chip that is not checkable cannot become checked, so isChecked() alone is enough for
    // paintEvent() to choose the selected colours.
    setCheckable(variant == Variant::filter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont labelFont;
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    // A selected filter chip grows by its tick.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void AppChip::setIconName(const QString& name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

void AppChip::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

QString AppChip::leadingIcon() const
{
    // The tick takes the place of the chip's own icon, so a filter chip that has one keeps its
    // width when toggled.
    if (m_variant == Variant::filter && isChecked()) {
        return u"check"_s;
    }
    return m_iconName;
}

QSize AppChip::sizeHint() const
{
    // The label's advance rounded up: a width rounded down would elide the label it was made for.
    int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 32;
    if (!leadingIcon().isEmpty()) {
        width += kChipIcon; // 8 before the icon and 8 after it instead of 16 before the label
    }
    if (m_variant == Variant::input) {
        width += kChipIcon - 4; // the remove cross and its margins instead of 16 after the label
    }
    // Example: a 50 pixel label gives 82, with an icon 100, and as an input chip without an icon
    // 96.
    return {width, kChipHeight};
}

QRectF AppChip::removeArea() const
{
    if (m_variant != Variant::input) {
        // An empty rectangle contains no point, so no position counts as the cross.
        return {};
    }
    // At a width of 96 this spans 66 to 96 over the full height, a larger hit area than the 18
    // pixel cross centred in it.
    return QRectF(width() - 8 - kChipIcon - 4, 0, kChipIcon + 12, height());
}

void AppChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    // Half a pixel in, so the 1 pixel border falls on whole pixels instead of being cut at the
    // edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = theme.shape.small;
    const bool selected = isChecked();

    QColor fill = selected ? c.secondaryContainer : QColor(Qt::transparent);
    QColor content = selected ? c.onSecondaryContainer : c.onSurfaceVariant;
    QColor label = selected ? c.onSecondaryContainer : c.onSurface;
    QColor border = selected ? QColor(Qt::transparent) : c.outline;
    if (!isEnabled()) {
        content = label = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
        border = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
        // An unselected chip stays without a fill when disabled.
        if (selected) {
            fill = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
        }
    }
    painter.setPen(border.alpha() > 0 ? QPen(border, 1.0) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);
    const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
    if (isEnabled()) {
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), keyboardFocus);
        if (layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTheme::withOpacity(label, layer));
            painter.drawRoundedRect(bounds, radius, radius);
        }
    }
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), radius);

    qreal x = 16;
    const QString icon = leadingIcon();
    if (!icon.isEmpty()) {
        x = 8;
        // The custom colour is for the chip's own icon, not for the tick that stands in for it.
        // Without one the icon is primary, or takes the content colour when the chip is selected
        // or disabled.
        MaterialIcons::paint(&painter, QRectF(x, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon), icon,
                             m_iconColor.isValid() && icon == m_iconName
                                 ? m_iconColor
                                 : (selected ? content : (isEnabled() ? c.primary : content)));
        // With an icon the label starts at 8 + 18 + 8 = 34 instead of 16.
        x += kChipIcon + 8;
    }
    // In the 96 pixel input chip the label runs from 16 to 66, exactly its 50 pixels.
    const qreal right = m_variant == Variant::input ? removeArea().left() : width() - 16.0;
    painter.setPen(label);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, static_cast<int>(right - x)));
    if (m_variant == Variant::input) {
        const QRectF area = removeArea();
        MaterialIcons::paint(&painter, QRectF(area.center().x() - kChipIcon / 2.0, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon),
                             u"close"_s, content);
    }
}

void AppChip::keyPressEvent(QKeyEvent* event)
{
    // The other variants leave these keys to the base class.
    if (m_variant == Variant::input && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        event->accept();
        emit removeRequested();
        return;
    }
    KitButton::keyPressEvent(event);
}

void AppChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_variant == Variant::input && event->button() == Qt::LeftButton && isEnabled()
        && removeArea().contains(event->position())) {
        // The base handler is skipped, so that no clicked() follows a removal; the down state it
        // would have cleared is reset by hand.
        setDown(false);
        event->accept();
        emit removeRequested();
        return;
    }
    KitButton::mouseReleaseEvent(event);
}

bool AppChip::hitButton(const QPoint& pos) const
{
    // The cross is included, so a press on it starts in the base class like one on the label.
    return rect().contains(pos);
}
