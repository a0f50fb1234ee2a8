#pragma once

#include <app/models/json_read_result.h>
#include <app/models/local_date_time.h>

#include <platform/clock.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class JsonWriter;

// A folder of plays; `playIds` lists its plays in folder order.
struct PlayGroup {
    PlayGroup() = default;
    // A folder with no cover image, no plays and both times set to `now`.
    PlayGroup(QString groupId, QString groupName, const LocalDateTime& now);

    QString id;
    QString name;
    std::optional<QString> coverImagePath;
    QStringList playIds;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "id" and "name" are required; missing times read as the clock's current local time.
    static JsonReadResult<PlayGroup> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const PlayGroup&) const = default;
};
