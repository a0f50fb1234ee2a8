#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdlib>

// What the benchmarks of whole screens share: letting a window settle, waiting for it, and the
// figures they report beside their own.
namespace bench_window {

// The machine's load average over the last minute, -1 when it cannot be read.
inline double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The middle value (the upper one of an even count), 0 for none.
inline double median(QList<double> values)
{
    if (values.isEmpty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Handles what is waiting, deleted widgets included, a few times over.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Handles events until `done` holds or `limitMs` have passed.
template <typename Predicate>
void spinUntil(Predicate done, qint64 limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace bench_window
