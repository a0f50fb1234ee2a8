#pragma once

#include <app/controllers/screen_controller.h>
#include <app/controllers/film/cut_editor.h>
#include <app/controllers/film/cut_row_menu.h>
#include <app/controllers/film/cut_trim_playback.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/game_cut_list.h>
#include <app/controllers/film/game_film_keys.h>
#include <app/controllers/film/game_film_state.h>
#include <app/controllers/film/telestration_controller.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CutPlayLinks;
class GameFilmStreams;
class GameCutsModel;
class ModePlaybook;
class PlayLinkPrompts;
class FilmDrawingsService;
class FilmGamesService;
class FilmPlaybackService;
class FilmTapesService;
class FilmUploadManager;
class FilmWatchService;
class QNetworkAccessManager;
class ShareService;
class TeamService;

// The game film screen without its widgets: a coordinator of parts with one job each, saying what
// plays and when.
//
// The parts: GameFilmStreams follows the membership, the film, the cuts, tags, drawings, watch
// summaries and published tapes, and reads the game; GameFilmState holds the film, its upload, the
// role and the published tapes, and gives the body; GameCutList holds the play list (cuts, visible
// cuts, filters, selection, downs and rows); FilmPlaybackSession plays the film (player, loading,
// transport, skipping deleted film, the drawings' firing and the watch accounting); CutEditor edits
// the plays on its QUndoStack; CutTrimPlayback shows trims on the film; CutRowMenu is a row's menu
// and the cuts' links to plays; TelestrationController draws over a paused frame; GameFilmKeys
// gives the commands their keys.
//
// The body follows the video stream and the upload queue (body()); the film is loaded into the
// session when the stream's first video turns ready and differs from the loaded one. This
// controller says what plays: a cut up to its end, the visible cuts one after another, the whole
// film. A tick of the player moves the playhead only (positionChanged()): it never rebuilds the
// list, whose rows change on cuts, filters, selection, tags and viewer counts. A filter change ends
// cut and play-all playback.
//
// A load failure offers "Try again" (the command "retryLoad"), which loads again with a new token;
// a playback failure after a good load drops its token and loads once more at the same place before
// the error shows. Every edit comes back through the cuts stream; this controller never changes its
// own list.
//
// Every step after a wait goes on only while the screen is shown (Dependencies::isShown).
class GameFilmController : public ScreenController {
    Q_OBJECT
public:
    using Body = GameFilmState::Body;
    enum class PlayerPhase { none, loading, ready, failed };

    struct Dependencies {
        Game game;
        QString teamId;
        // The screen's services, each held together with what keeps it alive (a service of a
        // set the screen owns is shared with std::shared_ptr's aliasing constructor, so that it
        // holds the whole set). A flow the controller leaves running keeps them until it ends,
        // so that closing the screen never frees a service under a call waiting in it. Any may
        // be null in tests that feed the stream events themselves.
        std::shared_ptr<FilmGamesService> games;
        std::shared_ptr<FilmCutsService> cuts;
        std::shared_ptr<FilmDrawingsService> drawings;
        std::shared_ptr<FilmTapesService> tapes;
        std::shared_ptr<FilmWatchService> watch;
        std::shared_ptr<FilmPlaybackService> playback;
        std::shared_ptr<TeamService> teams;
        QPointer<FilmUploadManager> uploads;
        // The coach's playbook of the game's mode, whose plays cuts are linked to; none: nothing
        // to link to.
        QPointer<ModePlaybook> playbook;
        platform::VideoPlayerFactory makePlayer;
        // Watch accounting of this screen; none: nothing is recorded.
        std::unique_ptr<WatchSessionRecorder> recorder;
        // The drawing hold; none: a Qt timer.
        std::unique_ptr<TimerSource> annotationTimer;
        // Inactive and quitting flush the watch time.
        QPointer<AppLifecycle> lifecycle;
        // Keeps the watch writes started on closing and quitting until they end, so that the
        // application can wait for them before its stores close; none: they run on their own.
        std::function<void(QCoro::Task<void>)> keepWrite;
        std::function<bool()> isShown;
        // Exporting a drawn frame: where the file goes, the network the frame comes over and the
        // painter of the strokes; without a share service nothing is exported.
        std::shared_ptr<ShareService> share;
        std::shared_ptr<QNetworkAccessManager> network;
        FrameComposer compose;
    };

