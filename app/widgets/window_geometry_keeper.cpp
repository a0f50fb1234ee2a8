/*
 * Carries a window's frame between the window and the settings provider. An event filter drives
 * it: the first show made by the program restores the stored frame, and a later hide starts a
 * write of the current one. That write runs as a detached coroutine, and a counter shared with it
 * lets waitForWrites run events until the last write has ended.
 */
#include "window_geometry_keeper.h"

#include <app/controllers/detached_task.h>
#include <app/models/window_geometry_rules.h>
#include <app/providers/settings_provider.h>

#include <platform/log.h>

#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kUnreadableFrame = u"[Window] The stored window frame can't be read; the window opens at its default size"_s;

// Runs `write`, counted in `pending` until it ends, however it ends; its failure goes on to the caller.
QCoro::Task<void> countWhileRunning(QCoro::Task<void> write, std::shared_ptr<int> pending)
{
    ++*pending;
    // The guard counts down on an exception as well as on success. It refers to the coroutine's
    // own `pending` parameter, which outlives it and keeps the counter alive.
    const auto ended = qScopeGuard([&pending] { --*pending; });
    co_await std::move(write);
}

} // namespace

WindowGeometryKeeper::WindowGeometryKeeper(QWidget* window, SettingsProvider* settings, QObject* parent)
    : QObject(parent), m_window(window), m_settings(settings)
{
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool WindowGeometryKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous events come from the window system, as when the user minimises the window, and
    // must not touch the frame. The comparison also means restore() and store() run with m_window
    // set.
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show && !m_shown) {
            // Never reset, so a window hidden and shown again keeps its current frame instead of
            // going through restore() again.
            m_shown = true;
            restore();
        } else if (event->type() == QEvent::Hide && m_shown) {
            store();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowGeometryKeeper::restore()
{
    if (!m_settings || !m_settings->isLoaded() || m_settings->windowGeometry().isEmpty()) {
        return;
    }
    const QByteArray& stored = m_settings->windowGeometry();
    const std::optional<QRect> frame = WindowGeometryRules::frameOf(stored);
    if (!frame) {
        platform::logLine(kUnreadableFrame);
        return;
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->geometry());
    }
    if (!WindowGeometryRules::isOnAScreen(*frame, screens)) {
        platform::logLine(u"[Window] The stored window frame lies off every screen; the window opens at its default size"_s);
        return;
    }
    // Bytes that frameOf accepts may still be refused by restoreGeometry, so the frame is kept to
    // put back.
    const QRect fallback = m_window->geometry();
    if (!m_window->restoreGeometry(stored)) {
        m_window->setGeometry(fallback);
        platform::logLine(kUnreadableFrame);
    }
}

void WindowGeometryKeeper::store()
{
    if (m_settings) {
        // saveGeometry() is evaluated here, before the write starts, so later changes to the
        // window don't alter the stored bytes.
        detachTask(countWhileRunning(m_settings->setWindowGeometry(m_window->saveGeometry()), m_pending), this,
                   u"Couldn't keep the window's size and place: "_s);
    }
}

bool WindowGeometryKeeper::waitForWrites(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // With a timeout of 0 no events run and the current state is answered at once; with -1 the
    // deadline never expires.
    while (*m_pending > 0 && !deadline.hasExpired()) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return *m_pending == 0;
}
