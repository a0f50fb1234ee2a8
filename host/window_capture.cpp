/*
 * Turns a live window, or one part of it, into a stream of images of one fixed size. An
 * application-wide event filter notes in m_changed that something visible may have changed; a
 * single-shot timer runs tick(), which asks the pacer whether a frame is due, renders it, passes
 * it to the sink with its time and arms the timer again. Rendering draws the widgets themselves,
 * with a pointer painted on top, and then fits the picture to the capture size. The capture ends
 * by itself when the window or the recorded part is destroyed.
 */
#include "window_capture.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr int64_t kNanosecondsPerMs = 1'000'000;

// Rounds down to an even number, with 2 as the least: 801.7 becomes 800, while 3, 1 and negative
// lengths become 2. TakeWriter::addVideo() needs even sizes.
int evenAtLeastTwo(qreal length)
{
    const int whole = static_cast<int>(std::trunc(std::max<qreal>(length, 0)));
    const int even = whole - whole % 2;
    return even < 3 ? 2 : even;
}

// The arrow pointer, its tip at (0, 0), in device-independent pixels.
void drawPointer(QPainter& painter, QPointF tip)
{
    static const QPolygonF arrow({{0, 0}, {0, 17}, {4.5, 13}, {7.5, 19.5}, {10, 18.5}, {7, 12}, {12, 12}});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(tip);
    painter.setPen(QPen(Qt::white, 1.2));
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
    painter.restore();
}

// Events that can alter the picture, including the pointer's moves, since the pointer is drawn
// into the frame.
bool isChangeEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowCapture::WindowCapture(QWidget* window, QSize captureSize, FramePacer::Timing timing,
                             std::function<int64_t()> monotonicNs, FrameSink sink, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_captureSize(captureSize),
      m_timing(timing),
      m_monotonicNs(std::move(monotonicNs)),
      m_sink(std::move(sink)),
      m_timer(new QTimer(this))
{
    // Each tick arms the next one after its frame is done, so slow rendering can't pile up ticks.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &WindowCapture::tick);
    if (window != nullptr) {
        connect(window, &QObject::destroyed, this, &WindowCapture::captureEnds);
    }
}

// ended() is emitted just for a capture that was still running; a plain stop() stays silent.
void WindowCapture::captureEnds()
{
    if (m_running) {
        stop();
        emit ended();
    }
}

QWidget* WindowCapture::findPart(QWidget* window, const QString& objectName)
{
    if (window == nullptr || objectName.isEmpty()) {
        return nullptr;
    }
    // Several widgets may carry the same name, for example on hidden pages, so a visible one is
    // preferred and the first is the fallback.
    const QList<QWidget*> named = window->findChildren<QWidget*>(objectName);
    for (QWidget* widget : named) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return named.isEmpty() ? nullptr : named.first();
}

void WindowCapture::recordOnly(QWidget* part)
{
    m_part = part;
    // m_part becomes null when the widget is destroyed. This flag still remembers that a part was
    // asked for, so renderFrame() doesn't turn to the whole window.
    m_restricted = part != nullptr;
    if (part != nullptr) {
        connect(part, &QObject::destroyed, this, &WindowCapture::captureEnds);
    }
}

WindowCapture::~WindowCapture()
{
    stop();
}

QSize WindowCapture::captureSize(QSizeF windowSize, qreal scale)
{
    // A window of 641 by 480 at scale 1.5 is 961.5 by 720 pixels and gives 960 by 720.
    return {evenAtLeastTwo(windowSize.width() * scale), evenAtLeastTwo(windowSize.height() * scale)};
}

void WindowCapture::start()
{
    if (m_running || !m_window) {
        return;
    }
    m_running = true;
    // The first tick has to count as a change, as no event has been seen yet.
    m_changed = true;
    m_pacer.emplace(m_timing, m_monotonicNs());
    // Installed on the application because the events of child widgets and dialogs don't pass
    // through the window's own filter.
    qApp->installEventFilter(this);
    m_timer->start(0);
}

void WindowCapture::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_timer->stop();
    qApp->removeEventFilter(this);
}

bool WindowCapture::belongsToWindow(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || !m_window) {
        return false;
    }
    const QWidget* top = widget->window();
    // Dialogs and popups are windows of their own whose parent lives in the captured window.
    while (top != nullptr && top != m_window && top->parentWidget() != nullptr) {
        top = top->parentWidget()->window();
    }
    return top == m_window;
}

bool WindowCapture::belongsToPart(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    // isAncestorOf() stops at window borders, so a dialog opened from inside the part doesn't
    // count as the part.
    return widget != nullptr && m_part && (widget == m_part || m_part->isAncestorOf(widget));
}

