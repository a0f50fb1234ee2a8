// The toolbars' commands of the play designer: the tools, the current styles and shapes, the
// selected segment's style and the selected zone's size. Each runs one editing operation; the
// checked command of each group shows the editor's current choice.

#include "play_designer_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/designer/editor_toolbar_model.h>
#include <app/models/play_enums.h>
#include <app/providers/play_editor.h>

#include <QAction>
#include <QActionGroup>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The selected route's style of the selected segment, while both exist.
std::optional<LineStyle> selectedSegmentStyle(const PlayEditor& editor)
{
    // Bound by reference, so the play and its routes are not copied for a lookup that runs on each
    // refresh.
    const std::optional<Play>& play = editor.currentPlay();
    // Both the route and the segment index must be set before either is dereferenced below. With
    // no style returned, _refreshEditingCommands checks nothing in the segment group.
    if (!play || !editor.selectedRouteId() || !editor.selectedSegmentIndex()) {
        return std::nullopt;
    }
    // The editor names the selected route by id, so the route itself is searched for in the open
    // play. The whole route is passed on with the index, because the style is worked out from
    // both.
    for (const PlayRoute& route : play->routes) {
        if (route.id == *editor.selectedRouteId()) {
            return EditorToolbarModel::effectiveSegmentStyle(route, *editor.selectedSegmentIndex());
        }
    }
    // The selected id matches no route of the open play, which counts as no selected segment.
    return std::nullopt;
}

} // namespace

// The controller owns the group. Exclusive means that checking one command unchecks the previous
// one, so the refresh only has to check the current choice.
QActionGroup* PlayDesignerController::_choiceGroup()
{
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    return group;
}

