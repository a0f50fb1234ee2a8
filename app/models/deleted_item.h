#pragma once

#include <app/models/defense_template.h>
#include <app/models/enum_traits.h>
#include <app/models/json_read_result.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_group.h>

#include <platform/clock.h>

#include <QJsonObject>
#include <QString>

#include <optional>

class JsonWriter;

// What a trash entry holds. Stored by index. Entries of type `formation` are of an older kind that
// nothing creates any more; they carry no payload.
enum class DeletedItemType { play, folder, formation, defenseTemplate, defense };

template <>
struct EnumTraits<DeletedItemType> {
    static constexpr std::array names{"play", "folder", "formation", "defenseTemplate", "defense"};
};

// A trash entry: the deleted object as it was when deleted. `id` is the entry's own identifier.
// Types play and defense carry `play`, folder carries `folder`, defenseTemplate carries
// `defenseTemplate`.
struct DeletedItem {
    // Entries expire this many whole days after their deletion.
    static constexpr int kRetentionDays = 30;

    QString id;
    DeletedItemType type = DeletedItemType::play;
    LocalDateTime deletedAt;
    std::optional<Play> play;
    std::optional<PlayGroup> folder;
    std::optional<DefenseTemplate> defenseTemplate;

    // The name of what the entry holds; "Formation (legacy item)" for older formation entries and
    // "Unknown" when the payload is missing.
    QString displayName() const;
    // Whole days since the deletion at `now` (the difference in microseconds divided by a day,
    // truncated toward zero).
    qint64 ageInDays(const LocalDateTime& now) const;
    // 30 minus the age in days, and 0 from 30 days on.
    int daysRemaining(const platform::Clock& clock) const;
    int daysRemaining(const LocalDateTime& now) const;
    // The entry is 30 or more whole days old.
    bool isExpired(const LocalDateTime& now) const { return ageInDays(now) > kRetentionDays - 1; }

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "id", "type" and "deletedAt" are required; a present payload must read.
    static JsonReadResult<DeletedItem> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const DeletedItem&) const = default;
};
