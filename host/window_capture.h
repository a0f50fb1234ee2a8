#pragma once

#include <host/frame_pacer.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <functional>

class QTimer;
class QWidget;

namespace host {

// Captures what the user sees of one window as frames of a fixed size: the window's widgets
// rendered with everything inside them, the dialogs, menus and sheets that belong to the window
// drawn where they stand, and the pointer when it is over the window.
//
// Restricted to a part of the window (recordOnly), it captures that widget alone: the widget and
// its children, without what other widgets lay over it, without dialogs, menus and sheets, and the
// pointer while it is over the part. The application's take recorder records its stage this way
// (the film, the drawing over it and the pointer), not the recorder's own controls.
//
// Runs on the main thread (widgets render there) and is paced by FramePacer: a frame is taken only
// when something in the window painted or the pointer moved since the last one, and at least every
// heartbeat. A frame whose size differs from the capture size (the window was resized) is scaled
// to fit, centred on black. Frames go to the sink with the monotonic time they were taken; when the
// window is destroyed the capture ends and says so once.
class WindowCapture : public QObject {
    Q_OBJECT
public:
    // Receives a frame; answers false when it had to drop it.
    using FrameSink = std::function<bool(const QImage& frame, int64_t takenNs)>;

    WindowCapture(QWidget* window, QSize captureSize, FramePacer::Timing timing,
                  std::function<int64_t()> monotonicNs, FrameSink sink, QObject* parent = nullptr);
    ~WindowCapture() override;

    // The pixel size of the capture for a window of this size in device-independent pixels at this
    // scale: each side truncated, lowered to an even number, and at least 2.
    static QSize captureSize(QSizeF windowSize, qreal scale);

    // The widget named `objectName` inside `window` that the capture may be restricted to: the
    // visible one when several have the name; null when there is none.
    static QWidget* findPart(QWidget* window, const QString& objectName);
    // Captures only `part`, a widget inside the window (before start). The capture ends when the
    // part goes away, as when the window does.
    void recordOnly(QWidget* part);

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Takes a frame in the next free slot even when nothing changed.
    void requestFrame() { m_changed = true; }

    // Renders one frame now, as the capture would.
    QImage renderFrame();

signals:
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void scheduleNext();
    bool belongsToWindow(const QObject* object) const;
    bool belongsToPart(const QObject* object) const;
    // The picture of the window, or of the part, at the widgets' own pixel size.
    QImage renderPicture();
    void captureEnds();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_part;
    bool m_restricted = false;
    QSize m_captureSize;
    FramePacer::Timing m_timing;
    std::function<int64_t()> m_monotonicNs;
    FrameSink m_sink;
    QTimer* m_timer;
    std::optional<FramePacer> m_pacer;
    bool m_running = false;
    bool m_changed = true;
    bool m_rendering = false;
};

} // namespace host
