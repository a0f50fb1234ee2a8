#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/read_documents.h>
#include <app/services/film_service_exception.h>

#include <platform/backend_error.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/field_value.h>

#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

// Small pieces shared by the files of FilmService.
namespace film_service_support {

// Awaits a database call; its failure comes out as a FilmServiceException of kind Database.
template <typename T>
QCoro::Task<T> fromDatabase(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            co_return value;
        }
    } catch (const platform::BackendError& error) {
        throw FilmServiceException::fromBackend(error);
    }
}

// The value read, or the reader's failure thrown as a FilmServiceException of kind Document.
template <typename T>
T valueOf(DocumentReadResult<T> read)
{
    if (!read.ok()) {
        throw FilmServiceException::fromRead(read.error());
    }
    return std::move(read).value();
}

template <typename T>
QList<T> readAll(const QList<platform::DocumentSnapshot>& documents)
{
    return valueOf(readDocuments<T>(documents));
}

inline QVariant serverTime()
{
    return platform::FieldValue::serverTimestamp();
}

// Text, or null for none.
inline QVariant textOrNull(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace film_service_support