    static constexpr char16_t kFilmFailed[] = u"Couldn't load this game's film.";
    static constexpr char16_t kLoadFailed[] = u"Couldn't load the game film. Try again.";
    static constexpr char16_t kRemoveFailed[] = u"Couldn't remove: ";
    static constexpr int kAnnotationHoldMs = FilmPlaybackSession::kAnnotationHoldMs;
    // Seconds a film loaded again after a failure plays on before a later failure may load it again.
    static constexpr double kRecoveredAfterSec = 2.0;
    // Seeks made to one deleted span's end before the playhead is seen at or past it: a player
    // that keeps landing before the span then plays through it instead of seeking without end.
    static constexpr int kMaxSkipSeeks = FilmPlaybackSession::kMaxSkipSeeks;
    // What a press of a trim key moves an end by.
    static constexpr double kTrimStepSec = GameFilmKeys::kTrimStepSec;
    static constexpr const char16_t* kNoSplit = CutEditor::kNoSplit;
    static constexpr const char16_t* kUndoFailed = CutEditor::kUndoFailed;

    using SplitRecord = CutEditor::SplitRecord;

    // What the side-and-down sheet shows of a cut, read when it opens.
    using SideAndDownSheet = GameCutList::SideAndDownSheet;

    explicit GameFilmController(Dependencies dependencies, QObject* parent = nullptr);
    ~GameFilmController() override;

    void setPrompts(ScreenPrompts* prompts) { m_prompts = prompts; }
    void setPlayLinkPrompts(PlayLinkPrompts* prompts) { m_rowMenu->setPrompts(prompts); }

    // Subscribes to the membership, the film, the cuts, drawings and tags; once.
    void start();
    // Closes in order: life-cycle, watch recorder (a last flush), streams, timer, player.
    void dispose();

    // ---- Stream events (the subscriptions call these; tests may too) ----
    void memberLoaded(bool editor);
    void videosChanged(const QList<FilmVideo>& videos);
    void videosFailed();
    void cutsChanged(const QList<FilmCut>& cuts);
    // The same, with the run of cuts that changed since the value before (the stream's value).
    void cutsUpdated(const ListUpdate<FilmCut>& update);
    void annotationsChanged(const QList<FilmAnnotation>& annotations);
    void tagsChanged(const QHash<QString, QString>& labels);
    void watchSummariesChanged(const QMap<QString, CutWatchSummary>& summaries);
    void publishedTapesChanged(const QList<FilmTape>& tapes);

    // ---- State ----
    const Game& game() const { return m_dependencies.game; }
    const QString& teamId() const { return m_dependencies.teamId; }
    Body body() const { return m_film->body(); }
    bool isEditor() const { return m_film->isEditor(); }
    bool isMemberLoaded() const { return m_film->isMemberLoaded(); }
    std::optional<FilmVideo> video() const { return m_film->video(); }
    std::optional<UploadJob> uploadJob() const { return m_film->uploadJob(); }
    PlayerPhase playerPhase() const;
    // The film's playback: the player, its transport commands and what it shows.
    FilmPlaybackSession* session() const { return m_session; }
    platform::VideoPlayer* player() const { return m_session->player(); }
    const QString& playerError() const { return m_playerError; }
    // The play list: the cuts, visible cuts, filters, selection and rows.
    GameCutList* cutList() const { return m_list; }
    const QList<FilmCut>& cuts() const { return m_list->cuts(); }
    QList<FilmCut> liveCuts() const { return m_list->liveCuts(); }
    const QList<FilmCut>& visibleCuts() const { return m_list->visibleCuts(); }
    const QList<FilmAnnotation>& annotations() const { return m_annotations; }
    const QHash<QString, QString>& tagLabels() const { return m_list->tagLabels(); }
    GameCutsModel* cutsModel() const { return m_list->model(); }
    qsizetype selectedIndex() const { return m_list->selectedIndex(); }
    std::optional<FilmCut> selectedCut() const { return m_list->selectedCut(); }
    void setPendingSelection(const QString& cutId) { m_list->setPendingSelection(cutId); }
    const QSet<QString>& tagFilter() const { return m_list->tagFilter(); }
    const QSet<QString>& sideFilter() const { return m_list->sideFilter(); }
    bool isPlayingAll() const { return m_playAll; }
    std::optional<double> stopAt() const { return m_session->stopPoint(); }
    const std::optional<FilmAnnotation>& shownAnnotation() const { return m_session->shownAnnotation(); }
    // Drawing over a paused frame: the tool, colour, width and strokes, their save, delete and
    // export.
    TelestrationController* telestration() const { return m_telestration; }
    bool isDrawing() const { return m_telestration->isDrawing(); }
    double positionSec() const;
    // The player's duration once it knows one, else the video's.
    double durationSec() const;
    CollapsedTimeline collapsed() const;
    QString timeText() const;
    // Side chips ("O", "D", "ST" that some live cut has) and tag chips (first use).
    QStringList sideChips() const { return m_list->sideChips(); }
    QStringList tagChips() const { return m_list->tagChips(); }
    // "Clear · n/m" while a filter holds something, else empty.
    QString clearText() const { return m_list->clearText(); }
    QString playAllToolTip() const { return m_list->playAllToolTip(); }
    QList<FilmTape> tapesForGame() const { return m_film->tapesFor(m_list->cuts()); }
    QString teachTapeText() const;
    bool isPlaying() const { return m_session->isPlaying(); }

