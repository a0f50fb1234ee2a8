#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_video.h>
#include <app/models/film/upload_job.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class FilmUploadManager;

// What the game film screen knows of the game besides its plays: the film (the first video of the
// game's film stream, or the stream's failure), the upload under way for the game, the viewer's
// role once the membership has loaded, and the team's published tapes (a player's teach tapes).
// The screen's body follows from these: a spinner until the stream answers, the film's error, the
// upload view, the processing view while the film is not ready, or the player.
//
// The owner feeds it the streams' values and tells its screen; it holds no service.
class GameFilmState : public QObject {
    Q_OBJECT
public:
    enum class Body { waiting, filmError, upload, processing, player };

    GameFilmState(QString gameId, QPointer<FilmUploadManager> uploads, QObject* parent = nullptr);

    void setVideos(const QList<FilmVideo>& videos);
    void setVideosFailed() { m_filmError = true; }
    void setMember(bool editor);
    void setPublishedTapes(const QList<FilmTape>& tapes) { m_published = tapes; }

    Body body() const;
    // The game's film: the stream's first video.
    std::optional<FilmVideo> video() const;
    // Whether the stream gave a film, and whether that film is ready to play (asked on every change
    // of the screen: the film is looked at where it lies, not copied).
    bool hasVideo() const { return m_videos && !m_videos->isEmpty(); }
    bool isReady() const;
    // The first video differs from `loadedId`, and is ready: the film to load now.
    std::optional<FilmVideo> filmToLoad(const std::optional<QString>& loadedId) const;
    std::optional<UploadJob> uploadJob() const;
    bool isEditor() const { return m_editor; }
    bool isMemberLoaded() const { return m_memberLoaded; }
    // The published tapes that hold any of these cuts.
    QList<FilmTape> tapesFor(const QList<FilmCut>& cuts) const;

private:
    QString m_gameId;
    QPointer<FilmUploadManager> m_uploads;
    std::optional<QList<FilmVideo>> m_videos;
    QList<FilmTape> m_published;
    bool m_filmError = false;
    bool m_editor = false;
    bool m_memberLoaded = false;
};
