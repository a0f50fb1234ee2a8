/*
 * Picks one line of status text through a chain of early returns, so the order of the tests is the
 * precedence: syncing hides being offline, and an age is worked out only when online.
 */
#include "last_synced_text.h"

using namespace Qt::StringLiterals;

std::optional<QString> lastSyncedText(const SyncState& state, const LocalDateTime& now)
{
    if (!state.cloudSyncEnabled) {
        return std::nullopt;
    }
    if (state.syncing) {
        return u"Syncing…"_s;
    }
    if (!state.online) {
        if (state.pendingEdits <= 0) {
            return u"Offline"_s;
        }
        return u"Offline — "_s + QString::number(state.pendingEdits) + u" "_s +
               (state.pendingEdits == 1 ? u"edit"_s : u"edits"_s) + u" pending"_s;
    }
    if (!state.lastSyncTime || state.lastSyncTime->isNull()) {
        return std::nullopt;
    }
    // A last sync later than `now` counts as zero seconds and reads "just now", never a negative
    // age.
    const qint64 seconds =
        std::max<qint64>(0, (now.toMicrosSinceEpoch() - state.lastSyncTime->toMicrosSinceEpoch()) / 1'000'000);
    QString age;
    if (seconds < 60) {
        age = u"just now"_s;
    } else if (seconds < 60 * 60) {
        age = QString::number(seconds / 60) + u"m ago"_s;
    } else if (seconds / 3600 <= 23) {
        // Division drops the remainder: 7199 s still reads "1h ago", and 86400 s is the first to
        // read "1d ago".
        age = QString::number(seconds / 3600) + u"h ago"_s;
    } else {
        age = QString::number(seconds / 86400) + u"d ago"_s;
    }
    return u"Synced "_s + age;
}
