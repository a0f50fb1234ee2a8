#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One titled section of a tape, holding cut ids in playing order. Stored in the tape's "sections"
// list as {"id", "title", "playIds"}.
struct TapeSection {
    // Not empty; identifies the section within its tape.
    QString id;
    // May be empty.
    QString title;
    QStringList playIds;

    QString displayTitle() const { return title.trimmed(); }
    bool isUntitled() const { return displayTitle().isEmpty(); }

    // The same id with the given values, the current ones for those not given.
    TapeSection copyWith(std::optional<QStringList> newPlayIds, std::optional<QString> newTitle = std::nullopt) const;
    QVariantMap toMap() const;

    // A section when the value is a map whose "id" is non-empty text; nothing for any other value.
    // A missing "title" reads as "" and a missing "playIds" as no plays; elements of "playIds" that
    // are not text are dropped. A present "title" that is not text, or "playIds" that is not a
    // list, fails the read.
    static DocumentReadResult<std::optional<TapeSection>> fromMap(const QVariant& value);

    friend bool operator==(const TapeSection&, const TapeSection&) = default;
};
