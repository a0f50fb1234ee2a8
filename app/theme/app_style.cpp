/*
 * Gives scroll bars their own layout, hit testing and painting, and passes other controls through
 * to Fusion. subControlRect is the one place that computes the geometry; the hit test and the
 * painting both ask it for their rectangles, so a change there reaches what the user sees and what
 * the mouse grabs together. Nothing is cached between calls: each answer comes from the style
 * option passed in.
 */
#include "app_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

using namespace Qt::StringLiterals;

namespace {

constexpr int kScrollBarExtent = 12;
constexpr int kSliderMin = 32;
// The inset shrinks only the painted handle: a vertical bar 12 pixels wide shows a handle 6 pixels
// wide, while the full 12 pixels still react to the mouse.
constexpr int kHandleInset = 3;

} // namespace

// The proxy style takes ownership of the Fusion style it is given.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kSliderMin;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const
{
    // The cast yields null for a null option or one of another type, and the base style then
    // answers.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect groove = bar->rect;
    const int length = horizontal ? groove.width() : groove.height();
    const int range = bar->maximum - bar->minimum;
    int sliderLength = length;
    if (range > 0) {
        // The handle takes the share of the groove that one page takes of the whole content. A
        // groove of 300 pixels with a range of 900 and a page step of 100 gives 300 * 100 / 1000 =
        // 30, raised to the minimum of 32. The product is formed in 64 bits because length times a
        // large page step can overflow an int.
        sliderLength = qMax(kSliderMin, static_cast<int>(static_cast<qint64>(length) * bar->pageStep
                                                         / qMax(1, range + bar->pageStep)));
        // This follows the minimum so that a groove shorter than 32 pixels gets a handle of its
        // own length, not one that sticks out.
        sliderLength = qMin(sliderLength, length);
    }
    // The handle travels only over the space it leaves free: 300 - 32 = 268 pixels in the example
    // above, so position 450 of 0 to 900 starts it at 134.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength,
                                              bar->upsideDown);
    const QRect slider = horizontal ? QRect(groove.left() + start, groove.top(), sliderLength, groove.height())
                                    : QRect(groove.left(), groove.top() + start, groove.width(), sliderLength);
    switch (subControl) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return slider;
    case SC_ScrollBarSubPage:
        return horizontal ? QRect(groove.left(), groove.top(), slider.left() - groove.left(), groove.height())
                          : QRect(groove.left(), groove.top(), groove.width(), slider.top() - groove.top());
    case SC_ScrollBarAddPage:
        // QRect::right() is the last pixel inside, hence the + 1. With the groove at 0 to 299 and
        // the slider at 134 to 165, this part starts at 166 and is 134 wide, leaving no gap or
        // overlap.
        return horizontal ? QRect(slider.right() + 1, groove.top(), groove.right() - slider.right(), groove.height())
                          : QRect(groove.left(), slider.bottom() + 1, groove.width(), groove.bottom() - slider.bottom());
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
    case SC_ScrollBarFirst:
    case SC_ScrollBarLast:
        return {};
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                   const QPoint& pos, const QWidget* widget) const
{
    if (control != CC_ScrollBar) {
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    }
    for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, part, widget).contains(pos)) {
            return part;
        }
    }
    return SC_None;
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Without a range subControlRect still returns a slider that fills the groove, so painting has
    // to stop here to leave the bar empty.
    if (bar->maximum <= bar->minimum) {
        return;
    }
    const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    QColor handle = bar->palette.color(QPalette::WindowText);
    handle.setAlphaF(active ? 0.55f : 0.32f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    const QRectF shape = QRectF(slider).adjusted(kHandleInset, kHandleInset, -kHandleInset, -kHandleInset);
    // Half the shorter side makes the ends full semicircles: a slider of 12 by 32 is painted as 6
    // by 26 with a radius of 3.
    const qreal radius = qMin(shape.width(), shape.height()) / 2.0;
    painter->drawRoundedRect(shape, radius, radius);
    painter->restore();
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_ContextMenu) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
