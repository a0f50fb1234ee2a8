/*
 * Builds a two-row bar of drawing controls and turns clicks and slider moves into callbacks to the
 * owner. A choice goes out through a callback and comes back through a setter, which stores the
 * value and calls refresh(); the click handlers do not store a tool, colour or width themselves.
 * refresh() derives the icon colours, the ringed swatch, the slider position, the label and the
 * enabled states from the stored members. The constructor calls refresh() last because it uses
 * nearly all the child widgets without a null check.
 */
#include "telestrator_toolbar.h"

#include <app/render/telestrator_painter.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/horizontal_scroll_row.h>

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSwatchSize = 26;
constexpr int kWidthSliderWidth = 120;
// Stroke width per slider step: steps 1 to 6 stand for widths 2 to 12.
constexpr int kWidthStep = 2;

// Any name other than the first three gets the circle's icon, so a tool added to tools() needs its
// own case here.
QString toolIconName(const QString& tool)
{
    if (tool == "pen"_L1) {
        return u"gesture"_s;
    }
    if (tool == "arrow"_L1) {
        return u"north_east"_s;
    }
    if (tool == "line"_L1) {
        return u"horizontal_rule"_s;
    }
    return u"radio_button_unchecked"_s;
}

// A round colour to tap, ringed when it is the current colour.
class ColorSwatch : public QAbstractButton {
public:
    ColorSwatch(const QString& colorText, QWidget* parent) : QAbstractButton(parent), m_fill(QColor::fromRgba(annotationColor(colorText)))
    {
        setFixedSize(kSwatchSize, kSwatchSize);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(colorText);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so the disc is inset by half the border to keep the
        // whole ring inside the widget. With a 3 px border, 1.5 px comes off each side and the 26
        // px square holds a 23 px disc whose ring just reaches the edge.
        const double border = isChecked() ? 3.0 : 1.0;
        const QColor ring = isChecked() ? QColor(Qt::white) : AppTheme::withOpacity(Qt::black, 0.45);
        const QRectF disc = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setPen(QPen(ring, border));
        painter.setBrush(m_fill);
        painter.drawEllipse(disc);
        // The focus mark is drawn last so that it lies on top of the ring's outermost pixel.
        if (hasFocus()) {
            painter.setPen(QPen(AppTheme::of(this).colors.primary, 1.0, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QColor m_fill;
};

} // namespace

// The order matters: refresh() matches button i with tools().at(i), and colours with swatches in
// the same way. The constructor fills both lists by walking these same sequences.
const QStringList& TelestratorToolbar::tools()
{
    static const QStringList names{u"pen"_s, u"arrow"_s, u"line"_s, u"circle"_s};
    return names;
}

const QStringList& TelestratorToolbar::colors()
{
    static const QStringList texts{u"#FFEB3B"_s, u"#F44336"_s, u"#2196F3"_s, u"#FFFFFF"_s};
    return texts;
}

TelestratorToolbar::TelestratorToolbar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(u"telestrator-toolbar"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);

    auto* firstRow = new QWidget();
    auto* first = new QHBoxLayout(firstRow);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(4);
    for (const QString& tool : tools()) {
        auto* button = new AppIconButton(toolIconName(tool), tool, firstRow);
        button->setObjectName(u"tele-tool-"_s + tool);
        // The handler leaves the highlight alone; it moves when the owner answers with setTool().
        connect(button, &QAbstractButton::clicked, this, [this, tool] {
            if (m_callbacks.onTool) {
                m_callbacks.onTool(tool);
            }
        });
        m_toolButtons.append(button);
        first->addWidget(button);
    }
    first->addSpacing(12);
    for (const QString& color : colors()) {
        auto* swatch = new ColorSwatch(color, firstRow);
        swatch->setObjectName(u"tele-color-"_s + color);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            if (m_callbacks.onColor) {
                m_callbacks.onColor(color);
            }
            // A click on a checkable button flips its own check mark. Setting all marks again from
            // m_color corrects that: otherwise a click on the current colour would remove its
            // ring, and a colour the owner did not accept would stay ringed beside the current
            // one.
            refresh();
        });
        m_swatches.append(swatch);
        first->addWidget(swatch);
        first->addSpacing(4);
    }
    first->addSpacing(8);
    m_widthSlider = new QSlider(Qt::Horizontal, firstRow);
    m_widthSlider->setObjectName(u"tele-width"_s);
    m_widthSlider->setFixedWidth(kWidthSliderWidth);
    // Raising the minimum to 1 moves the slider off its initial 0. This happens before
    // valueChanged is connected, so building the toolbar reports no width to the owner.
    m_widthSlider->setRange(1, 6);
    m_widthSlider->setPageStep(1);
    m_widthSlider->setAccessibleName(u"Width"_s);
    connect(m_widthSlider, &QSlider::valueChanged, this, [this](int step) {
        const double width = step * kWidthStep;
        // A step that stands for the current width is not reported: with m_width at 4, arriving at
        // step 2 gives 2 * 2 = 4 and stops here.
        if (width == m_width) {
            return;
        }
        if (m_callbacks.onWidth) {
            m_callbacks.onWidth(width);
        }
    });
    first->addWidget(m_widthSlider);
    m_widthLabel = new QLabel(firstRow);
    m_widthLabel->setObjectName(u"tele-width-label"_s);
    m_widthLabel->setMinimumWidth(20);
    first->addWidget(m_widthLabel);
    column->addWidget(new HorizontalScrollRow(firstRow, Qt::AlignLeft));

