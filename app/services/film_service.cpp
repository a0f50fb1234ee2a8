/*
 * Constructs every film service on the same cloud app.
 */
#include "film_service.h"

FilmService::FilmService(platform::CloudApp& app)
    : m_games(app), m_cuts(app), m_drawings(app), m_tapes(app), m_clips(app), m_watch(app), m_playback(app)
{
}
