#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/document_snapshot.h>

#include <QList>

#include <optional>

// Readers of query results and single documents for any film-room model T with
// `static DocumentReadResult<T> fromDoc(const QString& id, const QVariantMap& data)`. A failure
// names the document by its path ("filmCuts/c1"), so the error of a stream says where to look.

// One document; one that does not exist reads as an empty map (every key its default).
template <typename T>
DocumentReadResult<T> readDocument(const platform::DocumentSnapshot& document)
{
    DocumentReadResult<T> read = T::fromDoc(document.id(), document.data());
    if (!read.ok()) {
        return read.error().inDocument(document.path());
    }
    return read;
}

// One document, or none when it does not exist.
template <typename T>
DocumentReadResult<std::optional<T>> readOptionalDocument(const platform::DocumentSnapshot& document)
{
    if (!document.exists()) {
        return std::optional<T>();
    }
    DocumentReadResult<T> read = readDocument<T>(document);
    if (!read.ok()) {
        return read.error();
    }
    return std::optional<T>(std::move(read).value());
}

// Every document in result order; the first that does not read fails the whole result.
template <typename T>
DocumentReadResult<QList<T>> readDocuments(const QList<platform::DocumentSnapshot>& documents)
{
    QList<T> items;
    items.reserve(documents.size());
    for (const platform::DocumentSnapshot& document : documents) {
        DocumentReadResult<T> read = readDocument<T>(document);
        if (!read.ok()) {
            return read.error();
        }
        items.append(std::move(read).value());
    }
    return items;
}