    // ---- What the user does ----
    void playCut(qsizetype index, bool keepPlaylist = false);
    void stepCut(int direction);
    void playVisible();
    void seek(double seconds);
    // A drag of the playhead let go: its last target, if it still waits behind a seek in flight,
    // goes out at once (while dragging, the player spaces the seeks to show pictures on the way).
    void endScrub();
    // The selection follows through the session's jumpedBack.
    void jumpBack(double seconds) { m_session->jumpBack(seconds); }
    void togglePlay() { m_session->togglePlay(); }
    void pauseKey();
    void holdSpeed(double speed) { m_session->holdSpeed(speed); }
    void holdRelease() { m_session->holdRelease(); }
    void shuttleKey() { m_session->shuttle(); }
    void deselectKey();
    void jumpToAnnotation(double seconds);
    void toggleTag(const QString& tagId);
    void toggleSideFilter(const QString& side);
    void clearFilters();
    void watchRawFilm();
    // The film's removal, asked first (editors; the game menu and the failed view).
    void confirmDeleteFilm();
    // Loads the film again with a new token after a load failure.
    void retryLoad();
    // The commands the film keys run (film_key_scheme.h), the session's first: an editor's arrows
    // trim the selected play (↑ / ↓ step plays), S splits, Ctrl+Z undoes a split (a stroke while
    // drawing), Delete deletes the selected play; a player's arrows step plays. While drawing,
    // nothing moves the film.
    QList<QAction*> keyCommands() const { return m_keys->commands(); }

    // ---- Editing (editors) ----
    // The editing of the plays; its undo stack holds the splits of this screen.
    CutEditor* cutEditor() const { return m_editing; }
    bool isBusy() const { return m_editing->isBusy(); }
    const std::optional<QString>& currentSide() const { return m_editing->currentSide(); }
    const QStringList& stickyTags() const { return m_editing->stickyTags(); }
    // The splits that undo can take back, oldest first.
    QList<SplitRecord> undoStack() const { return m_editing->splitRecords(); }
    QList<FilmCut> deletedCuts() const { return m_list->deletedCuts(); }
    // "Show deleted", with " (n)" while n cuts are deleted.
    QString showDeletedText() const { return m_list->showDeletedText(); }
    // The selected cut's number in the visible list (from 1); 0 without a selection.
    int selectedNumber() const { return m_list->selectedNumber(); }
    // The selection bar's title: the selected play's display name.
    QString selectionTitle() const { return m_list->selectionTitle(); }
    // The side-and-down chip of the selected cut: "Side & down" without one, else the side code
    // ("—" for none) and " · " with the down when the tags give one.
    QString downChipText() const { return m_list->downChipText(); }
    SideAndDownSheet sideAndDownSheet(const FilmCut& cut, int number) const
    {
        return GameCutList::sideAndDownSheet(cut, number);
    }

    // Splits the film at the playhead (S, "Split").
    void splitHere();
    // Undoes the newest split of this screen (Ctrl+Z, "Undo last split").
    void undoCut();
    void deleteCut(const FilmCut& cut) { m_editing->deleteCut(cut); }
    void deleteSelectedKey();
    void restoreCut(const FilmCut& cut) { m_editing->restoreCut(cut); }
    // Stores what the rename dialog closed with; the play's default name is stored as "".
    void renameCut(const FilmCut& cut, int number, const QString& text) { m_editing->renameCut(cut, number, text); }
    // A press of a trim key: the selected cut's start or end moved by the deltas.
    void trimSelectedKey(double startDelta, double endDelta);
    void toggleFlag(const FilmCut& cut) { m_editing->toggleFlag(cut); }
    // What the side-and-down sheet closed with: 1..4 pins that down, 0 unpins.
    void pinDown(const FilmCut& cut, int down) { m_editing->pinDown(cut, down); }
    // none clears the side.
    void setSide(const FilmCut& cut, std::optional<QString> side) { m_editing->setSide(cut, std::move(side)); }
    // The side given to new plays; none clears it.
    void setCurrentSide(std::optional<QString> side) { m_editing->setCurrentSide(std::move(side)); }
    // The sticky "Red Zone" tag given to new plays.
    void toggleSticky() { m_editing->toggleSticky(); }
    // The trim sheet: opening it stops playback; its previews play the new ends; its save writes
    // the range (awaited by the sheet, which shows a failure itself); closing it brings the downs
    // up to date.
    bool beginTrimSheet();
    void previewTrimStart(double start) { m_trims->previewStart(start); }
    void previewTrimEnd(double start, double end) { m_trims->previewEnd(start, end); }
    QCoro::Task<void> saveTrim(QString cutId, double start, double end)
    {
        return m_trims->save(std::move(cutId), start, end);
    }
    void trimSheetClosed() { m_trims->sheetClosed(); }
    // The tags sheet wrote the tags itself.
    void tagsSheetClosed() { m_trims->tagsSheetClosed(); }

