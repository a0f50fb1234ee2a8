#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QList>
#include <QWidget>

#include <bench/support/bench_window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

// What the benchmarks that time a click to pixels on screen share: the click as the window system
// delivers it, what the window shows, the wait for a frame that shows what the user waits for, and
// a picture of that frame kept to check by eye.
namespace bench_frames {

// Where the pictures of the frames that stopped a clock go: GRIDWRIGHT_BENCH_PICTURES, or a folder
// in the temporary folder.
inline QString picturesFolder()
{
    QString folder = qEnvironmentVariable("GRIDWRIGHT_BENCH_PICTURES");
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("gridwright-bench-pictures"));
    }
    QDir().mkpath(folder);
    return folder;
}

// A click as the window system delivers one: press and release at `at` (coordinates of `window`)
// to the widget under the point.
inline void click(QWidget* window, QPoint at)
{
    QWidget* widget = window;
    if (QWidget* child = window->childAt(at)) {
        at = child->mapFrom(window, at);
        widget = child;
    }
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// What the window shows now: its backing store as last flushed, not a fresh render.
inline QImage shown(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Keeps `image` with `box` marked in red under `name` in the pictures folder.
inline void keepPicture(QImage image, const QRect& box, const QString& name)
{
    QPainter marks(&image);
    marks.setPen(QPen(Qt::red, 2));
    marks.drawRect(box.adjusted(-2, -2, 2, 2));
    marks.end();
    image.save(QDir(picturesFolder()).filePath(name));
}

// Runs the event loop one turn at a time until `found` answers true for what is on screen; answers
// the milliseconds from `clock`'s start to that frame (nothing after `limitMs`) and the longest turn.
template <typename Found>
std::optional<double> untilShown(QWidget* window, const QElapsedTimer& clock, double& longestTurnMs, Found found,
                                 qint64 limitMs = 10000)
{
    while (clock.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longestTurnMs = std::max(longestTurnMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
        const QImage image = shown(window);
        const double atMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (found(image)) {
            return atMs;
        }
    }
    return std::nullopt;
}

// The figures of a click benchmark's iterations, the product's and the anchor's interleaved: the
// milliseconds from the click to the frame, and the longest event-loop turn meanwhile.
struct ClickRuns {
    QList<double> productMs;
    QList<double> anchorMs;
    QList<double> productTurnMs;
    QList<double> anchorTurnMs;

    // The medians, the product's multiple of the anchor and the load, beside the benchmark's time.
    void report(benchmark::State& state) const
    {
        const double product = bench_window::median(productMs);
        const double anchor = bench_window::median(anchorMs);
        state.counters["click_median_ms"] = product;
        state.counters["anchor_median_ms"] = anchor;
        state.counters["x_anchor"] = anchor > 0 ? product / anchor : 0;
        state.counters["longest_turn_ms"] = bench_window::median(productTurnMs);
        state.counters["anchor_longest_turn_ms"] = bench_window::median(anchorTurnMs);
        state.counters["load1"] = bench_window::loadAverage();
    }
};

} // namespace bench_frames
