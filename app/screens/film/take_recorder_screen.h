#pragma once

#include <app/controllers/film/take_recorder_controller.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppButton;
class AppIconButton;
class ConfirmDialogPrompts;
class FilmVideoBox;
class HoldToSpeed;
class QLabel;
class QSlider;
class QStackedWidget;
class TakeRecorderRecordButton;
class TakeRecorderColorDot;
class TelestratorCanvas;
class VideoSurface;

// Where a coach records the narrated takes of a teach tape (TakeRecorderController), a page over
// the whole window: the stage (the play's film with the drawing over it, or an intro's title card),
// the top row with the item and the recording badge, the bottom bar with the timeline, the drawing
// tools, "Skip" and the record button, and the preview of a finished take with "Retake" and "Keep".
// Space plays and pauses, R records and stops, Escape closes (asking first about an unkept take).
class TakeRecorderScreen : public QWidget {
    Q_OBJECT
public:
    // The parameters of the recorder (team, tape, items, videos, earlier takes, start), and what
    // tests hand in instead of the application's parts: left empty, the recording client, player
    // factory, backend and microphone check come from the application.
    TakeRecorderScreen(TakeRecorderController::Dependencies dependencies, QWidget* parent = nullptr);
    ~TakeRecorderScreen() override;

    TakeRecorderController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    void attach();
    void refresh();
    void refreshPosition();
    void buildStage(QWidget* parent);
    QWidget* buildBottomBar(QWidget* parent);
    QWidget* buildTopRow(QWidget* parent);
    QWidget* buildPreview(QWidget* parent);
    void place();
    void close(bool result);

    TakeRecorderController::Dependencies m_dependencies;
    std::unique_ptr<ConfirmDialogPrompts> m_prompts;
    TakeRecorderController* m_controller = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_closed = false;

    QWidget* m_content = nullptr;
    QStackedWidget* m_stagePages = nullptr;
    QLabel* m_stageError = nullptr;
    QWidget* m_titleCard = nullptr;
    QLabel* m_titleHeading = nullptr;
    QLabel* m_titleText = nullptr;
    QWidget* m_stageSpinner = nullptr;
    HoldToSpeed* m_hold = nullptr;
    FilmVideoBox* m_videoBox = nullptr;
    VideoSurface* m_surface = nullptr;
    TelestratorCanvas* m_canvas = nullptr;

    QWidget* m_topRow = nullptr;
    AppIconButton* m_close = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_sectionLabel = nullptr;
    QLabel* m_banner = nullptr;
    QLabel* m_noMic = nullptr;

    QWidget* m_bottomBar = nullptr;
    QWidget* m_playControls = nullptr;
    QLabel* m_introText = nullptr;
    AppIconButton* m_playPause = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_elapsed = nullptr;
    QList<AppIconButton*> m_tools;
    QList<TakeRecorderColorDot*> m_dots;
    AppButton* m_undo = nullptr;
    AppButton* m_clear = nullptr;
    AppButton* m_skip = nullptr;
    TakeRecorderRecordButton* m_record = nullptr;

    QWidget* m_preview = nullptr;
    FilmVideoBox* m_previewBox = nullptr;
    VideoSurface* m_previewSurface = nullptr;
    QWidget* m_previewSpinner = nullptr;
    QLabel* m_previewTitle = nullptr;
    AppButton* m_retake = nullptr;
    AppButton* m_keep = nullptr;
};
