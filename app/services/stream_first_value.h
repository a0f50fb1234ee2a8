#pragma once

#include <app/models/film/game.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

// Tells a waiting read that its stream delivered (a value or an error).
class StreamFirstValue : public QObject {
    Q_OBJECT
signals:
    void settled();
};

// Reads a live stream once: subscribes with `subscribe` (a callable taking the context object and
// the value and error handlers, answering the FilmSubscription), completes with the first value
// and cancels. The stream's first error fails the read.
template <typename T, typename Subscribe>
QCoro::Task<T> firstStreamValue(Subscribe subscribe)
{
    auto notifier = std::make_unique<StreamFirstValue>();
    auto value = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::optional<FilmServiceException>>();
    StreamFirstValue* context = notifier.get();
    film_stream::OnValue<T> onValue = [value, error, context](const T& next) {
        if (!*value && !*error) {
            *value = next;
            emit context->settled();
        }
    };
    film_stream::OnError onError = [value, error, context](const FilmServiceException& failure) {
        if (!*value && !*error) {
            *error = failure;
            emit context->settled();
        }
    };
    FilmSubscription subscription = subscribe(context, std::move(onValue), std::move(onError));
    if (!*value && !*error) {
        co_await qCoro(context, &StreamFirstValue::settled);
    }
    subscription.cancel();
    if (*error) {
        throw FilmServiceException(**error);
    }
    T result = std::move(**value);
    co_return result;
}

// The first list of the team's games (of `mode`, or of every mode).
inline QCoro::Task<QList<Game>> readGamesOnce(FilmGamesService* games, QString teamId, std::optional<QString> mode)
{
    auto subscribe = [games, teamId, mode](QObject* context, film_stream::OnValue<QList<Game>> onValue,
                                           film_stream::OnError onError) {
        return games->gamesStream(teamId, mode, context, std::move(onValue), std::move(onError));
    };
    QCoro::Task<QList<Game>> reading = firstStreamValue<QList<Game>>(std::move(subscribe));
    QList<Game> list = co_await std::move(reading);
    co_return list;
}
