#include "editor_toolbar_vertical.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/flow_layout.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr ToolbarTile::Metrics kVerticalTileMetrics{20, 9, EditorToolbarVertical::kTileWidth};
constexpr int kVerticalOptionCaptionPx = 10;
constexpr int kVerticalHeadingPx = 11;
constexpr int kVerticalStepperSize = 28;
constexpr int kVerticalSwatchSpacing = 4;

} // namespace

EditorToolbarVertical::EditorToolbarVertical(PlayProvider& provider, bool isLandscape, TutorialKeys* tutorialKeys, QWidget* parent)
    : EditorToolbarBase(provider, tutorialKeys, Variant::vertical, parent), m_isLandscape(isLandscape)
{
    setObjectName(u"EditorToolbarVertical"_s);
    rebuild();
}

void EditorToolbarVertical::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).colors.surface);
}

QWidget* EditorToolbarVertical::scrollColumn(const QString& name, QWidget* inner)
{
    auto* scroll = new QScrollArea();
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    // The toolbar paints its surface; setWidget turned the inner fill on.
    inner->setAutoFillBackground(false);
    return scroll;
}

QWidget* EditorToolbarVertical::divider() const
{
    auto* line = new QWidget();
    line->setFixedSize(kTileWidth, 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::of(this).colors.outlineVariant);
    line->setPalette(palette);
    return line;
}

void EditorToolbarVertical::addToolTiles(QVBoxLayout* column)
{
    for (const EditorToolbarModel::Tool& tool : model().tools) {
        column->addWidget(_buildToolButton(tool), 0, Qt::AlignHCenter);
    }
    column->addWidget(divider(), 0, Qt::AlignHCenter);
    column->addWidget(_buildUndoRedoButtonVertical(true), 0, Qt::AlignHCenter);
    column->addWidget(_buildUndoRedoButtonVertical(false), 0, Qt::AlignHCenter);
}

QWidget* EditorToolbarVertical::build()
{
    if (m_isLandscape) {
        return _buildLandscapeLayout();
    }
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(4);
    addToolTiles(column);
    column->addWidget(divider(), 0, Qt::AlignHCenter);
    column->addWidget(_buildContextOptions());
    column->addStretch(1);

    auto* content = new QWidget();
    content->setObjectName(u"EditorToolbarVerticalContent"_s);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollColumn(u"toolbarScroll"_s, inner));
    return content;
}

QWidget* EditorToolbarVertical::_buildLandscapeLayout()
{
    auto* options = new QWidget();
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(2, 8, 2, 8);
    optionsColumn->addWidget(_buildContextOptions());
    optionsColumn->addStretch(1);

    auto* tools = new QWidget();
    auto* toolsColumn = new QVBoxLayout(tools);
    toolsColumn->setContentsMargins(0, 8, 0, 8);
    toolsColumn->setSpacing(4);
    addToolTiles(toolsColumn);
    toolsColumn->addStretch(1);

    auto* content = new QWidget();
    content->setObjectName(u"EditorToolbarVerticalContent"_s);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(scrollColumn(u"optionsScroll"_s, options), 1);
    auto* line = new QWidget();
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::of(this).colors.outlineVariant);
    line->setPalette(palette);
    row->addWidget(line);
    QWidget* toolScroll = scrollColumn(u"toolScroll"_s, tools);
    toolScroll->setFixedWidth(kToolColumnWidth);
    row->addWidget(toolScroll);
    return content;
}

