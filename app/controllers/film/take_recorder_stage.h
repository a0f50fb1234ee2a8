#pragma once

#include <app/controllers/film/telestration_controller.h>
#include <app/models/film/film_video.h>
#include <app/models/film/recorder_item.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What stands behind the coach's voice in a take: for a play, the play's film from the video
// service (started, paused, scrubbed, slowed and jumped back by the coach, pausing by itself at
// the play's end) with a drawing over it; for a section intro, a title card. Since the host
// records the window, all of it ends up in the take.
//
// The drawing is the film screens' TelestrationController with nothing to store it in: its strokes
// are only shown, in a fixed width, and every item loaded starts a fresh drawing.
//
// One player lives as long as consecutive items use the same video; a new video replaces it.
// Every player load carries a generation number: a load that ends after a newer one began, or
// after the stage closed, releases its own player and changes nothing. While a load error is
// shown, the player of an earlier item is paused and counts as none, so nothing starts it.
class TakeRecorderStage : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString teamId;
        // The videos of the items' cuts, by id.
        QMap<QString, FilmVideo> videos;
        // A playback token of the video (FilmService::getPlaybackToken).
        std::function<QCoro::Task<QString>(QString teamId, QString videoId)> playbackToken;
        // The stream address of a playback id with its token.
        std::function<QString(QString playbackId, QString token)> playbackUrl;
        platform::VideoPlayerFactory makePlayer;
        std::function<bool()> isShown;
    };

    static constexpr char16_t kFilmNotReady[] = u"This play's film isn't ready.";
    static constexpr char16_t kFilmLoadFailed[] = u"Couldn't load this play's film.";
    static constexpr char16_t kIntroCaption[] = u"Talk through the concept — this card and your voice are the intro.";
    static constexpr double kRestartWindowSec = 0.05;
    static constexpr double kJumpBackSec = 5.0;
    static constexpr double kStrokeWidth = 4.0;

    explicit TakeRecorderStage(Dependencies dependencies, QObject* parent = nullptr);
    ~TakeRecorderStage() override;

    // Loads an item: the title card of an intro, or the play's film sought to its start. Answers
    // whether it reached its end (the film ready, or an intro); false on a load error or when a
    // later load or the closing overtook it.
    QCoro::Task<bool> loadItem(RecorderItem item);
    // Releases the player; later loads change nothing.
    void close();

    // ---- State ----
    const std::optional<RecorderItem>& item() const { return m_item; }
    // The player the coach works with: none while loading, for an intro, and under a load error.
    platform::VideoPlayer* player() const;
    // The player alive, usable or not (tests count it).
    platform::VideoPlayer* livePlayer() const { return m_player.get(); }
    const QString& loadedVideoId() const { return m_loadedVideoId; }
    int loadGeneration() const { return m_loadGeneration; }
    std::optional<double> stopPoint() const { return m_stopPoint; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isPlaying() const;
    double positionSec() const;
    // The slider's range: startSec .. endSec, or startSec + 1 when the end is not after the start.
    double sliderMin() const;
    double sliderMax() const;
    // The position clamped into the play.
    double sliderValue() const;
    // The time into the play, as filmFmtDuration writes it.
    QString elapsedText() const;
    // The title card's lines.
    QString titleHeading() const;
    QString titleText() const;

    // ---- Film ----
    void togglePlay();
    void pause();
    void seek(double seconds);
    void jumpBack(double seconds);
    void holdSpeed(double speed);
    void holdRelease();

    // ---- Drawing ----
    // The drawing over the film: strokes, tool and colour (the width stays kStrokeWidth). Always
    // open; never stored.
    TelestrationController* telestration() const { return m_telestration; }

signals:
    // Anything shown changed but the playhead.
    void changed();
    // A tick of the player.
    void positionChanged();

private:
    bool isShown() const;
    bool isPlayItem() const;
    void onTick();
    void restartIfOutside();
    void detachPlayer();

    Dependencies m_dependencies;
    std::optional<RecorderItem> m_item;
    std::unique_ptr<platform::VideoPlayer> m_player;
    QMetaObject::Connection m_tick;
    QString m_loadedVideoId;
    int m_loadGeneration = 0;
    // Raised by every loadItem, so that an overtaken load does not report its end.
    int m_itemLoads = 0;
    std::optional<double> m_stopPoint;
    std::optional<QString> m_loadError;
    TelestrationController* m_telestration = nullptr;
    bool m_closed = false;
};
