#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/tape_section.h>

#include <platform/documents/timestamp.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A teaching reel assembled from cuts of one or more games (document filmTapes/{tapeId}): plays in
// playing order grouped into titled sections. Mode "cuts" plays the plays from the game film;
// "recorded" plays a narrated take per play and optional section intros.
struct FilmTape {
    QString id;
    QString teamId;
    QString title;
    // The plays in playing order: the sections' plays one after the other when this system wrote it.
    QStringList cutIds;
    // Never empty: see sectionsFromDoc().
    QList<TapeSection> sections;
    // The stored "sections" value is a list.
    bool hasStoredSections = false;
    // True only when the stored value is the boolean true.
    bool published = false;
    std::optional<platform::Timestamp> publishedAt;
    QString createdBy;
    std::optional<platform::Timestamp> createdAt;
    std::optional<platform::Timestamp> updatedAt;
    QString notes;
    // "cuts" or "recorded"; any other stored value reads as "cuts".
    QString mode = QStringLiteral("cuts");

    // The trimmed title, or "Untitled tape".
    QString displayTitle() const;
    qsizetype length() const { return cutIds.size(); }
    bool isRecorded() const;
    // A copy with these sections, cutIds their plays in order and hasStoredSections true.
    FilmTape copyWithSections(const QList<TapeSection>& newSections) const;

    // "teamId", "title", "createdBy", "notes" must be text, "cutIds" a list of text and the times
    // timestamps; "sections" fails the read only through an entry with a valid id and a mistyped
    // "title" or "playIds".
    static DocumentReadResult<FilmTape> fromDoc(const QString& id, const QVariantMap& data);
};
