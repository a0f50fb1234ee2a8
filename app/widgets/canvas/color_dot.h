#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>

// A colour choice of the floating editors: an 18-pixel disc in its colour with a thin white ring
// (0x8AFFFFFF, 1.5 px), or a yellow one (0xFFFFEB3B, 2.5 px) while it is the current colour. A
// colour too close to the card's surface (white on a light card) is edged with a hairline in the
// theme's outline colour. A click emits clicked(); the tooltip names the colour.
class ColorDot : public KitButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 18;
    static constexpr QRgb kRing = 0x8AFFFFFF;
    static constexpr double kRingWidth = 1.5;
    static constexpr QRgb kCurrentRing = 0xFFFFEB3B;
    static constexpr double kCurrentRingWidth = 2.5;

    explicit ColorDot(QRgb color, QWidget* parent = nullptr);

    QRgb color() const { return m_color; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_color;
    bool m_current = false;
};
