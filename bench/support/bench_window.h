#pragma once

#include <app/navigation/navigator.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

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

// Handles what is waiting, deleted widgets included, a few times over: outside a running event
// loop processEvents() leaves deferred deletes alone, and the screens of earlier iterations would
// pile up and slow every later one.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Handles events, `sliceMs` at a time, until `done` holds or `limitMs` have passed; answers whether
// `done` held.
template <typename Predicate>
bool spinUntil(Predicate done, qint64 limitMs, int sliceMs = 5)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() >= limitMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

// A shown window of `size` in `brightness`, filled by a navigator (set in `navigator`), with the
// providers of `registry` when one is given, its first events handled.
inline std::unique_ptr<QWidget> showNavigatorWindow(QSize size, Brightness brightness, Navigator*& navigator,
                                                    ProviderRegistry* registry = nullptr)
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    AppTheme::applyTo(window.get(), brightness);
    navigator = new Navigator(window.get());
    navigator->setGeometry(window->rect());
    if (registry != nullptr) {
        registry->attachTo(window.get());
    }
    window->show();
    drainEvents();
    return window;
}

} // namespace bench_window
