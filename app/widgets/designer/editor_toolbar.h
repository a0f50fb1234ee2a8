#pragma once

#include <app/widgets/designer/editor_toolbar_base.h>

// The designer's horizontal toolbar along the bottom of the portrait layout, on the surface colour
// with a divider line along its top edge.
//
// One sideways-scrolling row of tools (Select, "Add Player", "Draw Route", "Add Text", "Defense",
// "Delete"; no route or defense tool in a formation), a 16-wide gap, Undo and Redo; under it, 8
// apart, the options panel (EditorToolbarModel): the colour row ("Color: " and 11 swatches), the
// route rows ("Mode: " Freehand/Straight, "Style: " Solid/Dashed/Squiggly, "Tip: " Arrow/Block/None),
// the shape row ("Shape: " Triangle/Circle/Square/X/Zone) or the zone size ("Zone W: " and "H: "
// steppers), and the text button "Edit Label" under the colour row while a player is selected.
// Highlights are tinted with the primary colour at 20 %.
class EditorToolbar : public EditorToolbarBase {
    Q_OBJECT
public:
    explicit EditorToolbar(PlayDesignerController& controller, TutorialKeys* tutorialKeys = nullptr, QWidget* parent = nullptr);

protected:
    QWidget* build() override;
    void paintEvent(QPaintEvent* event) override;

    QWidget* optionRow(OptionGroup group) override;
    QWidget* colorPicker() override;
    QWidget* zoneControls() override;
    QWidget* editLabelControl() override;
    int playerOptionsSpacing() const override;

private:
    // A centred sideways-scrolling row: the heading, then the controls.
    QWidget* scrollRow(const QString& name, const QString& heading, const QList<QWidget*>& controls, int spacing);
};
