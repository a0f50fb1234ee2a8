/*
 * Builds a toolbar's widgets as columns: either one scrolling column, or an options panel beside a
 * narrow tool column. The constructor starts the first build with rebuild(), which ends in
 * build(); that picks the layout, and both layouts get their tiles from addToolTiles() and their
 * options from optionsPanel(). That panel is put together from the rows, picker, steppers and
 * label control overridden here. What is shown comes from model() at build time, and the built
 * widgets are not kept in members, so a change on screen means a new build.
 */
#include "editor_toolbar_vertical.h"

#include <app/theme/app_theme.h>
#include <app/theme/theme_follower.h>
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

// Compact tiles: the eight of them and the tallest options panel share a window 780 high.
constexpr ToolbarTile::Metrics kVerticalTileMetrics{18, 9, EditorToolbarVertical::kTileWidth, 4};
constexpr int kVerticalOptionCaptionPx = 10;
constexpr int kVerticalHeadingPx = 11;
// In the landscape panel, 160 wide, the options get 160 - 1 - 76 = 83, less margins of 2 on each
// side 79; two step buttons of 28 leave 23 for the number between them, before any scroll bar.
constexpr int kVerticalStepperSize = 28;
// Three swatches a row (24 + 3 + 24 + 3 + 24 = 78) even while the wide column shows its scroll bar.
constexpr int kVerticalSwatchSpacing = 3;
// The gaps of the wide column and of an option group: small enough that the tallest panel (the
// route options) fits under the tools without scrolling in a window 1280 by 800 with a title bar
// (780 high inside).
constexpr int kVerticalColumnSpacing = 2;
constexpr int kVerticalGroupSpacing = 2;

} // namespace

EditorToolbarVertical::EditorToolbarVertical(PlayDesignerController& controller, bool isLandscape, TutorialKeys* tutorialKeys,
                                             QWidget* parent)
    : EditorToolbarBase(controller, tutorialKeys, Variant::vertical, parent), m_isLandscape(isLandscape)
{
    setObjectName(u"EditorToolbarVertical"_s);
    // The first build has to wait for this constructor's body: while the base is being constructed
    // build() is still pure virtual, and m_isLandscape, which build() reads, is not set yet.
    rebuild();
}

void EditorToolbarVertical::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scroll areas and their inner widgets have their own fill turned off, so this surface
    // shows through them. The colour is looked up at each paint, so a repaint is enough to follow
    // the theme.
    painter.fillRect(rect(), AppTheme::of(this).colors.surface);
}

// The scroll area takes ownership of `inner`; the returned widget has no parent until the caller
// adds it to a layout.
QWidget* EditorToolbarVertical::scrollColumn(const QString& name, QWidget* inner)
{
    auto* scroll = new QScrollArea();
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget follows the viewport's width. As the horizontal bar is off, whatever is
    // wider than the column would be cut off with no way to reach it, so the contents must fit or
    // wrap.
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
    // A plain widget paints nothing by itself; the line is visible only because it fills itself
    // with its palette's Window colour, which is set next.
    line->setAutoFillBackground(true);
    ThemeFollower::setPaletteColor(line, QPalette::Window, [](const AppTheme& t) { return t.colors.outlineVariant; });
    return line;
}

// The model decides which tools appear and in what order, while the divider, Undo and Redo are
// added whatever it holds. Spacing and margins stay with the caller, because the two layouts use
// different ones.
void EditorToolbarVertical::addToolTiles(QVBoxLayout* column)
{
    for (const EditorToolbarModel::Tool& tool : model().tools) {
        column->addWidget(toolTile(tool, ToolbarTile::Tint::container, kVerticalTileMetrics), 0, Qt::AlignHCenter);
    }
    column->addWidget(divider(), 0, Qt::AlignHCenter);
    column->addWidget(historyTile(true, ToolbarTile::Tint::container, kVerticalTileMetrics), 0, Qt::AlignHCenter);
    column->addWidget(historyTile(false, ToolbarTile::Tint::container, kVerticalTileMetrics), 0, Qt::AlignHCenter);
}

QWidget* EditorToolbarVertical::build()
{
    if (m_isLandscape) {
        return _buildLandscapeLayout();
    }
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(kVerticalColumnSpacing);
    addToolTiles(column);
    column->addWidget(divider(), 0, Qt::AlignHCenter);
    // Added without an alignment, unlike the tiles, so that the panel gets the full width of the
    // column and its swatches and headings can wrap within it.
    column->addWidget(optionsPanel());
    // The stretch takes the spare height when the window is taller than the contents; without it
    // the items would be spread apart.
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
    optionsColumn->addWidget(optionsPanel());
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
    // divider() cannot serve here, as it is fixed at one tile wide and 1 high. This line fixes
    // only its width, so the row stretches it to the full height.
    auto* line = new QWidget();
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    ThemeFollower::setPaletteColor(line, QPalette::Window, [](const AppTheme& t) { return t.colors.outlineVariant; });
    row->addWidget(line);
    QWidget* toolScroll = scrollColumn(u"toolScroll"_s, tools);
    // A width of 76 leaves 3 on either side of a tile 70 wide.
    toolScroll->setFixedWidth(kToolColumnWidth);
    row->addWidget(toolScroll);
    return content;
}

