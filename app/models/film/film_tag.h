#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

// One film tag of a team (document teams/{teamId}/filmTags/{tagId}). Which tags are the system
// tags is fixed by system_film_tags.h.
struct FilmTag {
    QString id;
    // The document id when the document has no label.
    QString label;

    // Also checks that "isDefault" is a boolean when present.
    static DocumentReadResult<FilmTag> fromDoc(const QString& id, const QVariantMap& data);
};