// Has to run before _refreshEditingCommands, which looks these commands up by name. Both build the
// names with choiceCommandName from the same prefix and value, so a prefix changed here must
// change there too.
void PlayDesignerController::_makeEditingCommands()
{
    // Runs the operation on the editor, then shows the editor's choices again (an operation that
    // changed nothing leaves the command the coach pressed unchecked).
    const auto editing = [this](const QString& name, const QString& text, QActionGroup* group,
                                std::function<void(PlayEditor&)> run) {
        QAction* command = _command(name, text, QString());
        if (group != nullptr) {
            command->setCheckable(true);
            group->addAction(command);
        }
        // The signal is triggered, not toggled: setChecked does not emit triggered, so the refresh
        // can move the check marks without running an operation again.
        connect(command, &QAction::triggered, this, [this, run = std::move(run)] {
            if (m_editor) {
                run(*m_editor);
            }
            // Qt has already checked the pressed command by now. If the editor kept its old tool,
            // for example, this checks that tool's command again.
            _refreshEditingCommands();
        });
        return command;
    };
    constexpr auto horizontal = EditorToolbarModel::Variant::horizontal;

    QActionGroup* tools = _choiceGroup();
    for (const EditorTool tool : EditorToolbarModel::kTools) {
        QAction* command = editing(EditorToolbarModel::choiceCommandName("tool_", tool), EditorToolbarModel::toolCaption(tool, horizontal), tools,
                                   [tool](PlayEditor& editor) { editor.setTool(tool); });
        setCommandIconName(command, EditorToolbarModel::toolIconName(tool));
    }
    QActionGroup* modes = _choiceGroup();
    for (const DrawMode mode : EditorToolbarModel::kDrawModes) {
        editing(EditorToolbarModel::choiceCommandName("mode_", mode), EditorToolbarModel::drawModeCaption(mode, horizontal), modes,
                [mode](PlayEditor& editor) { editor.setSelectedDrawMode(mode); });
    }
    QActionGroup* styles = _choiceGroup();
    // A second group over the same line styles, so that the editor's selected style and the
    // selected segment's style can each have a checked command at the same time.
    QActionGroup* segmentStyles = _choiceGroup();
    for (const LineStyle style : EditorToolbarModel::kLineStyles) {
        editing(EditorToolbarModel::choiceCommandName("style_", style), EditorToolbarModel::styleCaption(style), styles,
                [style](PlayEditor& editor) { editor.setSelectedLineStyle(style); });
        editing(EditorToolbarModel::choiceCommandName("segmentStyle_", style), EditorToolbarModel::styleCaption(style), segmentStyles,
                [style](PlayEditor& editor) {
                    // The index is read when the command runs, so it is the segment selected at
                    // that moment. Without one, nothing is changed.
                    if (const std::optional<int> index = editor.selectedSegmentIndex()) {
                        editor.updateSegmentStyle(*index, style);
                    }
                });
    }
    QActionGroup* tips = _choiceGroup();
    for (const LineTip tip : EditorToolbarModel::kLineTips) {
        editing(EditorToolbarModel::choiceCommandName("tip_", tip), EditorToolbarModel::tipCaption(tip), tips,
                [tip](PlayEditor& editor) { editor.setSelectedLineTip(tip); });
    }
    QActionGroup* shapes = _choiceGroup();
    for (const ShapeType shape : EditorToolbarModel::kShapes) {
        editing(EditorToolbarModel::choiceCommandName("shape_", shape), EditorToolbarModel::shapeCaption(shape), shapes,
                [shape](PlayEditor& editor) { editor.setSelectedShapeType(shape); });
    }
    editing(u"segmentClear"_s, u"Clear"_s, nullptr, [](PlayEditor& editor) { editor.clearSelection(); });

    using Dimension = EditorToolbarModel::Dimension;
    // The sign of direction sets both the step and the icon: "zoneHeightMinus" calls stepZone with
    // height and -1 and gets the "remove" icon.
    const struct {
        const char* name;
        const char* text;
        Dimension dimension;
        int direction;
    } steps[] = {{"zoneWidthMinus", "Decrease width", Dimension::width, -1},
                 {"zoneWidthPlus", "Increase width", Dimension::width, 1},
                 {"zoneHeightMinus", "Decrease height", Dimension::height, -1},
                 {"zoneHeightPlus", "Increase height", Dimension::height, 1}};
    for (const auto& step : steps) {
        QAction* command = editing(QString::fromLatin1(step.name), QString::fromLatin1(step.text), nullptr,
                                   [dimension = step.dimension, direction = step.direction](PlayEditor& editor) {
                                       EditorToolbarModel::stepZone(editor, dimension, direction);
                                   });
        setCommandIconName(command, step.direction > 0 ? u"add"_s : u"remove"_s);
    }
}

void PlayDesignerController::_refreshEditingCommands()
{
    if (!m_editor) {
        return;
    }
    const PlayEditor& editor = *m_editor;
    // Each value the editor can return needs a command made from the matching list in
    // _makeEditingCommands, since the lookup result is used directly.
    command(EditorToolbarModel::choiceCommandName("tool_", editor.currentTool()))->setChecked(true);
    command(EditorToolbarModel::choiceCommandName("mode_", editor.selectedDrawMode()))->setChecked(true);
    command(EditorToolbarModel::choiceCommandName("style_", editor.selectedLineStyle()))->setChecked(true);
    command(EditorToolbarModel::choiceCommandName("tip_", editor.selectedLineTip()))->setChecked(true);
    command(EditorToolbarModel::choiceCommandName("shape_", editor.selectedShapeType()))->setChecked(true);
    if (const std::optional<LineStyle> segment = selectedSegmentStyle(editor)) {
        command(EditorToolbarModel::choiceCommandName("segmentStyle_", *segment))->setChecked(true);
    }
    // False when no play is open, so both tools are then visible.
    const bool formation = editor.currentPlay() && editor.currentPlay()->type == PlayType::formation;
    // Visibility is set in both directions, so the two tools hidden for a formation come back at
    // the first refresh with another type of play.
    command(u"tool_drawRoute"_s)->setVisible(!formation);
    command(u"tool_addDefense"_s)->setVisible(!formation);
}