bool WindowCapture::eventFilter(QObject* watched, QEvent* event)
{
    // This runs for every event of the application, so it does nothing more once a change is
    // noted. Events during rendering are ignored, or the paints that render() causes would mark
    // each frame as a new change.
    if (!m_rendering && !m_changed && isChangeEvent(event->type())) {
        // A part changes when it paints; the pointer drawn over it moves with any move in the window.
        const QEvent::Type type = event->type();
        const bool pointer = type == QEvent::MouseMove || type == QEvent::HoverMove;
        if (m_part ? belongsToPart(watched) || (pointer && belongsToWindow(watched)) : belongsToWindow(watched)) {
            m_changed = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowCapture::tick()
{
    if (!m_running || !m_window) {
        return;
    }
    const int64_t now = m_monotonicNs();
    if (m_pacer->due(now, m_changed)) {
        m_pacer->taken(now);
        // Cleared before rendering and the sink, so a change that comes while the sink runs is
        // kept for the next frame.
        m_changed = false;
        m_sink(renderFrame(), now);
    }
    // The sink may have stopped the capture, which is why scheduleNext() tests m_running again.
    scheduleNext();
}

void WindowCapture::scheduleNext()
{
    if (!m_running) {
        return;
    }
    const int64_t now = m_monotonicNs();
    const int64_t wait = std::max<int64_t>(m_pacer->nextSlotNs(now) - now, 0);
    // Rounded up to whole milliseconds: 33,333,333 ns gives 34. With 33 the timer could fire just
    // before the slot and find no frame due.
    m_timer->start(static_cast<int>((wait + kNanosecondsPerMs - 1) / kNanosecondsPerMs));
}

QImage WindowCapture::renderPicture()
{
    QWidget* source = m_part ? m_part.data() : m_window.data();
    const qreal scale = source->devicePixelRatioF();
    // The image is sized in device pixels and given the same ratio, so the painter below works in
    // the widget's own coordinates: 800 by 600 at scale 2 gives 1600 by 1200 pixels.
    QImage picture(source->size() * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    const QPoint origin = source->mapToGlobal(QPoint(0, 0));
    if (m_part) {
        // The part alone: widgets laid over it, dialogs, menus and sheets are the recorder's, not
        // the take's.
        m_part->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    } else {
        m_window->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Open dialogs and menus are separate windows that the window's render() leaves out.
            // Each is drawn at its offset on the screen: one at (150, 120) over a window at (100,
            // 100) lands at (50, 20).
            if (top != m_window && top->isVisible() && belongsToWindow(top)) {
                top->render(&painter, top->mapToGlobal(QPoint(0, 0)) - origin, QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
        }
    }
    const QPoint pointer = QCursor::pos() - origin;
    // A pointer outside the recorded widget is left out.
    if (QRect(QPoint(0, 0), source->size()).contains(pointer)) {
        drawPointer(painter, pointer);
    }
    return picture;
}

QImage WindowCapture::renderFrame()
{
    QImage frame(m_captureSize, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // A part that is gone leaves black: the rest of the window is never what was asked for.
    if (!m_window || (m_restricted && !m_part)) {
        return frame;
    }
    // Tells eventFilter() to ignore the paint events that the rendering itself sets off.
    m_rendering = true;
    QImage picture = renderPicture();
    m_rendering = false;
    if (picture.size() == m_captureSize) {
        return picture;
    }
    // Rounding of a fractional scale leaves a pixel or two beyond the capture size: cropped.
    const QSize excess = picture.size() - m_captureSize;
    // A negative excess means that the picture is smaller than the capture size; it is fitted
    // below, as is one more than 2 pixels larger.
    if (excess.width() >= 0 && excess.height() >= 0 && excess.width() <= 2 && excess.height() <= 2) {
        QImage cropped = picture.copy(QRect(QPoint(0, 0), m_captureSize));
        cropped.setDevicePixelRatio(1);
        return cropped;
    }
    // The window (or the part) changed size during the session: its picture is fitted into the
    // capture size.
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shape is kept and the rest stays black: a picture of 1000 by 1000 in a capture of 1280
    // by 720 becomes 720 by 720, placed at (280, 0).
    const QSize fitted = picture.size().scaled(m_captureSize, Qt::KeepAspectRatio);
    picture.setDevicePixelRatio(1);
    painter.drawImage(QRect(QPoint((m_captureSize.width() - fitted.width()) / 2,
                                   (m_captureSize.height() - fitted.height()) / 2),
                            fitted),
                      picture);
    return frame;
}

} // namespace host
