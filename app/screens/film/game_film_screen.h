#pragma once

#include <app/utils/app_lifecycle.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

#include <memory>

class AnnotationOverlay;
class CutEditBars;
class CutListView;
class ShareService;
class SideAndRedZoneControls;
class TelestratorCanvas;
class TelestratorToolbar;
class AppButton;
class AppIconButton;
class AppTopBar;
class GameFilmScreenPrompts;
class CutTimeline;
class FilmPlaybackService;
class FilmService;
class FilmPlayerView;
class GameFilmController;
class HoldToSpeed;
class PopupMenu;
class TeamService;
class QBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RecentWatchSessions;
class UploadProgressRows;
class VideoSurface;

// The film of one game, under the film dark theme: the title bar ("Who watched", "Keyboard
// shortcuts", "Plays (clips)" and the game menu), and a body that follows the film: a spinner, the
// film's error, the upload view, the processing view or the player layout. The player layout is a
// row of the player with its controls (viewer buttons, filter chips, the cut strip and the
// transport) and the play list from 900 wide ("game-desktop-layout"), a column below that.
//
// The screen lays out, binds and paints; its GameFilmController, made when the screen is first
// shown, owns the state and the playback. A tick of the player moves the strip's playhead and the
// time text only.
class GameFilmScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        platform::VideoPlayerFactory makePlayer;
        QPointer<AppLifecycle> lifecycle;
        std::shared_ptr<RecentWatchSessions> recentSessions;
        // Keeps the watch writes of closing and quitting (FilmPlayerKit::keepWrite).
        std::function<void(QCoro::Task<void>)> keepWrite;
        // The playback tokens and addresses; the signed-in cloud's when none.
        std::shared_ptr<FilmPlaybackService> playback;
        // Where exported frames go; the desktop's save dialog when none.
        std::shared_ptr<ShareService> share;
    };

    static constexpr int kDesktopWidth = 900;

    GameFilmScreen(Game game, QString teamId, Dependencies dependencies, QWidget* parent = nullptr);
    ~GameFilmScreen() override;

    // Null until the screen is first shown.
    GameFilmController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the screen through these) ----
    AppTopBar* topBar() const { return m_topBar; }
    // "waiting", "filmError", "upload", "processing" or "player".
    QString bodyPage() const;
    bool isDesktopLayout() const;
    FilmPlayerView* playerView() const { return m_view; }
    VideoSurface* surface() const;
    HoldToSpeed* holdToSpeed() const;
    // The player's area above the controls: the video's box, or the spinner or the load error in its place.
    QWidget* playerArea() const;
    AnnotationOverlay* overlay() const { return m_overlay; }
    CutTimeline* timeline() const { return m_timeline; }
    QLabel* timeText() const { return m_timeText; }
    QLabel* playerMessage() const { return m_playerMessage; }
    AppButton* retryButton() const { return m_retry; }
    AppIconButton* playButton() const { return m_play; }
    AppIconButton* playAllButton() const { return m_playAll; }
    AppIconButton* previousButton() const { return m_previous; }
    AppIconButton* nextButton() const { return m_next; }
    QLabel* listMessage() const { return m_listMessage; }
    // The play list: one row per visible cut.
    CutListView* cutList() const { return m_cutList; }
    QWidget* chipsRow() const { return m_chips; }
    QLabel* uploadTitle() const { return m_uploadTitle; }
    QLabel* uploadLine() const { return m_uploadLine; }
    QLabel* processingTitle() const { return m_processingTitle; }
    QLabel* processingLine() const { return m_processingLine; }
    AppButton* processingRemove() const { return m_processingRemove; }
    AppButton* uploadButton() const { return m_uploadButton; }
    // Editing: the title bar's side and red-zone control and "Draw on this frame", the split and
    // undo buttons, the selection and side-and-down bars, the drawing canvas and toolbar and the
    // buttons over a shown drawing.
    SideAndRedZoneControls* sideControls() const { return m_sideControls; }
    AppIconButton* drawButton() const { return m_draw; }
    AppIconButton* splitButton() const { return m_split; }
    AppIconButton* undoButton() const { return m_undo; }
    CutEditBars* editBars() const { return m_editBars; }
    TelestratorCanvas* canvas() const { return m_canvas; }
    TelestratorToolbar* toolbar() const { return m_toolbar; }
    AppIconButton* editDrawingButton() const { return m_editDrawing; }
    AppIconButton* exportFrameButton() const { return m_exportFrame; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildUploadView(QWidget* parent);
    QWidget* buildProcessingView(QWidget* parent);
    QWidget* buildPlayerView(QWidget* parent);
    QWidget* buildControls(QWidget* parent);
    void attach();
    void refresh();
    void refreshChips();
    void refreshPosition();
    void refreshList();
    void placeLayout();
    void fitPlayerArea();
    void openGameMenu();
    QCoro::Task<void> chooseFromGameMenu(QPointer<PopupMenu> menu, QPointer<GameFilmController> controller);
    void openViewers();
    void openTeachTape();
    QCoro::Task<void> chooseAndOpenTeachTape(QList<FilmTape> tapes);
    void pushTapePlayer(const FilmTape& tape);
    void openClips();
    void openUpload();
    void refreshEditing();
    TelestratorToolbar* makeToolbar(bool withDelete);
    void openRowMenu(const QString& cutId);
    void renameSelected();
    void tagsForSelected();
    void trimSelected();
    void pickDownForSelected();
    void addToTape(QStringList cutIds);

    Game m_game;
    QString m_teamId;
    Dependencies m_dependencies;
    // The window's FilmScope's services, held while the screen lives.
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    GameFilmController* m_controller = nullptr;
    std::unique_ptr<GameFilmScreenPrompts> m_prompts;
    CutListView* m_cutList = nullptr;

    QWidget* m_content = nullptr;
    AppTopBar* m_topBar = nullptr;
    AppIconButton* m_whoWatched = nullptr;
    AppIconButton* m_help = nullptr;
    AppIconButton* m_clips = nullptr;
    AppIconButton* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_filmError = nullptr;
    QWidget* m_uploadView = nullptr;
    QLabel* m_uploadTitle = nullptr;
    QLabel* m_uploadLine = nullptr;
    AppButton* m_uploadButton = nullptr;
    QWidget* m_processingView = nullptr;
    QWidget* m_processingSpinner = nullptr;
    QLabel* m_processingTitle = nullptr;
    QLabel* m_processingLine = nullptr;
    AppButton* m_processingRemove = nullptr;
    QWidget* m_playerView = nullptr;
    QBoxLayout* m_panes = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_listPane = nullptr;
    QStackedWidget* m_playerArea = nullptr;
    QWidget* m_playerMessageBox = nullptr;
    QLabel* m_playerMessage = nullptr;
    AppButton* m_retry = nullptr;
    FilmPlayerView* m_view = nullptr;
    AnnotationOverlay* m_overlay = nullptr;
    QWidget* m_viewerButtons = nullptr;
    AppButton* m_teachTape = nullptr;
    AppButton* m_rawFilm = nullptr;
    QWidget* m_chips = nullptr;
    QWidget* m_chipsContent = nullptr;
    CutTimeline* m_timeline = nullptr;
    AppIconButton* m_previous = nullptr;
    AppIconButton* m_play = nullptr;
    AppIconButton* m_next = nullptr;
    AppIconButton* m_playAll = nullptr;
    QLabel* m_timeText = nullptr;
    QLabel* m_listMessage = nullptr;
    SideAndRedZoneControls* m_sideControls = nullptr;
    bool m_sideControlsCompact = false;
    AppIconButton* m_draw = nullptr;
    AppIconButton* m_split = nullptr;
    AppIconButton* m_undo = nullptr;
    CutEditBars* m_editBars = nullptr;
    QStackedWidget* m_controlsStack = nullptr;
    TelestratorToolbar* m_toolbar = nullptr;
    bool m_toolbarWithDelete = false;
    TelestratorCanvas* m_canvas = nullptr;
    AppIconButton* m_editDrawing = nullptr;
    AppIconButton* m_exportFrame = nullptr;
    std::shared_ptr<ShareService> m_share;
    // The chips the strip was built for.
    QString m_chipsKey;
};
