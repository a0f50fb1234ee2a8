#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FilmPlaybackService;
class FilmPlaybackSession;

// The reel player without its widgets: a reel's clips played one after the other on a
// FilmPlaybackSession, with one video player at a time (loading a clip releases the previous
// player first; a superseded load releases its own).
//
// A clip without a playback id is skipped forward (the last one shows "No playable clips in this
// reel yet."). The end of a clip is the player's end or a pause within kEndSlackSec of its length,
// whichever comes first, handled once: the next clip loads, and after the last playback stays
// where it ended. A player that fails while playing (an expired token) drops its token and loads
// the clip once more at the same place; a second failure (the video service stopped) shows
// "Couldn't load this clip.". The player only reads: nothing of the reel is written.
class PlaylistPlayerController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString title;
        QList<CloudClip> clips;
        int startIndex = 0;
        // Tokens and stream addresses of the clips, held together with what keeps the service
        // alive; every load holds it until it ends, so that closing the screen never frees the
        // service under a call waiting in it.
        std::shared_ptr<FilmPlaybackService> playback;
        platform::VideoPlayerFactory makePlayer;
        std::function<bool()> isShown;
    };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load this clip.";
    static constexpr char16_t kNothingPlayable[] = u"No playable clips in this reel yet.";
    static constexpr double kEndSlackSec = 0.08;

    explicit PlaylistPlayerController(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaylistPlayerController() override;

    // Loads the start clip (clamped into the reel); once.
    void start();
    // Releases the player.
    void dispose();

    // ---- State ----
    const QString& title() const { return m_dependencies.title; }
    const QList<CloudClip>& clips() const { return m_dependencies.clips; }
    int index() const { return m_index; }
    platform::VideoPlayer* player() const;
    const QString& errorText() const { return m_error; }
    bool isPlaying() const;
    // "Clip 2 of 5 · O · Blitz, Red zone"; empty without clips.
    QString caption() const;
    // position + " / " + duration; empty without a player.
    QString timeText() const;
    // How many players were made (loads and reloads), for tests.
    int playersMade() const;
    FilmPlaybackSession* session() const { return m_session; }

    // ---- Controls ----
    void load(int i);
    void togglePlay();

signals:
    // Anything shown changed but the time.
    void stateChanged();
    // A tick of the player.
    void positionChanged();

private:
    void onEnded();
    void refreshCommands();
    void emitState();

    Dependencies m_dependencies;
    FilmPlaybackSession* m_session = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    int m_index = 0;
    QString m_error;
};
