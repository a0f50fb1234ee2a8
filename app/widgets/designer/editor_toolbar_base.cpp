/*
 * Keeps a designer toolbar in step with the play editor by rebuilding its widgets from a snapshot.
 * When editing changes, modelNow() derives a fresh EditorToolbarModel; if it equals m_model the
 * toolbar stays, otherwise rebuild() stores it, detaches the tutorial keys and installs what the
 * subclass's build() returns. The helpers below make the controls, many of them bound to a
 * controller command whose name is also the object name. A rebuild replaces the controls, so code
 * that runs on past one must find them again by name.
 */
#include "editor_toolbar_base.h"

#include <app/controllers/command.h>
#include <app/controllers/designer/play_designer_controller.h>
#include <app/providers/play_editor.h>
#include <app/theme/app_theme.h>
#include <app/theme/theme_follower.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/view_task.h>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The toolbars' swatches: 24 across, a ring in swatchRing 1 wide, the current colour's in
// colorDotCurrentRing and 2 wide.
const ColorDot::Look kSwatchLook{24, &AppColorRoles::swatchRing, 1.0, &AppColorRoles::colorDotCurrentRing, 2.0};

// rebuild() detaches these before the old controls go. An anchor newly passed to keyed() must be
// added here as well, or its key could keep pointing at a replaced control.
constexpr std::array kToolbarAnchors{TutorialKeys::Anchor::player,  TutorialKeys::Anchor::route,
                                     TutorialKeys::Anchor::text,    TutorialKeys::Anchor::defense,
                                     TutorialKeys::Anchor::undo,    TutorialKeys::Anchor::editLabel,
                                     TutorialKeys::Anchor::options};

} // namespace

EditorToolbarBase::EditorToolbarBase(PlayDesignerController& controller, TutorialKeys* tutorialKeys, Variant variant,
                                     QWidget* parent)
    : RebuildingView(parent), m_controller(controller), m_tutorialKeys(tutorialKeys), m_variant(variant)
{
    // The one place a toolbar listens to the editing state.
    connect(&controller, &PlayDesignerController::editingChanged, this, &EditorToolbarBase::onEditingChanged);
}

void EditorToolbarBase::setTutorialKeys(TutorialKeys* keys)
{
    if (keys != m_tutorialKeys) {
        // Set before the rebuild, because keyed() reads it while the controls are made.
        m_tutorialKeys = keys;
        rebuild();
    }
}

EditorToolbarModel EditorToolbarBase::modelNow() const
{
    PlayEditor* editor = m_controller.editor();
    // Without an editor the toolbar is built from a default model.
    return editor != nullptr ? EditorToolbarModel::from(*editor, m_variant) : EditorToolbarModel();
}

void EditorToolbarBase::refreshFromEditor()
{
    // The canvas notifies on every pointer move of a drag; a toolbar that would come out the same is
    // left as it is.
    if (content() != nullptr && modelNow() == m_model) {
        return;
    }
    rebuild();
}

void EditorToolbarBase::changeEvent(QEvent* event)
{
    RebuildingView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && content() != nullptr) {
        // Calls rebuild() directly, since refreshFromEditor() would keep the old controls when the
        // model comes out equal. Before the first build there is nothing to redo.
        rebuild();
    }
}

void EditorToolbarBase::onEditingChanged()
{
    refreshFromEditor();
}

void EditorToolbarBase::rebuild()
{
    // Taken before build(), whose helpers read the panel, the current colour and the zone from
    // this snapshot.
    m_model = modelNow();
    if (m_tutorialKeys) {
        // The old controls leave now; a key must not point at a control that is on its way out.
        for (const TutorialKeys::Anchor anchor : kToolbarAnchors) {
            // Keys attached to controls outside this toolbar are left alone, and a null view
            // counts as outside. The loop has to run before build(), where keyed() attaches the
            // new controls; after setContent() it would detach those instead.
            if (isAncestorOf(m_tutorialKeys->view(anchor))) {
                m_tutorialKeys->attach(anchor, nullptr);
            }
        }
    }
    setContent(build());
}

QString EditorToolbarBase::toolName(EditorTool tool)
{
    return EditorToolbarModel::choiceCommandName("tool_", tool);
}

QAction* EditorToolbarBase::command(const QString& name) const
{
    return m_controller.command(name);
}

