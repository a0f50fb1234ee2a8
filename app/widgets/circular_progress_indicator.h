#pragma once

#include <app/widgets/progress_indicator.h>

// A spinning arc (indeterminate) or a ring filled to a value, 40 pixels with a 4-pixel stroke by
// default.
class CircularProgressIndicator : public ProgressIndicator {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(int diameter = 40, qreal strokeWidth = 4.0, QWidget* parent = nullptr);

    // A page holding a spinner of the default size in its middle, for a screen still loading.
    static QWidget* centredPage(QWidget* parent);

    void setDiameter(int diameter);
    void setStrokeWidth(qreal width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    qreal m_strokeWidth;
};
