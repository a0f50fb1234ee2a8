/*
 * Lays out the horizontal toolbar: a scrolling row of tool and history tiles above the options
 * panel. The base class holds the model, decides when to rebuild and picks the options panel, then
 * calls back into the overrides here for the widgets themselves. build() calls optionsPanel(),
 * which leads to optionRow(), colorPicker(), zoneControls() or editLabelControl() as the model
 * asks. What they read from model() was refreshed by rebuild() just before build() ran.
 */
#include "editor_toolbar.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/horizontal_scroll_row.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr ToolbarTile::Metrics kBarToolMetrics{24, 10, 0};
constexpr ToolbarTile::Metrics kBarHistoryMetrics{20, 10, 0};
constexpr int kBarOptionCaptionPx = 11;
constexpr int kBarHeadingPx = 12;
constexpr int kBarStepperSize = 32;
constexpr int kBarZoneValueWidth = 32;
constexpr auto kBarOptionLook = MiniPill::SelectedLook::tinted;

} // namespace

EditorToolbar::EditorToolbar(PlayDesignerController& controller, TutorialKeys* tutorialKeys, QWidget* parent)
    : EditorToolbarBase(controller, tutorialKeys, Variant::horizontal, parent)
{
    setObjectName(u"EditorToolbar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The first build has to start here: during the base constructor the virtual build() would not
    // yet reach this class.
    rebuild();
}

void EditorToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTheme& theme = AppTheme::of(this);
    painter.fillRect(rect(), theme.colors.surface);
    painter.fillRect(QRect(0, 0, width(), 1), theme.colors.outlineVariant);
}

QWidget* EditorToolbar::build()
{
    auto* content = new QWidget();
    content->setObjectName(u"EditorToolbarContent"_s);
    auto* column = new QVBoxLayout(content);
    // The extra pixel at the top makes room for the divider painted there, so 8 stay clear below
    // it.
    column->setContentsMargins(8, 9, 8, 8);
    column->setSpacing(8);

    auto* tools = new QWidget();
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const EditorToolbarModel::Tool& tool : model().tools) {
        row->addWidget(toolTile(tool, ToolbarTile::Tint::translucent, kBarToolMetrics));
    }
    row->addSpacing(16);
    row->addWidget(historyTile(true, ToolbarTile::Tint::translucent, kBarHistoryMetrics));
    row->addWidget(historyTile(false, ToolbarTile::Tint::translucent, kBarHistoryMetrics));
    auto* toolRow = new HorizontalScrollRow(tools);
    toolRow->setObjectName(u"toolRow"_s);
    column->addWidget(toolRow);
    column->addWidget(optionsPanel());
    return content;
}

QWidget* EditorToolbar::scrollRow(const QString& name, const QString& headingText, const QList<QWidget*>& controls, int spacing)
{
    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The layout makes the heading and the controls children of inner, so callers may pass widgets
    // without a parent.
    row->addWidget(heading(headingText, kBarHeadingPx, true));
    for (QWidget* control : controls) {
        row->addWidget(control);
    }
    auto* scroll = new HorizontalScrollRow(inner);
    scroll->setObjectName(name);
    return scroll;
}

QWidget* EditorToolbar::optionRow(OptionGroup group)
{
    QList<QWidget*> buttons;
    for (const Option& option : options(group)) {
        buttons.append(optionButton(option, kBarOptionLook, kBarOptionCaptionPx));
    }
    switch (group) {
    case OptionGroup::drawMode:
        return scrollRow(u"modeRow"_s, u"Mode: "_s, buttons, 6);
    case OptionGroup::lineStyle:
        return scrollRow(u"styleRow"_s, u"Style: "_s, buttons, 6);
    case OptionGroup::lineTip:
        return scrollRow(u"tipRow"_s, u"Tip: "_s, buttons, 6);
    case OptionGroup::shape:
        // Shape is returned after the switch, so the function has a return on each path without a
        // default case.
        break;
    }
    return scrollRow(u"shapeRow"_s, u"Shape: "_s, buttons, 6);
}

QWidget* EditorToolbar::zoneControls()
{
    // The zone must be present, as an empty optional must not be dereferenced. buildOptionsPanel()
    // asks for these controls when the model's panel is zoneSize.
    const EditorToolbarModel::Zone& zone = *model().zone;
    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(heading(u"Zone W: "_s, kBarHeadingPx, true));
    // The name passed here is both the button's object name and the name of the command it
    // triggers, so it must match a command of the controller.
    row->addWidget(zoneStepButton(u"zoneWidthMinus"_s, kBarStepperSize));
    row->addWidget(zoneValue(u"zoneWidth"_s, zone.shownWidth(), kBarZoneValueWidth));
    row->addWidget(zoneStepButton(u"zoneWidthPlus"_s, kBarStepperSize));
    row->addSpacing(16);
    row->addWidget(heading(u"H: "_s, kBarHeadingPx, true));
    row->addWidget(zoneStepButton(u"zoneHeightMinus"_s, kBarStepperSize));
    row->addWidget(zoneValue(u"zoneHeight"_s, zone.shownHeight(), kBarZoneValueWidth));
    row->addWidget(zoneStepButton(u"zoneHeightPlus"_s, kBarStepperSize));
    auto* scroll = new HorizontalScrollRow(inner);
    scroll->setObjectName(u"zoneRow"_s);
    return scroll;
}

QWidget* EditorToolbar::colorPicker()
{
    QList<QWidget*> dots;
    // A list of ColorDot pointers does not convert to a list of QWidget pointers, so the dots are
    // copied over one by one.
    for (ColorDot* dot : swatches()) {
        dots.append(dot);
    }
    return scrollRow(u"colorRow"_s, u"Color: "_s, dots, 4);
}

QWidget* EditorToolbar::editLabelControl()
{
    auto* button = new AppButton(u"Edit Label"_s, AppButton::Variant::text);
    button->setIconName(u"label"_s);
    return editLabel(button, PlayerLabelDialog::InitialFocus::dialog);
}

int EditorToolbar::playerOptionsSpacing() const
{
    // Gap between the colour row and the Edit Label button in the player panel.
    return 4;
}
