#pragma once

#include <app/controllers/film/tape_player_controller.h>
#include <app/models/film/film_tape.h>

#include <platform/video/video_player.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AnnotationOverlay;
class AppIconButton;
class AppLifecycle;
class AppTopBar;
class DisplayKeepAwakeHold;
class FilmPlayerView;
class QLabel;
class QSlider;
class QStackedWidget;
class RecentWatchSessions;
class TapeStage;

// A teaching tape played as one programme (TapePlayerController): the title card or the video
// with its drawing over it, the section label, the transport row and the play's name, on the dark
// film theme. Space, K, J and L drive it; a long press on the right of the video speeds it up.
class TapePlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        platform::VideoPlayerFactory makePlayer;
        QPointer<AppLifecycle> lifecycle;
        std::shared_ptr<RecentWatchSessions> recentSessions;
        std::function<void(QCoro::Task<void>)> keepWrite;
        // Tests read the tape from scripts; none: the window's FilmScope's film services.
        std::optional<TapePlayerController::Backend> backend;
    };

    TapePlayerScreen(QString teamId, FilmTape tape, int startSection, Dependencies dependencies,
                     QWidget* parent = nullptr);
    ~TapePlayerScreen() override;

    // The application's film player kit and keep-awake holder, found from `context`.
    static Dependencies applicationDependencies(QWidget* context);

    TapePlayerController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;

private:

    void attach();
    void refresh();
    void refreshPosition();

    QString m_teamId;
    FilmTape m_tape;
    int m_startSection = 0;
    Dependencies m_dependencies;
    std::unique_ptr<DisplayKeepAwakeHold> m_awake;
    TapePlayerController* m_controller = nullptr;

    AppTopBar* m_topBar = nullptr;
    QLabel* m_counter = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    TapeStage* m_stage = nullptr;
    QStackedWidget* m_stagePages = nullptr;
    QWidget* m_titleCard = nullptr;
    QLabel* m_titleHeading = nullptr;
    QLabel* m_titleText = nullptr;
    FilmPlayerView* m_view = nullptr;
    AnnotationOverlay* m_overlay = nullptr;
    QLabel* m_sectionLabel = nullptr;
    QLabel* m_bigPlay = nullptr;
    AppIconButton* m_playPause = nullptr;
    QSlider* m_scrub = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_playName = nullptr;
};
