#pragma once

#include <app/services/film_clips_service.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_watch_service.h>

namespace platform {
class CloudApp;
} // namespace platform

// The film room's services on one cloud app, one per aggregate of its documents: games and
// videos (with the upload path's functions), cuts and film tags, drawings, tapes and takes, clips
// and playlists, watch summaries and the storage ledger, and playback tokens. It builds them and
// hands each out; it has no operations of its own. A film screen's controller takes the one
// service it works on, never this whole set.
//
// Each service holds only the handles of the cloud app it needs, so that edits go straight to the
// app's document database and come back to every open screen through the live streams; the
// services of one FilmService share the app's store and its signed-in user. The playback service
// keeps its token cache for as long as this object lives.
class FilmService {
public:
    explicit FilmService(platform::CloudApp& app);
    FilmService(const FilmService&) = delete;
    FilmService& operator=(const FilmService&) = delete;

    FilmGamesService& games() { return m_games; }
    FilmCutsService& cuts() { return m_cuts; }
    FilmDrawingsService& drawings() { return m_drawings; }
    FilmTapesService& tapes() { return m_tapes; }
    FilmClipsService& clips() { return m_clips; }
    FilmWatchService& watch() { return m_watch; }
    FilmPlaybackService& playback() { return m_playback; }

private:
    FilmGamesService m_games;
    FilmCutsService m_cuts;
    FilmDrawingsService m_drawings;
    FilmTapesService m_tapes;
    FilmClipsService m_clips;
    FilmWatchService m_watch;
    FilmPlaybackService m_playback;
};
