#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The outcome of a team's one-time migration of legacy tag documents onto the system tags.
struct TagMigrationResult {
    // The ids of the legacy tag documents that were deleted.
    QStringList removed;
    // The number of cuts rewritten.
    qint64 rewritten = 0;
    // "not signed in" or "already migrated" when the migration did not run.
    std::optional<QString> skipped;

    bool changed() const { return !removed.isEmpty() || rewritten > 0; }

    friend bool operator==(const TagMigrationResult&, const TagMigrationResult&) = default;
};
