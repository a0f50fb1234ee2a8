#pragma once

#include <QAbstractButton>

// One segment of the side picker: its label, filled with the theme's secondary container while
// selected, with a smaller text when compact.
class SideSegment : public QAbstractButton {
    Q_OBJECT
public:
    SideSegment(const QString& label, bool compact, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_compact = false;
};
