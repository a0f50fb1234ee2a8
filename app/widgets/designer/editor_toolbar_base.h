#pragma once

#include <app/controllers/designer/editor_toolbar_model.h>
#include <app/widgets/designer/player_label_dialog.h>
#include <app/widgets/designer/toolbar_tile.h>
#include <app/widgets/designer/tutorial_keys.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/canvas/mini_pill.h>

#include <QPointer>

class AppIconButton;
class ColorDot;
class PlayDesignerController;
class QAbstractButton;
class QAction;
class QLabel;

// What the designer's two toolbars share. A toolbar holds no state of its own: whenever the
// controller reports an editing change (listened to in one place, onEditingChanged) it builds its
// whole content anew from EditorToolbarModel (unless the model came out as before). Its controls
// bind to the controller's commands (the tools, undo and redo, the options, the zone steppers), so
// every layout's toolbar runs the same commands; the options panel is laid out here, from the
// model, and each toolbar draws its rows or columns (optionRow, colorPicker, zoneControls,
// editLabelControl, segmentPanel). The content swap keeps the keyboard focus on the control of the
// same name (see RebuildingView), so a control pressed with Enter keeps the focus.
//
// Controls are named for that (and for tests) after their commands: "tool_<tool>", "undo", "redo",
// "mode_<mode>", "style_<style>", "tip_<tip>", "shape_<shape>", "segmentStyle_<style>",
// "segmentClear", "zoneWidthMinus", "zoneWidthPlus", "zoneHeightMinus", "zoneHeightPlus"; besides
// "swatch_<index>", "zoneWidth", "zoneHeight" and "editLabel".
class EditorToolbarBase : public RebuildingView {
    Q_OBJECT
public:
    using Variant = EditorToolbarModel::Variant;

    PlayDesignerController& controller() const { return m_controller; }
    // The tutorial's keys, or null while no tutorial runs. Setting them rebuilds the toolbar.
    TutorialKeys* tutorialKeys() const { return m_tutorialKeys; }
    void setTutorialKeys(TutorialKeys* keys);

    // The model of the last build.
    const EditorToolbarModel& model() const { return m_model; }
    // The control of that name in the current content; null when it is not shown.
    template <typename T = QWidget>
    T* control(const QString& name) const
    {
        return content() != nullptr ? content()->findChild<T*>(name) : nullptr;
    }

    static QString toolName(EditorTool tool);

protected:
    // The option rows of the panels.
    enum class OptionGroup { drawMode, lineStyle, lineTip, shape };
    struct Option {
        QString name;
        QString caption;
    };

    EditorToolbarBase(PlayDesignerController& controller, TutorialKeys* tutorialKeys, Variant variant, QWidget* parent);

    // Builds the content for the model.
    virtual QWidget* build() = 0;
    void rebuild();
    // Rebuilds when the model differs from the last build's.
    void refreshFromEditor();
    // A new theme rebuilds the content in its colours.
    void changeEvent(QEvent* event) override;

    // ---- The options panel ----

    // The panel the model asks for, made of the toolbar's rows; it carries the tutorial's options key.
    QWidget* optionsPanel();
    // The heading and option buttons of one group.
    virtual QWidget* optionRow(OptionGroup group) = 0;
    virtual QWidget* colorPicker() = 0;
    // The selected zone's steppers (the colour picker follows them).
    virtual QWidget* zoneControls() = 0;
    // The control that opens the "Player Label" dialog (made with editLabel()).
    virtual QWidget* editLabelControl() = 0;
    // The selected segment's own panel; null shows the route options instead.
    virtual QWidget* segmentPanel() { return nullptr; }
    // The gap between the colour picker and Edit Label.
    virtual int playerOptionsSpacing() const = 0;

    // ---- Pieces both toolbars build, bound to the controller's commands ----

    QAction* command(const QString& name) const;
    QList<Option> options(OptionGroup group) const;
    ToolbarTile* toolTile(const EditorToolbarModel::Tool& tool, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics);
    // Undo (`undo` true) or Redo, enabled while its stack is not empty.
    ToolbarTile* historyTile(bool undo, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics);
    MiniPill* optionButton(const Option& option, MiniPill::SelectedLook look, int captionPx);
    // The palette's swatches, the current colour's ringed in yellow.
    QList<ColorDot*> swatches();
    AppIconButton* zoneStepButton(const QString& name, int size);
    QLabel* heading(const QString& text, int pixelSize, bool bold = false);
    QLabel* zoneValue(const QString& name, int value, int minimumWidth);
    // A column of the parts, `spacing` apart.
    static QWidget* column(const QList<QWidget*>& parts, int spacing);
    // Attaches the tutorial key (when a tutorial runs) and answers the control.
    QWidget* keyed(QWidget* control, TutorialKeys::Anchor anchor) const;
    // Makes `control` the Edit Label control: it opens the "Player Label" dialog with that initial
    // focus, and carries the tutorial's key.
    QWidget* editLabel(QAbstractButton* control, PlayerLabelDialog::InitialFocus focus);

private:
    void onEditingChanged();
    EditorToolbarModel modelNow() const;
    QWidget* buildOptionsPanel();
    // The "Player Label" dialog; afterwards the Edit Label control gets the focus back when it is
    // still shown.
    QCoro::Task<void> _showLabelDialog(PlayerLabelDialog::InitialFocus focus);

    PlayDesignerController& m_controller;
    QPointer<TutorialKeys> m_tutorialKeys;
    Variant m_variant;
    EditorToolbarModel m_model;
};
