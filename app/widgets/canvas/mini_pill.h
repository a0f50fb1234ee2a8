#pragma once

#include <app/widgets/kit_button.h>

// A small choice (a line style, an end mark, a shade side, a toolbar option): its text in a rounded
// pill. Unselected pills are plain, their text in the surface's text colour on a faint outline. The
// selected pill, by its SelectedLook: `filled` (the floating editors) with the theme's primary colour,
// its text bold in the colour on primary; `tinted` with the primary colour at 20 % opacity, its text
// and outline in primary; `container` with the primary container colour, its text bold and its
// outline in primary (text of tinted pills: kit_paint::highlightContent, lighter in the dark theme). The text's pixel size is given (11 for the route editor, 12 for the shade
// editor).
class MiniPill : public KitButton {
    Q_OBJECT
public:
    enum class SelectedLook { filled, tinted, container };

    MiniPill(const QString& text, int pixelSize, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setSelectedLook(SelectedLook look);
    SelectedLook selectedLook() const { return m_look; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pillFont() const;

    int m_pixelSize;
    bool m_selected = false;
    SelectedLook m_look = SelectedLook::filled;
};
