#pragma once

#include <app/widgets/kit_button.h>

// A small choice of the floating editors (a line style, an end mark, a shade side): its text in a
// rounded pill. The selected pill is filled with the theme's primary colour, its text bold in the
// colour on primary; the others are plain, their text in the surface's text colour on a faint
// outline. The text's pixel size is given (11 for the route editor, 12 for the shade editor).
class MiniPill : public KitButton {
    Q_OBJECT
public:
    MiniPill(const QString& text, int pixelSize, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pillFont() const;

    int m_pixelSize;
    bool m_selected = false;
};
