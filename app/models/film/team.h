#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

// A film-room team (document teams/{teamId}): made by own-team provisioning, renamed by its owner.
struct Team {
    QString id;
    QString name;

    // Also checks the kinds of "ownerId" and "sport" (text), "filmStorageHours" (a number) and
    // "createdAt" (a timestamp), which are read and not kept.
    static DocumentReadResult<Team> fromDoc(const QString& id, const QVariantMap& data);
};
