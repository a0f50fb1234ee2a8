#pragma once

#include <app/services/film_service_exception.h>

#include <QString>

// An operation of the film services asked of something in the wrong state ("video not ready"):
// a FilmServiceException of kind State (code "failed-precondition"), so that whoever catches the
// services' failures catches this one too.
class FilmStateError : public FilmServiceException {
public:
    explicit FilmStateError(const QString& message)
        : FilmServiceException(Kind::State, QStringLiteral("failed-precondition"), message)
    {
    }
};