    auto* second = new QHBoxLayout();
    second->setSpacing(4);
    m_undo = new AppIconButton(u"undo"_s, u"Undo"_s, this);
    m_undo->setObjectName(u"tele-undo"_s);
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onUndo) {
            m_callbacks.onUndo();
        }
    });
    second->addWidget(m_undo);
    m_clear = new AppIconButton(u"layers_clear"_s, u"Clear"_s, this);
    m_clear->setObjectName(u"tele-clear"_s);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onClear) {
            m_callbacks.onClear();
        }
    });
    second->addWidget(m_clear);
    // Whether the button exists is settled once, at construction. The handler can therefore call
    // onDelete without a check, while refresh() has to allow for m_delete being null.
    if (m_callbacks.onDelete) {
        m_delete = new AppIconButton(u"delete"_s, u"Delete annotation"_s, this);
        m_delete->setObjectName(u"tele-delete"_s);
        connect(m_delete, &QAbstractButton::clicked, this, [this] { m_callbacks.onDelete(); });
        second->addWidget(m_delete);
    }
    second->addStretch(1);
    m_cancel = new AppButton(u"Cancel"_s, AppButton::Variant::text, this);
    m_cancel->setObjectName(u"tele-cancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onCancel) {
            m_callbacks.onCancel();
        }
    });
    second->addWidget(m_cancel);
    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, this);
    m_save->setObjectName(u"tele-save"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onSave) {
            m_callbacks.onSave();
        }
    });
    second->addWidget(m_save);
    column->addLayout(second);
    refresh();
}

void TelestratorToolbar::setTool(const QString& tool)
{
    m_tool = tool;
    refresh();
}

void TelestratorToolbar::setColor(const QString& color)
{
    m_color = color;
    refresh();
}

void TelestratorToolbar::setStrokeWidth(double width)
{
    m_width = width;
    refresh();
}

void TelestratorToolbar::setCanUndo(bool canUndo)
{
    m_canUndo = canUndo;
    refresh();
}

void TelestratorToolbar::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void TelestratorToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icon colours are computed from the theme and handed to the buttons, so they must be set
    // again when the palette or style changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        refresh();
    }
}

// Brings all controls in line with the stored members. setChecked() does not emit clicked, so
// updating the swatches calls no callback.
void TelestratorToolbar::refresh()
{
    const QColor primary = AppTheme::of(this).colors.primary;
    const QColor idle = AppTheme::withOpacity(Qt::white, 0.7);
    for (qsizetype i = 0; i < m_toolButtons.size(); ++i) {
        m_toolButtons.at(i)->setIconColor(tools().at(i) == m_tool ? primary : idle);
    }
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        // The texts are compared exactly, including case: "#ffeb3b" would ring no swatch although
        // "#FFEB3B" is in the list.
        m_swatches.at(i)->setChecked(colors().at(i) == m_color);
    }
    {
        // Without the blocker, setValue() would report a rounded width back to the owner. A width
        // of 5 gives round(2.5) = 3, and step 3 would come back as onWidth(6), replacing the 5
        // just set.
        const QSignalBlocker blocker(m_widthSlider);
        // A width that is not finite puts the slider at step 2. Clamping happens while the value
        // is still a double, so a huge width cannot overflow the cast to int.
        const double step = std::isfinite(m_width) ? std::round(m_width / kWidthStep) : 2.0;
        m_widthSlider->setValue(static_cast<int>(std::clamp(step, 1.0, 6.0)));
    }
    // The label shows the real width rather than the slider's: 20 reads "20" while the slider
    // rests at step 6. The clamp keeps the value within what llround can return, and a width that
    // is not finite leaves the label blank.
    m_widthLabel->setText(std::isfinite(m_width) ? QString::number(std::llround(std::clamp(m_width, -1e9, 1e9))) : QString());
    m_undo->setEnabled(m_canUndo && !m_saving);
    m_clear->setEnabled(m_canUndo && !m_saving);
    if (m_delete != nullptr) {
        m_delete->setEnabled(!m_saving);
        m_delete->setIconColor(AppTheme::of(this).colors.error);
    }
    m_cancel->setEnabled(!m_saving);
    m_save->setBusy(m_saving);
    m_save->setEnabled(!m_saving);
}
