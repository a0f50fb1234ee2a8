#pragma once

#include <app/models/film/film_tag.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one-time migration of a team's legacy tag documents: tags whose labels name a down ("3rd
// down", "third-down") or the red zone ("Red Zone", "red_zone") are mapped onto the system tags
// and the cuts carrying them rewritten. Tags labelled like "Flag" or "1st down gained" stay.

// A label trimmed, lower-cased, with each run of white space made one blank.
QString normalizedTagLabel(const QString& label);

// The system tag a legacy tag maps onto; nothing for the system tags themselves and for every
// label that names neither a down nor the red zone.
std::optional<QString> legacyTagTarget(const FilmTag& tag);

// From the id of every tag that has a target to that target.
QHash<QString, QString> legacyTagMap(const QList<FilmTag>& tags);

// A cut's migrated tags, and the down to pin when the cut carried a legacy down tag.
struct CutTagMigration {
    std::optional<int> downPinned;
    QStringList tags;

    friend bool operator==(const CutTagMigration&, const CutTagMigration&) = default;
};

// Nothing when no tag of the cut is a legacy tag. Otherwise each tag replaced by its target (each
// resulting tag once, first use kept), and as pin the down of the first legacy down tag unless the
// cut already has a pinned down.
std::optional<CutTagMigration> migrateCutTags(const QStringList& tags, const QHash<QString, QString>& legacyMap,
                                              std::optional<int> downPinned);
