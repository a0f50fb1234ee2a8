#pragma once

#include <app/controllers/screen_controller.h>

#include <platform/video/video_player.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FilmPlaybackSession;

// The local take player without its widgets: a recorded take replayed once from its file on this
// computer, with play and pause and a position slider in whole milliseconds, on a
// FilmPlaybackSession. A file that is missing or cannot be played reads "Couldn't play the local
// take (<why>).". Closed while the file is still opening, the player is released once the opening
// ends, and no error shows.
class LocalTakePlayerController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString path;
        platform::VideoPlayerFactory makePlayer;
        // Told whenever the take starts or stops playing (the display is kept awake meanwhile).
        std::function<void(bool playing)> onPlayingChanged;
        std::function<bool()> isShown;
    };

    explicit LocalTakePlayerController(Dependencies dependencies, QObject* parent = nullptr);
    ~LocalTakePlayerController() override;

    // Opens the file and plays it; once.
    void start();
    // Releases the player (one still opening goes when its opening ends).
    void dispose();

    platform::VideoPlayer* player() const;
    FilmPlaybackSession* session() const { return m_session; }
    const QString& errorText() const { return m_error; }
    bool isPlaying() const;
    // 0 .. the duration in whole milliseconds (at least 1), and the position within it.
    int sliderMaximum() const;
    int sliderValue() const;
    // "00:04 / 00:12".
    QString timeText() const;
    // The video's width over its height; 16/9 while unknown.
    double aspect() const;

    void togglePlay();
    void seekMs(int milliseconds);

signals:
    void stateChanged();

private:
    Dependencies m_dependencies;
    FilmPlaybackSession* m_session = nullptr;
    // The recording client's player on the file, until the session opens it.
    std::unique_ptr<platform::VideoPlayer> m_filePlayer;
    QString m_error;
    bool m_started = false;
};
