#pragma once

#include <app/models/film/document_read_result.h>

#include <QVariantMap>

// The playbook play a clip shows, as the server writes it into a clip ("playRef"). Nothing of it is
// kept: reading only checks the map, so that a malformed reference fails the clip's read.
struct PlayRef {
    // "uid" and "playId" must be text; "collection" and "groupId" text or absent.
    static DocumentReadResult<PlayRef> fromMap(const QVariantMap& map);
};