QWidget* EditorToolbarBase::keyed(QWidget* control, TutorialKeys::Anchor anchor) const
{
    // The control is handed back so that a call can be wrapped around its creation; without keys,
    // or with a null control, nothing is attached.
    if (m_tutorialKeys && control != nullptr) {
        m_tutorialKeys->attach(anchor, control);
    }
    return control;
}

// ---- The options panel ----

QList<EditorToolbarBase::Option> EditorToolbarBase::options(OptionGroup group) const
{
    // An entry pairs a command name with a caption. optionButton() uses that name as the object
    // name and to look up the command, so prefix and choice together must yield an existing
    // command.
    QList<Option> list;
    switch (group) {
    case OptionGroup::drawMode:
        for (const DrawMode mode : EditorToolbarModel::kDrawModes) {
            list.append({EditorToolbarModel::choiceCommandName("mode_", mode), EditorToolbarModel::drawModeCaption(mode, m_variant)});
        }
        break;
    case OptionGroup::lineStyle:
        for (const LineStyle style : EditorToolbarModel::kLineStyles) {
            list.append({EditorToolbarModel::choiceCommandName("style_", style), EditorToolbarModel::styleCaption(style)});
        }
        break;
    case OptionGroup::lineTip:
        for (const LineTip tip : EditorToolbarModel::kLineTips) {
            list.append({EditorToolbarModel::choiceCommandName("tip_", tip), EditorToolbarModel::tipCaption(tip)});
        }
        break;
    case OptionGroup::shape:
        for (const ShapeType shape : EditorToolbarModel::kShapes) {
            list.append({EditorToolbarModel::choiceCommandName("shape_", shape), EditorToolbarModel::shapeCaption(shape)});
        }
        break;
    }
    return list;
}

QWidget* EditorToolbarBase::column(const QList<QWidget*>& parts, int spacing)
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        layout->addWidget(part);
    }
    return panel;
}

QWidget* EditorToolbarBase::optionsPanel()
{
    return keyed(buildOptionsPanel(), TutorialKeys::Anchor::options);
}

QWidget* EditorToolbarBase::buildOptionsPanel()
{
    using Panel = EditorToolbarModel::Panel;
    constexpr int kPanelSpacing = 4;
    switch (m_model.panel) {
    case Panel::segmentOptions:
        // segmentPanel() may return null, and the case then falls through to the route options.
        if (QWidget* segment = segmentPanel()) {
            return segment;
        }
        [[fallthrough]];
    case Panel::routeOptions:
        return column({optionRow(OptionGroup::drawMode), optionRow(OptionGroup::lineStyle), optionRow(OptionGroup::lineTip),
                       colorPicker()},
                      kPanelSpacing);
    case Panel::defenseOptions:
        return column({optionRow(OptionGroup::shape), colorPicker()}, kPanelSpacing);
    case Panel::zoneSize:
        return column({zoneControls(), colorPicker()}, kPanelSpacing);
    case Panel::playerOptions: {
        QWidget* panel = column({colorPicker()}, playerOptionsSpacing());
        if (m_model.showEditLabel) {
            // column() puts a QVBoxLayout on its panel, which makes this cast valid. The button is
            // added separately because it needs an alignment: it keeps its own width in the centre
            // instead of being stretched.
            static_cast<QVBoxLayout*>(panel->layout())->addWidget(editLabelControl(), 0, Qt::AlignHCenter);
        }
        return panel;
    }
    case Panel::colorPicker:
        break;
    }
    return colorPicker();
}

// ---- Controls ----

ToolbarTile* EditorToolbarBase::toolTile(const EditorToolbarModel::Tool& tool, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics)
{
    auto* tile = new ToolbarTile(tool.iconName, tool.caption, ToolbarTile::Role::tool, tint, metrics);
    // The name goes first, since the next line looks up the command by it.
    tile->setObjectName(toolName(tool.tool));
    bindCommand(tile, command(tile->objectName()));
    switch (tool.tool) {
    case EditorTool::addPlayer:
        keyed(tile, TutorialKeys::Anchor::player);
        break;
    case EditorTool::drawRoute:
        keyed(tile, TutorialKeys::Anchor::route);
        break;
    case EditorTool::addText:
        keyed(tile, TutorialKeys::Anchor::text);
        break;
    case EditorTool::addDefense:
        keyed(tile, TutorialKeys::Anchor::defense);
        break;
    case EditorTool::select:
    case EditorTool::eraser:
        break;
    }
    return tile;
}

