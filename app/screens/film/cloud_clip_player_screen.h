#pragma once

#include <app/controllers/film/cloud_clip_player_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/screens/film/film_player_hookup.h>

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class AppIconButton;
class AppTopBar;
class HoldToSpeed;
class QLabel;
class QSlider;
class FilmPlayerView;
class TimerSource;

namespace platform {
class Clock;
}

// The clips of a list played one at a time (CloudClipPlayerController), on the dark film theme:
// the video (a fast horizontal drag moves a clip), the position row with its slider, and the
// buttons for the previous and next clip, frame steps and play/pause. Left and Right move a clip.
class CloudClipPlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // None: the application's film player kit, found when the screen is first shown.
        std::optional<FilmPlayerHookup> players;
        // Tests answer tokens from scripts; none: the window's FilmScope's film services.
        std::optional<CloudClipPlayerController::Backend> backend;
        // The gesture layer's time; none: the machine's.
        const platform::Clock* gestureClock = nullptr;
        std::unique_ptr<TimerSource> gestureTimer;
    };

    CloudClipPlayerScreen(QList<CloudClip> clips, int index, QWidget* parent = nullptr);
    CloudClipPlayerScreen(QList<CloudClip> clips, int index, Dependencies dependencies, QWidget* parent = nullptr);
    ~CloudClipPlayerScreen() override;

    const QList<CloudClip>& clips() const { return m_clips; }
    int startIndex() const { return m_index; }
    CloudClipPlayerController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the screen through these) ----
    AppTopBar* topBar() const { return m_topBar; }
    QLabel* counterLabel() const { return m_counter; }
    HoldToSpeed* videoArea() const { return m_area; }
    // "error", "loading" or "video".
    QString videoPage() const;
    QLabel* errorLabel() const { return m_error; }
    QWidget* positionRow() const { return m_positionRow; }
    QSlider* slider() const { return m_slider; }
    QLabel* positionLabel() const { return m_position; }
    QLabel* durationLabel() const { return m_duration; }
    AppIconButton* previousClipButton() const { return m_previousClip; }
    AppIconButton* previousFrameButton() const { return m_previousFrame; }
    AppIconButton* playPauseButton() const { return m_playPause; }
    AppIconButton* nextFrameButton() const { return m_nextFrame; }
    AppIconButton* nextClipButton() const { return m_nextClip; }

protected:
    void showEvent(QShowEvent* event) override;

private:

    void build();
    void attach();
    void refresh();

    QList<CloudClip> m_clips;
    int m_index = 0;
    Dependencies m_dependencies;
    CloudClipPlayerController* m_controller = nullptr;

    AppTopBar* m_topBar = nullptr;
    QLabel* m_counter = nullptr;
    HoldToSpeed* m_area = nullptr;
    FilmPlayerView* m_view = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_positionRow = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    AppIconButton* m_previousClip = nullptr;
    AppIconButton* m_previousFrame = nullptr;
    AppIconButton* m_playPause = nullptr;
    AppIconButton* m_nextFrame = nullptr;
    AppIconButton* m_nextClip = nullptr;
};