    // ---- Drawing (editors) ----
    // Pauses on the playhead (or on the existing drawing's time) and starts drawing over it.
    void startDrawing(std::optional<FilmAnnotation> existing = std::nullopt);
    // What the add-to-tape sheet answered: a tape (its id), or none.
    void addedToTape(int cutCount, const std::optional<QString>& tapeId);

    // ---- A cut's menu and its links to playbook plays (editors) ----
    // The menu of a visible cut's row (editors): "Add to tape…", "Link to a play…", "Unlink" (a
    // linked cut) and "Delete"; its commands act on that cut.
    QCoro::Task<void> openRowMenu(QString cutId, std::optional<QPoint> at = std::nullopt);
    // The plays to link to and the chips' names.
    CutPlayLinks* playLinks() const { return m_links; }
    // Asks for a play of the playbook and stores it as the play the cut shows; a play chosen again
    // writes nothing. Confirms with "Linked to " and the play's name.
    void linkPlay(const FilmCut& cut) { m_rowMenu->linkPlay(cut); }
    // Removes the cut's link; the play itself is not touched.
    void unlinkPlay(const FilmCut& cut) { m_rowMenu->unlinkPlay(cut); }

    // How many players were made (loads started).
    int loadCount() const { return m_session->playersMade(); }

signals:
    // The body, the role, the player phase, chips, buttons or the shown drawing changed.
    void stateChanged();
    // The playhead moved or the player's state changed (tick): playhead, time text and buttons.
    void positionChanged();
    // Opens the viewers sheet, the teach tape chooser and player, the clips, the upload sheet.
    void viewersRequested();
    void teachTapeRequested(const QList<FilmTape>& tapes);
    void clipsRequested();
    void uploadRequested();
    // The row menu's "Add to tape…": the screen opens the add-to-tape sheet for these cuts.
    void addToTapeRequested(const QStringList& cutIds);

private:
    // A filter changed: cut and play-all playback end.
    void filtersChanged();
    void updateCommands();
    bool isShown() const;
    void emitState();
    // A cut's end reached (the session's stop): the next visible cut while playing all, else a pause.
    void onStop();
    void watchGame();
    void watchCut(const FilmCut& cut);
    void loadPlayer(const FilmVideo& video);
    QCoro::Task<void> removeFilm(FilmVideo video, std::shared_ptr<const void> services);

    Dependencies m_dependencies;
    // Every service of m_dependencies, held by each flow that waits on one of them.
    std::shared_ptr<const void> m_services;
    ScreenPrompts* m_prompts = nullptr;
    CutPlayLinks* m_links = nullptr;
    // A row's menu and the cuts' links to plays.
    CutRowMenu* m_rowMenu = nullptr;
    // How trims show on the film.
    CutTrimPlayback* m_trims = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    GameCutList* m_list = nullptr;

    // The film, its upload, the role and the published tapes.
    GameFilmState* m_film = nullptr;
    // collapsed(), kept until the cuts or the duration change.
    mutable std::optional<CollapsedTimeline> m_collapsed;
    QList<FilmAnnotation> m_annotations;
    CutEditor* m_editing = nullptr;
    TelestrationController* m_telestration = nullptr;
    GameFilmKeys* m_keys = nullptr;

    FilmPlaybackSession* m_session = nullptr;
    std::optional<QString> m_loadedVideoId;
    QString m_playerError;

    bool m_playAll = false;

    // The streams and first reads.
    GameFilmStreams* m_streams = nullptr;
    QMetaObject::Connection m_uploadsConnection;
};