ToolbarTile* EditorToolbarBase::historyTile(bool undo, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics)
{
    QAction* history = command(undo ? u"undo"_s : u"redo"_s);
    // Icon, caption and object name come from the action itself, so the command must exist by the
    // time the tiles are built.
    auto* tile = new ToolbarTile(commandIconName(history), history->text(), ToolbarTile::Role::history, tint, metrics);
    tile->setObjectName(history->objectName());
    bindCommand(tile, history);
    if (undo) {
        keyed(tile, TutorialKeys::Anchor::undo);
    }
    return tile;
}

MiniPill* EditorToolbarBase::optionButton(const Option& option, MiniPill::SelectedLook look, int captionPx)
{
    auto* button = new MiniPill(option.caption, captionPx);
    button->setObjectName(option.name);
    button->setSelectedLook(look);
    bindCommand(button, command(option.name));
    return button;
}

QList<ColorDot*> EditorToolbarBase::swatches()
{
    QList<ColorDot*> dots;
    const QList<QRgb>& palette = EditorToolbarModel::palette(m_variant);
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const QRgb color = palette.at(i);
        auto* dot = new ColorDot(color, kSwatchLook);
        dot->setObjectName(u"swatch_"_s + QString::number(i));
        // Compared with the snapshot, so the current ring moves when a changed colour leads to a
        // rebuild.
        dot->setCurrent(color == m_model.currentColor);
        connect(dot, &QAbstractButton::clicked, this, [this, color] { m_controller.setSelectedColor(color); });
        dots.append(dot);
    }
    return dots;
}

AppIconButton* EditorToolbarBase::zoneStepButton(const QString& name, int size)
{
    // Icon-only: the tooltip names what it does (and is its accessible name).
    auto* button = new AppIconButton(QString(), QString());
    button->setObjectName(name);
    button->setButtonSize(size);
    // A 32-wide button gets a 20-pixel icon, so size has to be above 12.
    button->setIconSize(size - 12);
    bindCommand(button, command(name), CommandVisibility::ignore);
    return button;
}

QLabel* EditorToolbarBase::heading(const QString& text, int pixelSize, bool bold)
{
    auto* label = new QLabel(text);
    QFont font = AppTheme::of(this).text.labelMedium;
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Medium);
    label->setFont(font);
    ThemeFollower::setPaletteColor(label, QPalette::WindowText, [](const AppTheme& t) { return t.colors.onSurfaceVariant; });
    return label;
}

QLabel* EditorToolbarBase::zoneValue(const QString& name, int value, int minimumWidth)
{
    QLabel* label = heading(QString::number(value), 13, true);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(minimumWidth);
    // heading() has already set this palette role to onSurfaceVariant, so the value's own colour
    // has to be set after it.
    ThemeFollower::setPaletteColor(label, QPalette::WindowText, [](const AppTheme& t) { return t.colors.onSurface; });
    return label;
}

QWidget* EditorToolbarBase::editLabel(QAbstractButton* control, PlayerLabelDialog::InitialFocus focus)
{
    control->setObjectName(u"editLabel"_s);
    connect(control, &QAbstractButton::clicked, this,
            [this, focus] { detachViewTask(this, _showLabelDialog(focus), u"Couldn't save: "_s); });
    return keyed(control, TutorialKeys::Anchor::editLabel);
}

QCoro::Task<void> EditorToolbarBase::_showLabelDialog(PlayerLabelDialog::InitialFocus focus)
{
    // The toolbar can be destroyed while the dialog is open, so after the await its members are
    // reached through this pointer alone.
    QPointer<EditorToolbarBase> self(this);
    const QWidget* button = control(u"editLabel"_s);
    // Read before the dialog opens and takes the focus. A button that showed its focus gets it
    // back with the Tab reason, otherwise with the neutral one.
    const Qt::FocusReason reason = button != nullptr && kit_paint::hasVisibleFocus(button) ? Qt::TabFocusReason : Qt::OtherFocusReason;
    co_await PlayerLabelDialog::edit(this, QPointer<PlayEditor>(m_controller.editor()), focus);
    if (self) {
        // Looked up by name again, because a rebuild during the dialog may have replaced the
        // button; the pointer taken above must not be used here.
        self->focusControl(u"editLabel"_s, reason);
    }
}
