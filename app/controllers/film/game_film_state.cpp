/*
 * Keeps the latest values the owner feeds in and works out the screen's body and the film to load
 * from them on demand. It emits no signals, so the owner has to ask again after each setter.
 */
#include "game_film_state.h"

#include <app/models/film/tape_watching.h>
#include <app/services/film_upload_manager.h>

#include <QSet>

#include <utility>

GameFilmState::GameFilmState(QString gameId, QPointer<FilmUploadManager> uploads, QObject* parent)
    : QObject(parent), m_gameId(std::move(gameId)), m_uploads(std::move(uploads))
{
}

void GameFilmState::setVideos(const QList<FilmVideo>& videos)
{
    m_videos = videos;
}

void GameFilmState::setMember(bool editor)
{
    m_editor = editor;
    m_memberLoaded = true;
}

GameFilmState::Body GameFilmState::body() const
{
    // A failure outranks any list of videos, whether received before or after it.
    if (m_filmError) {
        return Body::filmError;
    }
    // No list yet means waiting, while an empty list falls through to the upload view.
    if (!m_videos) {
        return Body::waiting;
    }
    const std::optional<FilmVideo> first = video();
    // A ready film wins even during an upload. One that is not ready shows as processing only when
    // no upload job exists; with a job, the upload view stays.
    if (first && (first->status == FilmVideoStatus::ready || !uploadJob())) {
        return first->status == FilmVideoStatus::ready ? Body::player : Body::processing;
    }
    return Body::upload;
}

std::optional<FilmVideo> GameFilmState::video() const
{
    if (!hasVideo()) {
        return std::nullopt;
    }
    return m_videos->first();
}

bool GameFilmState::isReady() const
{
    return hasVideo() && m_videos->constFirst().status == FilmVideoStatus::ready;
}

std::optional<FilmVideo> GameFilmState::filmToLoad(const std::optional<QString>& loadedId) const
{
    // An empty loadedId equals no id, so the first ready film is returned.
    if (!isReady() || m_videos->constFirst().id == loadedId) {
        return std::nullopt;
    }
    return m_videos->constFirst();
}

std::optional<UploadJob> GameFilmState::uploadJob() const
{
    // The QPointer turns null if the manager is destroyed, which then reads as no upload.
    return m_uploads ? m_uploads->jobForGame(m_gameId) : std::nullopt;
}

QList<FilmTape> GameFilmState::tapesFor(const QList<FilmCut>& cuts) const
{
    if (m_published.isEmpty()) {
        return {};
    }
    QSet<QString> ids;
    for (const FilmCut& cut : cuts) {
        ids.insert(cut.id);
    }
    return tapesForGame(m_published, ids);
}
