#pragma once

#include <app/models/play_tag.h>

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

// A read-only chip showing one tag: the tag's name in semi-bold 12 px text, in tagFgColor's colour,
// on a rounded fill (corner radius 12) of the tag's colour, inset 10 at the sides and 4 above and
// below; as wide as its text. A long press (the platform's press-and-hold interval) runs
// `onLongPress` when one is given.
class TagPill : public QWidget {
    Q_OBJECT

public:
    explicit TagPill(PlayTag tag, std::function<void()> onLongPress = {}, QWidget* parent = nullptr);

    const PlayTag& tag() const { return m_tag; }
    void setTag(PlayTag tag);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QFont pillFont();
    // The size of a pill showing `name` in pillFont().
    static QSize pillSize(const QString& name);
    // A pill's look in `rect`: the tag's fill and name; a border of `borderWidth` in `border` inside
    // its edge when the width is above 0 (the save dialog marks applied tags so).
    static void paintPill(QPainter& painter, const QRectF& rect, const PlayTag& tag, double borderWidth = 0.0,
                          const QColor& border = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PlayTag m_tag;
    std::function<void()> m_onLongPress;
    QTimer m_pressTimer;
    QPoint m_pressPosition;
};
