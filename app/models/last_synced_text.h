#pragma once

#include <app/models/local_date_time.h>

#include <QString>

#include <optional>

// What the last-synced line under the playbook title reads.
struct SyncState {
    bool cloudSyncEnabled = false;
    bool online = true;
    bool syncing = false;
    std::optional<LocalDateTime> lastSyncTime;
    int pendingEdits = 0;
};

// Nothing while cloud sync is off; "Syncing…" while syncing; online "Synced " and the age ("just
// now" under 60 s, whole minutes "m ago" under 60 min, whole hours "h ago" up to 23 h, else whole
// days "d ago"), nothing without a last sync; offline "Offline", or "Offline — 2 edits pending".
std::optional<QString> lastSyncedText(const SyncState& state, const LocalDateTime& now);
