#pragma once

#include <app/models/play_tag.h>

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>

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
