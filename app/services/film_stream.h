#pragma once

#include <app/models/film/document_read_result.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_subscription.h>

#include <platform/backend_error.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>

#include <QList>
#include <QObject>

#include <functional>
#include <vector>

// The live streams of the film services: each database snapshot mapped to a whole new value by a
// reader (a DocumentReadResult), delivered to the caller's handlers on the event loop.
//
// A snapshot that does not read arrives as a Document error and the stream goes on; a failure of
// the database (a refused read, as after the user was removed from the team) arrives as a
// Database error and ends the stream. Nothing arrives once the subscription is cancelled or the
// context object is destroyed.
namespace film_stream {

template <typename T>
using OnValue = std::function<void(const T& value)>;
using OnError = std::function<void(const FilmServiceException& error)>;

// Delivers a reader's answer: the value, or its failure as a Document error.
template <typename T>
void deliver(const DocumentReadResult<T>& read, const OnValue<T>& onValue, const OnError& onError)
{
    if (read.ok()) {
        if (onValue) {
            onValue(read.value());
        }
    } else if (onError) {
        onError(FilmServiceException::fromRead(read.error()));
    }
}

inline std::function<void(const platform::BackendError&)> databaseErrors(OnError onError)
{
    return [onError = std::move(onError)](const platform::BackendError& error) {
        if (onError) {
            onError(FilmServiceException::fromBackend(error));
        }
    };
}

// Every snapshot of `query` read by `read` (QList<DocumentSnapshot> -> DocumentReadResult<T>).
template <typename T, typename Read>
FilmSubscription listen(const platform::Query& query, QObject* context, Read read, OnValue<T> onValue, OnError onError)
{
    auto onSnapshot = [read = std::move(read), onValue, onError](const platform::QuerySnapshot& snapshot) {
        deliver<T>(read(snapshot.documents()), onValue, onError);
    };
    std::vector<platform::ListenerRegistration> registrations;
    registrations.push_back(query.onSnapshot(context, std::move(onSnapshot), databaseErrors(std::move(onError))));
    return FilmSubscription(std::move(registrations));
}

// Every snapshot of one document (existing or not) read by `read` (DocumentSnapshot ->
// DocumentReadResult<T>).
template <typename T, typename Read>
FilmSubscription listen(const platform::DocumentReference& document, QObject* context, Read read, OnValue<T> onValue,
                        OnError onError)
{
    auto onSnapshot = [read = std::move(read), onValue, onError](const platform::DocumentSnapshot& snapshot) {
        deliver<T>(read(snapshot), onValue, onError);
    };
    std::vector<platform::ListenerRegistration> registrations;
    registrations.push_back(document.onSnapshot(context, std::move(onSnapshot), databaseErrors(std::move(onError))));
    return FilmSubscription(std::move(registrations));
}

} // namespace film_stream
