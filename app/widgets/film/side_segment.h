#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// One segment of the side picker: its label, filled with the theme's secondary container while
// selected (the fill fades in and out over 200 ms), with a smaller text when compact.
class SideSegment : public QAbstractButton {
    Q_OBJECT
public:
    SideSegment(const QString& label, bool compact, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // How much of the selected fill shows: 0 unselected, 1 selected, between while it changes.
    qreal fillAmount() const { return m_fill; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_selected = false;
    bool m_compact = false;
    qreal m_fill = 0.0;
    QVariantAnimation* m_fillAnimation = nullptr;
};