QWidget* EditorToolbarVertical::_buildContextOptions()
{
    switch (model().panel) {
    case EditorToolbarModel::Panel::routeOptions:
        return _buildRouteOptions();
    case EditorToolbarModel::Panel::segmentOptions:
        return _buildSegmentOptions();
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

QLabel* EditorToolbarVertical::columnHeading(const QString& text, bool bold)
{
    QLabel* label = heading(text, kVerticalHeadingPx, bold);
    // The landscape panel's options are narrow: long headings wrap.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget* EditorToolbarVertical::optionGroup(const QString& caption, const QList<QWidget*>& buttons)
{
    auto* group = new QWidget();
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    column->addWidget(columnHeading(caption));
    for (QWidget* button : buttons) {
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return group;
}

QWidget* EditorToolbarVertical::_buildRouteOptions()
{
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(optionGroup(
        u"Mode"_s,
        {_buildOptionButton(u"mode_freehand"_s, u"Free"_s, model().drawMode == DrawMode::freehand,
                            [this] { provider().setSelectedDrawMode(DrawMode::freehand); }),
         _buildOptionButton(u"mode_straight"_s, u"Straight"_s, model().drawMode == DrawMode::straight,
                            [this] { provider().setSelectedDrawMode(DrawMode::straight); })}));
    QList<QWidget*> styles;
    for (const LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        styles.append(_buildOptionButton(u"style_"_s + QString(enumName(style)), styleCaption(style), model().lineStyle == style,
                                         [this, style] { provider().setSelectedLineStyle(style); }));
    }
    column->addWidget(optionGroup(u"Style"_s, styles));
    QList<QWidget*> tips;
    for (const LineTip tip : {LineTip::arrow, LineTip::block, LineTip::none}) {
        tips.append(_buildOptionButton(u"tip_"_s + QString(enumName(tip)), tipCaption(tip), model().lineTip == tip,
                                       [this, tip] { provider().setSelectedLineTip(tip); }));
    }
    column->addWidget(optionGroup(u"Tip"_s, tips));
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbarVertical::_buildSegmentOptions()
{
    auto* panel = new QWidget();
    panel->setObjectName(u"segmentPanel"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!model().segmentIndex || !model().segmentStyle) {
        // The selected route is gone: nothing to style.
        return panel;
    }
    const int index = *model().segmentIndex;
    QLabel* title = columnHeading(u"Segment "_s + QString::number(index + 1));
    title->setObjectName(u"segmentHeading"_s);
    column->addWidget(title);
    QList<QWidget*> styles;
    for (const LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        styles.append(_buildOptionButton(u"segmentStyle_"_s + QString(enumName(style)), styleCaption(style),
                                         *model().segmentStyle == style,
                                         [this, index, style] { provider().updateSegmentStyle(index, style); }));
    }
    column->addWidget(optionGroup(u"Style"_s, styles));
    column->addSpacing(8);
    column->addWidget(_buildOptionButton(u"segmentClear"_s, u"Clear"_s, false, [this] { provider().clearSelection(); }), 0,
                      Qt::AlignHCenter);
    return panel;
}

QWidget* EditorToolbarVertical::_buildDefenseOptions()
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
        shapes.append(_buildOptionButton(u"shape_"_s + QString(enumName(shape)), shapeCaption(shape), model().shapeType == shape,
                                         [this, shape] { provider().setSelectedShapeType(shape); }));
    }
    column->addWidget(optionGroup(u"Shape"_s, shapes));
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbarVertical::_buildZoneDimensionControls()
{
    const EditorToolbarModel::Zone& zone = *model().zone;
    using Dimension = EditorToolbarModel::Dimension;
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(columnHeading(u"Zone Dimensions"_s));
    const auto stepper = [this](Dimension dimension, const QString& name, int value) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(zoneStepButton(dimension, -1, kVerticalStepperSize));
        layout->addWidget(zoneValue(name, value, 0), 1);
        layout->addWidget(zoneStepButton(dimension, 1, kVerticalStepperSize));
        return row;
    };
    column->addWidget(columnHeading(u"Width"_s, false));
    column->addWidget(stepper(Dimension::width, u"zoneWidth"_s, zone.shownWidth()));
    column->addWidget(columnHeading(u"Height"_s, false));
    column->addWidget(stepper(Dimension::height, u"zoneHeight"_s, zone.shownHeight()));
    column->addSpacing(4);
    column->addWidget(_buildColorPicker());
    return panel;
}

QWidget* EditorToolbarVertical::_buildColorPicker()
{
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(columnHeading(u"Color"_s));
    auto* grid = new QWidget();
    grid->setObjectName(u"swatchGrid"_s);
    auto* flow = new FlowLayout(grid, kVerticalSwatchSpacing, kVerticalSwatchSpacing);
    flow->setRowAlignment(Qt::AlignHCenter);
    for (ColorDot* dot : swatches()) {
        flow->addWidget(dot);
    }
    column->addWidget(grid);
    return panel;
}

QWidget* EditorToolbarVertical::_buildPlayerOptions()
{
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_buildColorPicker());
    if (model().showEditLabel) {
        auto* tile = new ToolbarTile(u"label"_s, u"Edit Label"_s, ToolbarTile::Role::tool, ToolbarTile::Tint::container, kVerticalTileMetrics);
        tile->setObjectName(u"editLabel"_s);
        connect(tile, &QAbstractButton::clicked, this, [this] { (void)_showLabelDialog(PlayerLabelDialog::InitialFocus::field); });
        column->addWidget(keyed(tile, TutorialKeys::Anchor::editLabel), 0, Qt::AlignHCenter);
    }
    return panel;
}

QWidget* EditorToolbarVertical::_buildToolButton(const EditorToolbarModel::Tool& tool)
{
    return toolTile(tool, ToolbarTile::Tint::container, kVerticalTileMetrics);
}

QWidget* EditorToolbarVertical::_buildUndoRedoButtonVertical(bool undo)
{
    return historyTile(undo, ToolbarTile::Tint::container, kVerticalTileMetrics);
}

QWidget* EditorToolbarVertical::_buildOptionButton(const QString& name, const QString& caption, bool highlighted,
                                                   const std::function<void()>& action)
{
    MiniPill* button = optionButton(name, caption, highlighted, MiniPill::SelectedLook::container, kVerticalOptionCaptionPx, action);
    button->setFixedWidth(kTileWidth);
    return button;
}
