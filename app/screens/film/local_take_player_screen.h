#pragma once

#include <platform/video/video_player.h>

#include <QString>
#include <QWidget>

#include <memory>

class DisplayKeepAwakeHold;
class FilmPlayerView;
class LocalTakePlayerController;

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
    FilmPlayerView* m_view = nullptr;
    QWidget* m_transport = nullptr;
};
