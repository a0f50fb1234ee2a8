#pragma once

#include <app/theme/app_color_roles.h>
#include <app/widgets/kit_button.h>

#include <QColor>

// A colour choice: a disc in its colour inside a ring. The floating editors' dots are 18 pixels with a
// thin ring in the theme's colorDotRing (1.5 px), or one in its colorDotCurrentRing (2.5 px) while
// the colour is the current one; other pickers give their own Look. A colour too close to the surface it stands on
// (white on a light card) is edged with a hairline in the theme's outline colour. A click emits
// clicked(); the tooltip names the colour.
class ColorDot : public KitButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 18;
    static constexpr double kRingWidth = 1.5;
    static constexpr double kCurrentRingWidth = 2.5;

    // The colour of a ring: a role of the theme, read when the dot paints.
    using Ring = QColor AppColorRoles::*;

    // Size and rings; a ring of width 0 is not drawn.
    struct Look {
        int diameter = kDiameter;
        Ring ring = &AppColorRoles::colorDotRing;
        double ringWidth = kRingWidth;
        Ring currentRing = &AppColorRoles::colorDotCurrentRing;
        double currentRingWidth = kCurrentRingWidth;
    };

    explicit ColorDot(QRgb color, QWidget* parent = nullptr);
    ColorDot(QRgb color, const Look& look, QWidget* parent = nullptr);

    QRgb color() const { return m_color; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    const Look& look() const { return m_look; }

    QSize sizeHint() const override { return {m_look.diameter, m_look.diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_color;
    Look m_look;
    bool m_current = false;
};