QLabel* EditorToolbarVertical::columnHeading(const QString& text, bool bold)
{
    QLabel* label = heading(text, kVerticalHeadingPx, bold);
    // The landscape panel's options are narrow: long headings wrap.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Adding the buttons to the layout makes them children of the group, which then owns them; they
// keep the order of the list.
QWidget* EditorToolbarVertical::optionGroup(const QString& caption, const QList<QWidget*>& buttons)
{
    auto* group = new QWidget();
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kVerticalGroupSpacing);
    column->addWidget(columnHeading(caption));
    for (QWidget* button : buttons) {
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return group;
}

QWidget* EditorToolbarVertical::optionRow(OptionGroup group)
{
    QList<QWidget*> buttons;
    for (const Option& option : options(group)) {
        buttons.append(_buildOptionButton(option));
    }
    switch (group) {
    case OptionGroup::drawMode:
        return optionGroup(u"Mode"_s, buttons);
    case OptionGroup::lineStyle:
        return optionGroup(u"Style"_s, buttons);
    case OptionGroup::lineTip:
        return optionGroup(u"Tip"_s, buttons);
    // Shape leaves the switch for the return below, which gives every path a result. A group added
    // to the enum needs its own case, or it would be captioned "Shape".
    case OptionGroup::shape:
        break;
    }
    return optionGroup(u"Shape"_s, buttons);
}

QWidget* EditorToolbarVertical::segmentPanel()
{
    auto* panel = new QWidget();
    panel->setObjectName(u"segmentPanel"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Both values are tested before they are dereferenced below. The empty panel is returned
    // instead of null, because null would bring up the route options.
    if (!model().segmentIndex || !model().segmentStyle) {
        // The selected route is gone: nothing to style.
        return panel;
    }
    // The index counts from zero and the heading from one: index 0 reads "Segment 1".
    QLabel* title = columnHeading(u"Segment "_s + QString::number(*model().segmentIndex + 1));
    title->setObjectName(u"segmentHeading"_s);
    column->addWidget(title);
    QList<QWidget*> styles;
    for (const LineStyle style : EditorToolbarModel::kLineStyles) {
        styles.append(_buildOptionButton({EditorToolbarModel::choiceCommandName("segmentStyle_", style), EditorToolbarModel::styleCaption(style)}));
    }
    column->addWidget(optionGroup(u"Style"_s, styles));
    column->addSpacing(8);
    column->addWidget(_buildOptionButton({u"segmentClear"_s, u"Clear"_s}), 0, Qt::AlignHCenter);
    return panel;
}

// The model must hold a zone when this is called, since it is dereferenced at once.
QWidget* EditorToolbarVertical::zoneControls()
{
    const EditorToolbarModel::Zone& zone = *model().zone;
    // The dimension is the stem of three control names: "zoneWidth" gives "zoneWidthMinus",
    // "zoneWidth" and "zoneWidthPlus". The base looks controls up by these names, so the stem must
    // not change on its own. The value takes the stretch and so fills the space between the
    // buttons.
    const auto stepper = [this](const QString& dimension, int value) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(zoneStepButton(dimension + u"Minus"_s, kVerticalStepperSize));
        layout->addWidget(zoneValue(dimension, value, 0), 1);
        layout->addWidget(zoneStepButton(dimension + u"Plus"_s, kVerticalStepperSize));
        return row;
    };
    QWidget* panel = column({columnHeading(u"Zone Dimensions"_s), columnHeading(u"Width"_s, false),
                             stepper(u"zoneWidth"_s, zone.shownWidth()), columnHeading(u"Height"_s, false),
                             stepper(u"zoneHeight"_s, zone.shownHeight())},
                            4);
    // 4 more before the colour picker.
    panel->layout()->setContentsMargins(0, 0, 0, 4);
    return panel;
}

QWidget* EditorToolbarVertical::colorPicker()
{
    auto* grid = new QWidget();
    grid->setObjectName(u"swatchGrid"_s);
    // The layout breaks rows by the width it gets. In the wide column, 100 less margins of 4 on
    // each side, 92 remain: three swatches take 78 and a fourth would need 105, so nine swatches
    // make three rows.
    auto* flow = new FlowLayout(grid, kVerticalSwatchSpacing, kVerticalSwatchSpacing);
    flow->setRowAlignment(Qt::AlignHCenter);
    for (ColorDot* dot : swatches()) {
        flow->addWidget(dot);
    }
    return column({columnHeading(u"Color"_s), grid}, 4);
}

QWidget* EditorToolbarVertical::editLabelControl()
{
    auto* tile = new ToolbarTile(u"label"_s, u"Edit Label"_s, ToolbarTile::Role::tool, ToolbarTile::Tint::container, kVerticalTileMetrics);
    // editLabel() does the wiring: it makes the tile open the dialog, with the text field focused
    // first, and attaches the tutorial's key.
    return editLabel(tile, PlayerLabelDialog::InitialFocus::field);
}

int EditorToolbarVertical::playerOptionsSpacing() const
{
    return 8;
}

QWidget* EditorToolbarVertical::_buildOptionButton(const Option& option)
{
    MiniPill* button = optionButton(option, MiniPill::SelectedLook::container, kVerticalOptionCaptionPx);
    // The same width as the tool tiles, so that options and tools line up in the shared column
    // whatever the caption's length.
    button->setFixedWidth(kTileWidth);
    return button;
}
