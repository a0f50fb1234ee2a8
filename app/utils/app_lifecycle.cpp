/*
 * Reduces Qt's application signals to three states and announces each change once.
 * followApplication() feeds setState(), which can also be called directly.
 */
#include "app_lifecycle.h"

#include <QGuiApplication>

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

void AppLifecycle::setState(State state)
{
    // Keeps a late state change during shutdown from undoing quitting.
    if (m_state == state || m_state == State::quitting) {
        return;
    }
    // Stored before the signal, so slots that read state() see the new value.
    m_state = state;
    emit stateChanged(state);
}

void AppLifecycle::followApplication()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Any Qt state other than active counts as inactive.
        setState(state == Qt::ApplicationActive ? State::active : State::inactive);
    });
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { setState(State::quitting); });
}
