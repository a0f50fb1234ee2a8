#pragma once

#include <QScrollArea>

// One row of controls that scrolls sideways when it is wider than the room it gets: no scroll
// bars (the row stays as tall as its content), the mouse wheel scrolls it, and a control reached
// with Tab is scrolled into view. Narrower content is centred (or aligned as asked).
class HorizontalScrollRow : public QScrollArea {
    Q_OBJECT
public:
    // The row takes ownership of the content.
    explicit HorizontalScrollRow(QWidget* content, Qt::Alignment alignment = Qt::AlignHCenter, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitContent();
};
