/*
 * Lets the user pick one side or none and switch a red zone pin, in a normal and a compact size.
 * The widget shows a state it is given and does not change it on a click: a click calls one of the
 * two callbacks, and the new state comes back through setSide() or setRedZoneOn(). Both setters
 * end in refresh(), which redraws the segments and the pin from the stored values.
 */
#include "side_and_red_zone_controls.h"

#include "outlined_push_pin.h"
#include "side_segment.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The order counts: segments are created from this list, and refresh() matches them to it by
// index.
const QStringList kFilmSides{u"O"_s, u"D"_s, u"ST"_s};

// The outline around the segments and the thin lines between them.
class SidePickerFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor outline = AppTheme::of(this).colors.outline;
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel line falls on whole pixels and is not cut off at
        // the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Direct children come in the order they were created, which here is the order from left
        // to right. The layout is not a widget and is not among them.
        const QList<QWidget*> segments = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Starts at 1 because a line is drawn at the left edge of each segment but the first:
        // three segments give two lines.
        for (qsizetype i = 1; i < segments.size(); ++i) {
            const int x = segments.at(i)->x();
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
    }
};

} // namespace

SideAndRedZoneControls::SideAndRedZoneControls(std::optional<QString> side, bool redZoneOn, bool compact,
                                               std::function<void(std::optional<QString>)> onSide,
                                               std::function<void()> onToggleRedZone, QWidget* parent)
    : QWidget(parent)
    , m_side(std::move(side))
    , m_redZoneOn(redZoneOn)
    , m_compact(compact)
    , m_onSide(std::move(onSide))
    , m_onToggleRedZone(std::move(onToggleRedZone))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 4 : 8);
    m_picker = new SidePickerFrame(this);
    m_picker->setObjectName(u"side-picker"_s);
    auto* segmentsRow = new QHBoxLayout(m_picker);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    for (const QString& name : kFilmSides) {
        auto* segment = new SideSegment(name, compact, m_picker);
        segment->setObjectName(u"side-"_s + name);
        connect(segment, &QAbstractButton::clicked, this, [this, name] {
            if (m_onSide) {
                // Clicking the chosen side asks to clear it. With "D" chosen, a click on "D"
                // passes no value and a click on "O" passes "O". m_side itself stays as it is
                // until setSide().
                m_onSide(m_side == name ? std::nullopt : std::optional<QString>(name));
            }
        });
        segmentsRow->addWidget(segment);
        m_segments.append(segment);
    }
    row->addWidget(m_picker);
    m_pin = new AppIconButton(u"push_pin"_s, {}, this);
    m_pin->setObjectName(u"sticky-red-zone"_s);
    if (compact) {
        m_pin->setIconSize(18);
        m_pin->setButtonSize(32);
    }
    // The callback carries no value, so its receiver has to work out the new state and hand it
    // back through setRedZoneOn().
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        if (m_onToggleRedZone) {
            m_onToggleRedZone();
        }
    });
    row->addWidget(m_pin);
    // Gives the segments and the pin their first look, since nothing above applies m_side or
    // m_redZoneOn to them.
    refresh();
}

void SideAndRedZoneControls::setSide(std::optional<QString> side)
{
    m_side = std::move(side);
    refresh();
}

void SideAndRedZoneControls::setRedZoneOn(bool on)
{
    m_redZoneOn = on;
    refresh();
}

void SideAndRedZoneControls::refresh()
{
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        // An empty m_side equals none of the names, so no segment is selected then.
        m_segments.at(i)->setSelected(m_side == kFilmSides.at(i));
    }
    if (m_redZoneOn) {
        // Clears the drawn outline left from the off state, so that the button goes back to its
        // push_pin icon.
        m_pin->setIconPath({});
        m_pin->setIconColor(AppTheme::of(this).roles.redZone);
        m_pin->setToolTip(u"Red Zone: on — every split gets the tag"_s);
    } else {
        // The icon font has only the filled pin: the outlined one is drawn.
        m_pin->setIconPath(outlinedPushPinPath());
        m_pin->setIconColor(AppTheme::of(this).roles.redZoneOff);
        m_pin->setToolTip(u"Red Zone: off"_s);
    }
}
