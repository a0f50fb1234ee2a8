#pragma once

#include <app/services/film_service.h>

#include <QObject>

namespace platform {
class CloudApp;
} // namespace platform

// The film services that the application's shared upload queue asks for upload addresses. The
// registry makes it before the queue (the queue's factory looks it up first), so it is destroyed
// after the queue and outlives it.
class SharedFilmService : public QObject {
    Q_OBJECT
public:
    explicit SharedFilmService(platform::CloudApp& app, QObject* parent = nullptr);

    FilmService& service() { return m_service; }

private:
    FilmService m_service;
};
