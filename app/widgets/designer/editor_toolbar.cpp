#include "editor_toolbar.h"

#include <app/providers/play_provider.h>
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

EditorToolbar::EditorToolbar(PlayProvider& provider, TutorialKeys* tutorialKeys, QWidget* parent)
    : EditorToolbarBase(provider, tutorialKeys, Variant::horizontal, parent)
{
    setObjectName(u"EditorToolbar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

QWidget* EditorToolbar::_maybeKeyed(QWidget* control, TutorialKeys* keys, TutorialKeys::Anchor anchor)
{
    if (keys != nullptr && control != nullptr) {
        keys->attach(anchor, control);
    }
    return control;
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
    column->setContentsMargins(8, 9, 8, 8);
    column->setSpacing(8);

    auto* tools = new QWidget();
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const EditorToolbarModel::Tool& tool : model().tools) {
        row->addWidget(_buildToolButton(tool));
    }
    row->addSpacing(16);
    row->addWidget(_buildUndoRedoButton(true));
    row->addWidget(_buildUndoRedoButton(false));
    auto* toolRow = new HorizontalScrollRow(tools);
    toolRow->setObjectName(u"toolRow"_s);
    column->addWidget(toolRow);
    column->addWidget(_buildContextOptions());
    return content;
}

QWidget* EditorToolbar::_buildContextOptions()
{
    switch (model().panel) {
    case EditorToolbarModel::Panel::routeOptions:
    case EditorToolbarModel::Panel::segmentOptions:
        return _buildRouteOptions();
    case EditorToolbarModel::Panel::defenseOptions:
    case EditorToolbarModel::Panel::zoneSize:
        return _buildDefenseOptions();
    case EditorToolbarModel::Panel::colorPicker:
        return _buildColorPicker();
    case EditorToolbarModel::Panel::playerOptions:
        return _buildPlayerOptions();
    }
    return _buildColorPicker();
}

QWidget* EditorToolbar::optionRow(const QString& name, const QString& headingText, const QList<QWidget*>& controls, int spacing)
{
    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(heading(headingText, kBarHeadingPx, true));
    for (QWidget* control : controls) {
        row->addWidget(control);
    }
    auto* scroll = new HorizontalScrollRow(inner);
    scroll->setObjectName(name);
    return scroll;
}

QWidget* EditorToolbar::_buildRouteOptions()
{
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(optionRow(u"modeRow"_s, u"Mode: "_s,
                                {_buildDrawModeButton(DrawMode::freehand, u"Freehand"_s), _buildDrawModeButton(DrawMode::straight, u"Straight"_s)},
                                6));
    QList<QWidget*> styles;
    for (const LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        styles.append(_buildLineStyleButton(style, styleCaption(style)));
    }
    column->addWidget(optionRow(u"styleRow"_s, u"Style: "_s, styles, 6));
    QList<QWidget*> tips;
    for (const LineTip tip : {LineTip::arrow, LineTip::block, LineTip::none}) {
        tips.append(_buildLineTipButton(tip, tipCaption(tip)));
    }
    column->addWidget(optionRow(u"tipRow"_s, u"Tip: "_s, tips, 6));
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbar::_buildDefenseOptions()
{
    if (model().zone) {
        return _buildZoneDimensionControls();
    }
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QList<QWidget*> shapes;
    for (const ShapeType shape : {ShapeType::triangle, ShapeType::circle, ShapeType::square, ShapeType::x, ShapeType::zone}) {
        shapes.append(_buildShapeButton(shape, shapeCaption(shape)));
    }
    column->addWidget(optionRow(u"shapeRow"_s, u"Shape: "_s, shapes, 6));
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbar::_buildZoneDimensionControls()
{
    const EditorToolbarModel::Zone& zone = *model().zone;
    using Dimension = EditorToolbarModel::Dimension;
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(heading(u"Zone W: "_s, kBarHeadingPx, true));
    row->addWidget(zoneStepButton(Dimension::width, -1, kBarStepperSize));
    row->addWidget(zoneValue(u"zoneWidth"_s, zone.shownWidth(), kBarZoneValueWidth));
    row->addWidget(zoneStepButton(Dimension::width, 1, kBarStepperSize));
    row->addSpacing(16);
    row->addWidget(heading(u"H: "_s, kBarHeadingPx, true));
    row->addWidget(zoneStepButton(Dimension::height, -1, kBarStepperSize));
    row->addWidget(zoneValue(u"zoneHeight"_s, zone.shownHeight(), kBarZoneValueWidth));
    row->addWidget(zoneStepButton(Dimension::height, 1, kBarStepperSize));
    auto* scroll = new HorizontalScrollRow(inner);
    scroll->setObjectName(u"zoneRow"_s);
    column->addWidget(scroll);
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbar::_buildColorPicker()
{
    QList<QWidget*> dots;
    for (ColorDot* dot : swatches()) {
        dots.append(dot);
    }
    return optionRow(u"colorRow"_s, u"Color: "_s, dots, 4);
}

QWidget* EditorToolbar::_buildPlayerOptions()
{
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_buildColorPicker());
    if (model().showEditLabel) {
        auto* button = new AppButton(u"Edit Label"_s, AppButton::Variant::text);
        button->setObjectName(u"editLabel"_s);
        button->setIconName(u"label"_s);
        connect(button, &QAbstractButton::clicked, this, [this] { (void)_showLabelDialog(PlayerLabelDialog::InitialFocus::dialog); });
        column->addWidget(keyed(button, TutorialKeys::Anchor::editLabel), 0, Qt::AlignHCenter);
    }
    return panel;
}

QWidget* EditorToolbar::_buildToolButton(const EditorToolbarModel::Tool& tool)
{
    return toolTile(tool, ToolbarTile::Tint::translucent, kBarToolMetrics);
}

QWidget* EditorToolbar::_buildUndoRedoButton(bool undo)
{
    return historyTile(undo, ToolbarTile::Tint::translucent, kBarHistoryMetrics);
}

QWidget* EditorToolbar::_buildDrawModeButton(DrawMode mode, const QString& caption)
{
    return optionButton(u"mode_"_s + QString(enumName(mode)), caption, model().drawMode == mode, kBarOptionLook, kBarOptionCaptionPx,
                        [this, mode] { provider().setSelectedDrawMode(mode); });
}

QWidget* EditorToolbar::_buildLineStyleButton(LineStyle style, const QString& caption)
{
    return optionButton(u"style_"_s + QString(enumName(style)), caption, model().lineStyle == style, kBarOptionLook, kBarOptionCaptionPx,
                        [this, style] { provider().setSelectedLineStyle(style); });
}

QWidget* EditorToolbar::_buildLineTipButton(LineTip tip, const QString& caption)
{
    return optionButton(u"tip_"_s + QString(enumName(tip)), caption, model().lineTip == tip, kBarOptionLook, kBarOptionCaptionPx,
                        [this, tip] { provider().setSelectedLineTip(tip); });
}

QWidget* EditorToolbar::_buildShapeButton(ShapeType shape, const QString& caption)
{
    return optionButton(u"shape_"_s + QString(enumName(shape)), caption, model().shapeType == shape, kBarOptionLook, kBarOptionCaptionPx,
                        [this, shape] { provider().setSelectedShapeType(shape); });
}
