#pragma once

#include <app/widgets/designer/editor_toolbar_base.h>

class QLabel;
class QVBoxLayout;

// The designer's vertical toolbar at the right edge of the wide layout (a column 100 wide) and of
// the landscape layout (a panel 160 wide, `isLandscape`).
//
// Wide: one vertically scrolling column: the tool tiles (Select, "Player", "Route", "Text",
// "Defense", "Delete"; no route or defense tool in a formation), a divider, Undo and Redo, a
// divider, the options panel. Landscape: the options panel (vertically scrolling, all the width
// left), a 1-wide divider line, and a 76-wide column of the tools, a divider, Undo and Redo.
//
// The options panel (EditorToolbarModel): "Color" over 9 swatches wrapped in rows; "Mode"
// Free/Straight, "Style" Solid/Dashed/Squiggly and "Tip" Arrow/Block/None for routes; "Segment <n>"
// with "Style" and "Clear" while a segment is selected; "Shape" for defense shapes; "Zone
// Dimensions" with "Width" and "Height" steppers for a zone; the tile "Edit Label" while a player
// is selected. Every tile and option button is 70 wide; highlights use the primary container
// colour.
class EditorToolbarVertical : public EditorToolbarBase {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 70;
    static constexpr int kToolColumnWidth = 76;

    EditorToolbarVertical(PlayDesignerController& controller, bool isLandscape, TutorialKeys* tutorialKeys = nullptr,
                          QWidget* parent = nullptr);

    bool isLandscape() const { return m_isLandscape; }

protected:
    QWidget* build() override;
    void paintEvent(QPaintEvent* event) override;

    QWidget* optionRow(OptionGroup group) override;
    QWidget* colorPicker() override;
    QWidget* zoneControls() override;
    QWidget* editLabelControl() override;
    QWidget* segmentPanel() override;
    int playerOptionsSpacing() const override;

private:
    QWidget* _buildLandscapeLayout();
    QWidget* _buildOptionButton(const Option& option);

    // The tools, a divider, Undo and Redo, added to `column`.
    void addToolTiles(QVBoxLayout* column);
    // A caption over its option buttons.
    QWidget* optionGroup(const QString& caption, const QList<QWidget*>& buttons);
    QWidget* divider() const;
    QLabel* columnHeading(const QString& text, bool bold = true);
    // A vertically scrolling area around `inner`, with no frame and no tab stop of its own.
    static QWidget* scrollColumn(const QString& name, QWidget* inner);

    bool m_isLandscape;
};
