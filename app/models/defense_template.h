#pragma once

#include <app/models/defense_shape.h>
#include <app/models/json_read_result.h>
#include <app/models/local_date_time.h>

#include <platform/clock.h>

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonWriter;

// A saved set of defensive shapes.
struct DefenseTemplate {
    DefenseTemplate() = default;
    // A template with both times set to `now`.
    DefenseTemplate(QString templateId, QString templateName, QList<DefenseShape> templateShapes, const LocalDateTime& now);

    QString id;
    QString name;
    QList<DefenseShape> shapes;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "id", "name", "shapes" and "createdAt" are required; a missing "updatedAt" reads as the
    // clock's current local time.
    static JsonReadResult<DefenseTemplate> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const DefenseTemplate&) const = default;
};
