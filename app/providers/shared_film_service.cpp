/*
 * Passes the given app to the film service it holds.
 */
#include "shared_film_service.h"

SharedFilmService::SharedFilmService(platform::CloudApp& app, QObject* parent) : QObject(parent), m_service(app) {}
