#pragma once

#include <QColor>
#include <QWidget>

// A container surface with rounded corners (12 by default) for the widgets laid out in it.
// Elevated cards take the theme's card elevation (a soft shadow in the light theme, none in the
// dark); filled cards use the highest container colour; outlined cards draw a border. A
// clickable card takes focus, shows hover and press, and emits clicked on a click, Enter or Space.
class AppCard : public QWidget {
    Q_OBJECT
public:
    enum class Variant { elevated, filled, outlined };

    explicit AppCard(Variant variant = Variant::elevated, QWidget* parent = nullptr);

    void setVariant(Variant variant);
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    void setCornerRadius(int radius);
    // A fixed fill and outline; invalid colours keep the theme's. Outline width in pixels.
    void setCustomColors(const QColor& fill, const QColor& outline, qreal outlineWidth = 1.0);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Variant m_variant;
    bool m_clickable = false;
    bool m_pressed = false;
    int m_radius = -1;
    QColor m_fill;
    QColor m_outline;
    qreal m_outlineWidth = 1.0;
};
