/*
 * Holds the current mode and signals only when a different one is set.
 */
#include "app_mode_provider.h"

AppModeProvider::AppModeProvider(QObject* parent) : QObject(parent) {}

void AppModeProvider::setMode(AppMode mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    emit changed();
}
