#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class FrameClock;

// One horizontal slide of a page over the page beneath it: in from the right edge when the page
// is pushed, out to the right edge when it is popped. The position runs from 0 (the page just
// beyond the right edge) to 1 (in place) at a steady pace, kDurationMs for the whole way, and the
// page's offset is the position eased (OutCubic), so a slide that turns back part-way (the page
// popped while it comes in) goes on from where the page stands.
//
// The slide only moves the page (the navigator keeps the page beneath shown meanwhile); the
// navigator's stack has changed already when it starts. A page going out takes no input and is
// deleted when it is gone. finish() ends the slide at once
// in its final state (the navigator does this before any other change of its stack).
class PageSlide : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 250;

    enum class Direction { in, out };

    PageSlide(QWidget* page, Direction direction, FrameClock& clock, QObject* parent = nullptr);
    ~PageSlide() override;

    // Where the page stands at a position (0 beyond the right edge .. 1 in place) in the area.
    static QRect pageGeometry(const QRect& area, double position);

    QWidget* page() const { return m_page; }
    Direction direction() const { return m_direction; }
    double position() const { return m_position; }
    bool isRunning() const { return m_running; }

    // Turns an incoming page back out from where it stands.
    void reverse();
    // Ends at once in the final state of the current direction.
    void finish();

signals:
    // The slide has ended (run out or finished); a page that went out is deleted.
    void ended();

private:
    void start();
    void onFrame();
    void place();
    void end();

    QPointer<QWidget> m_page;
    Direction m_direction;
    FrameClock& m_clock;
    double m_position = 0.0;
    double m_startPosition = 0.0;
    qint64 m_startMs = 0;
    bool m_running = false;
};
