/*
 * Turns the store's sync state and the current time into one line of text, or hides the label.
 * Everything goes through refresh: construction, libraryChanged, a replaced timer and the timer's
 * own tick all call it, and it ends by starting the timer again or stopping it.
 */
#include "last_synced_indicator.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/utils/qt_timer_source.h>

#include <platform/clock.h>

using namespace Qt::StringLiterals;

LastSyncedIndicator::LastSyncedIndicator(PlayProvider* store, platform::Clock& clock, QWidget* parent)
    : QLabel(parent), m_store(store), m_clock(clock), m_timer(std::make_unique<QtTimerSource>())
{
    setObjectName(u"lastSyncedIndicator"_s);
    QFont font = AppTheme::light().text.labelSmall;
    setFont(font);
    setForegroundRole(QPalette::PlaceholderText);
    if (m_store) {
        connect(m_store, &PlayProvider::libraryChanged, this, [this] { refresh(); });
    }
    refresh();
}

// The header only forward-declares TimerSource, and unique_ptr needs the complete type to delete
// it.
LastSyncedIndicator::~LastSyncedIndicator() = default;

void LastSyncedIndicator::setTimerSource(std::unique_ptr<TimerSource> timer)
{
    // The previous timer is destroyed here, so refresh has to start the new one. A null timer is
    // accepted and just ends the periodic redraw.
    m_timer = std::move(timer);
    refresh();
}

void LastSyncedIndicator::refresh()
{
    std::optional<QString> text;
    // m_store turns null if the store is destroyed; the next refresh then clears and hides the
    // label.
    if (m_store) {
        const SyncState state{.cloudSyncEnabled = m_store->cloudSyncEnabled(),
                              .online = m_store->isOnline(),
                              .syncing = m_store->isSyncing(),
                              .lastSyncTime = m_store->lastSyncTime(),
                              .pendingEdits = m_store->pendingChanges()};
        text = lastSyncedText(state, LocalDateTime::now(m_clock));
    }
    setText(text.value_or(QString()));
    setVisible(text.has_value());
    scheduleRedraw();
}

void LastSyncedIndicator::scheduleRedraw()
{
    if (!m_timer) {
        return;
    }
    if (text().isEmpty()) {
        m_timer->stop();
        return;
    }
    m_timer->start(kRedrawIntervalMs, [this] { refresh(); });
}
