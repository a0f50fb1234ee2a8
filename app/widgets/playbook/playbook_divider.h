#pragma once

#include <QWidget>

// A 1-pixel line across (or, vertical, down) its space in the theme's outline-variant colour, as the
// playbook's sidebar, drawer, sheets and tag strip separate their parts.
class PlaybookDivider : public QWidget {
    Q_OBJECT
public:
    explicit PlaybookDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
