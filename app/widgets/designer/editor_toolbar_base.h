#pragma once

#include <app/widgets/designer/editor_toolbar_model.h>
#include <app/widgets/designer/player_label_dialog.h>
#include <app/widgets/designer/toolbar_tile.h>
#include <app/widgets/designer/tutorial_keys.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/canvas/mini_pill.h>

#include <QPointer>

#include <functional>

class AppIconButton;
class ColorDot;
class PlayProvider;
class QLabel;

// What the designer's two toolbars share. A toolbar holds no state of its own: on every
// notification of PlayProvider (listened to in one place, onPlayChanged) it builds its whole
// content anew from EditorToolbarModel (unless the model came out as before), and every control
// calls one editing operation of the provider. The content swap keeps the keyboard focus on the control of the same name (see
// RebuildingView), so a control pressed with Enter keeps the focus.
//
// Controls are named for that (and for tests): "tool_<tool>", "undo", "redo", "mode_<mode>",
// "style_<style>", "tip_<tip>", "shape_<shape>", "segmentStyle_<style>", "segmentClear",
// "swatch_<index>", "zoneWidthMinus", "zoneWidthPlus", "zoneHeightMinus", "zoneHeightPlus",
// "zoneWidth", "zoneHeight" and "editLabel".
class EditorToolbarBase : public RebuildingView {
    Q_OBJECT
public:
    using Variant = EditorToolbarModel::Variant;

    PlayProvider& provider() const { return m_provider; }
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
    static QString styleCaption(LineStyle style);
    static QString tipCaption(LineTip tip);
    static QString shapeCaption(ShapeType shape);

protected:
    EditorToolbarBase(PlayProvider& provider, TutorialKeys* tutorialKeys, Variant variant, QWidget* parent);

    // Builds the content for the model.
    virtual QWidget* build() = 0;
    void rebuild();
    // Rebuilds when the model differs from the last build's.
    void refreshFromProvider();
    // A new theme rebuilds the content in its colours.
    void changeEvent(QEvent* event) override;

    // ---- Pieces both toolbars build ----

    ToolbarTile* toolTile(const EditorToolbarModel::Tool& tool, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics);
    // Undo (`undo` true) or Redo, enabled while its stack is not empty.
    ToolbarTile* historyTile(bool undo, ToolbarTile::Tint tint, ToolbarTile::Metrics metrics);
    MiniPill* optionButton(const QString& name, const QString& caption, bool highlighted, MiniPill::SelectedLook look,
                           int captionPx, const std::function<void()>& action);
    // The palette's swatches, the current colour's ringed in yellow.
    QList<ColorDot*> swatches();
    AppIconButton* zoneStepButton(EditorToolbarModel::Dimension dimension, int direction, int size);
    QLabel* heading(const QString& text, int pixelSize, bool bold = false);
    QLabel* zoneValue(const QString& name, int value, int minimumWidth);
    // Attaches the tutorial key (when a tutorial runs) and answers the control.
    QWidget* keyed(QWidget* control, TutorialKeys::Anchor anchor) const;

    // The "Player Label" dialog; afterwards the Edit Label control gets the focus back when it is
    // still shown.
    QCoro::Task<void> _showLabelDialog(PlayerLabelDialog::InitialFocus focus);

private:
    void onPlayChanged();

    PlayProvider& m_provider;
    QPointer<TutorialKeys> m_tutorialKeys;
    Variant m_variant;
    EditorToolbarModel m_model;
};
