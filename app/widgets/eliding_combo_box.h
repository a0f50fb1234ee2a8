#pragma once

#include <QComboBox>

// A combo box in the window's theme (an outlined box with a drop-down arrow) that fills the width
// it is given and shows its current entry on one line, cut with an ellipsis when it is longer; the
// open list cuts its entries the same way at the box's width.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

    // The current entry's text as it is painted.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect labelRect() const;
};
