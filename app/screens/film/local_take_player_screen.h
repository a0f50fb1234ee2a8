#pragma once

#include <platform/video/video_player.h>

#include <QString>
#include <QWidget>

#include <memory>

class AppIconButton;
class DisplayKeepAwakeHold;
class FilmVideoBox;
class LocalTakePlayerController;
class QLabel;
class QSlider;
class QStackedWidget;
class VideoSurface;

// A recorded take replayed from its file on this computer before the uploaded copy is ready: the
// title with the amber badge "Local · not uploaded yet", the video, and play/pause, a position
// slider and the time.
class LocalTakePlayerScreen : public QWidget {
    Q_OBJECT
public:
    // `makePlayer` none: the application's film players.
    LocalTakePlayerScreen(QString path, QString title, platform::VideoPlayerFactory makePlayer = {},
                          QWidget* parent = nullptr);
    ~LocalTakePlayerScreen() override;

    LocalTakePlayerController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attach();
    void refresh();

    QString m_path;
    QString m_title;
    platform::VideoPlayerFactory m_makePlayer;
    std::unique_ptr<DisplayKeepAwakeHold> m_awake;
    LocalTakePlayerController* m_controller = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_playerView = nullptr;
    VideoSurface* m_surface = nullptr;
    FilmVideoBox* m_videoBox = nullptr;
    AppIconButton* m_playPause = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
};
