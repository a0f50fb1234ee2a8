#pragma once

#include <app/models/film/cloud_clip.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class AppIconButton;
class FilmPlayerView;
class FilmPlaybackService;
class PlaylistPlayerController;
class QLabel;

// A reel played clip after clip (PlaylistPlayerController) on black: the video at most 0.45 of the
// window's height, "Clip n of m" with the unit and tags, and previous, play/pause and next with the
// time. It has no keys, speeds or seeking of its own.
class PlaylistPlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        platform::VideoPlayerFactory makePlayer;
        // Tests hand in tokens of their own; none: the window's FilmScope's.
        std::shared_ptr<FilmPlaybackService> playback;
    };

    static constexpr double kVideoMaxHeight = 0.45;

    PlaylistPlayerScreen(QString title, QList<CloudClip> clips, int startIndex, Dependencies dependencies,
                         QWidget* parent = nullptr);
    ~PlaylistPlayerScreen() override;

    // The application's player factory, found from `context`.
    static Dependencies applicationDependencies(QWidget* context);

    PlaylistPlayerController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;

private:

    void attach();
    void refresh();
    void refreshTime();

    QString m_title;
    QList<CloudClip> m_clips;
    int m_startIndex = 0;
    Dependencies m_dependencies;
    PlaylistPlayerController* m_controller = nullptr;
    FilmPlayerView* m_view = nullptr;
    QLabel* m_caption = nullptr;
    AppIconButton* m_previous = nullptr;
    AppIconButton* m_playPause = nullptr;
    AppIconButton* m_next = nullptr;
    QLabel* m_time = nullptr;
};
