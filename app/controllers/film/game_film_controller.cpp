/*
 * Joins the parts of the game film screen. Values from the streams go to the film state, the cut
 * list or the playback session, mostly followed by emitState(), which brings the commands up to
 * date before it signals stateChanged. Actions of the user run the other way: they choose a cut in
 * the list, then set the session's stop, place and playing. The methods share the play-all mark,
 * the id of the loaded video and the player error. start() has to be called for values to come,
 * and dispose() closes the parts, after which isShown() is false and emitState() does nothing.
 */
#include "game_film_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/film/game_film_streams.h>
#include <app/controllers/film/player_watch_time.h>
#include <app/models/film/cut_list.h>
#include <app/models/film/film_spans.h>
#include <app/models/film/game_film_rules.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_upload_manager.h>


#include <QAction>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The game's film: a playback token for the video, and its stream address. The services stay
// held until the address is made; the address is made only while the screen that asked is open
// (the backend under the services may be gone once it has closed).
QCoro::Task<FilmPlaybackSession::Address> gameFilmAddress(FilmPlaybackService* playback, QString teamId, FilmVideo video,
                                                          std::shared_ptr<const void> /*services*/,
                                                          QPointer<const QObject> owner)
{
    // Thrown inside the coroutine, so the error reaches whoever awaits the address, not the code
    // that merely makes the task.
    if (playback == nullptr || !video.muxPlaybackId) {
        throw std::runtime_error("no playback");
    }
    const QString token = co_await playback->getPlaybackToken(teamId, std::optional<QString>(video.id));
    // The controller can be destroyed during the wait above. The guarded pointer is null then, and
    // playbackUrl() is not called.
    if (!owner) {
        throw std::runtime_error("the screen has closed");
    }
    co_return FilmPlaybackSession::Address{QUrl(playback->playbackUrl(*video.muxPlaybackId, token)), token};
}

// What the controller's own flows (the film's address, its removal) hold of its services; the
// parts hold theirs.
struct HeldServices {
    // Handed to the coroutines as a shared_ptr to const void: they need the ownership for as long
    // as they run, not the type.
    std::shared_ptr<FilmGamesService> games;
    std::shared_ptr<FilmPlaybackService> playback;
};

} // namespace

// The initializer of m_services reads m_dependencies, so m_dependencies has to be declared before
// it. The parts are made below in the order they need each other; the callbacks read members such
// as m_editing when called, so they may name a part that is made later. No stream runs before
// start().
GameFilmController::GameFilmController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)),
      m_services(std::make_shared<const HeldServices>(HeldServices{m_dependencies.games, m_dependencies.playback}))
{
    m_film = new GameFilmState(m_dependencies.game.id, m_dependencies.uploads, this);
    GameFilmStreams::Sink sink;
    sink.memberLoaded = [this](bool editor) { memberLoaded(editor); };
    sink.videosChanged = [this](const QList<FilmVideo>& videos) { videosChanged(videos); };
    sink.videosFailed = [this] { videosFailed(); };
    sink.cutsUpdated = [this](const ListUpdate<FilmCut>& update) { cutsUpdated(update); };
    // The stream has ended: a split or undo that waits for it syncs from a fresh read.
    sink.cutsEnded = [this] { m_editing->streamEnded(); };
    sink.tagsChanged = [this](const QHash<QString, QString>& labels) { tagsChanged(labels); };
    sink.annotationsChanged = [this](const QList<FilmAnnotation>& annotations) { annotationsChanged(annotations); };
    sink.watchSummariesChanged = [this](const QMap<QString, CutWatchSummary>& summaries) {
        watchSummariesChanged(summaries);
    };
    sink.publishedTapesChanged = [this](const QList<FilmTape>& tapes) { publishedTapesChanged(tapes); };
    // What the coach chose while the game was being read wins over what was stored.
    sink.gameRead = [this](const Game& game) { m_editing->storedGameRead(game); };
    m_streams = new GameFilmStreams(
        m_dependencies.teamId, m_dependencies.game.id,
        GameFilmStreams::Services{m_dependencies.games, m_dependencies.cuts, m_dependencies.drawings,
                                  m_dependencies.tapes, m_dependencies.watch, m_dependencies.teams},
        std::move(sink), [this] { return isShown(); }, failureHandler(), this);
    // Made before the list and the row menu, which are both given this pointer.
    m_links = new CutPlayLinks(m_dependencies.playbook, this);
    m_list = new GameCutList(m_links, this);
    FilmPlaybackSession::Options playback;
    playback.makePlayer = m_dependencies.makePlayer;
    playback.logTag = u"GameFilm"_s;
    // The recorder is moved out of m_dependencies, as the annotation timer is below, so neither
    // can be read from there afterwards.
    playback.recorder = std::move(m_dependencies.recorder);
    playback.keepWrite = m_dependencies.keepWrite;
    playback.lifecycle = m_dependencies.lifecycle;
    playback.flushOnPause = true;
    playback.plainPlay = true;
    playback.cueRule = FilmPlaybackSession::CueRule::whileNear;
    playback.annotationTimer = std::move(m_dependencies.annotationTimer);
    playback.commandOwner = this;
    playback.onFailure = failureHandler();
    playback.isShown = [this] { return isShown(); };
    m_session = new FilmPlaybackSession(std::move(playback), this);
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &GameFilmController::emitState);
    // Position ticks are passed on directly and skip emitState(), so the commands are not worked
    // out again on each of them.
    connect(m_session, &FilmPlaybackSession::positionChanged, this, [this] {
        if (isShown()) {
            emit positionChanged();
        }
    });
    connect(m_session, &FilmPlaybackSession::failed, this, [this] {
        // playerPhase() reports a failure for as long as this text is set; loadPlayer() clears it
        // when the film is loaded again.
        m_playerError = QString::fromUtf16(kLoadFailed);
        emitState();
    });
    connect(m_session, &FilmPlaybackSession::ended, this, &GameFilmController::onStop);
    connect(m_session, &FilmPlaybackSession::playToggled, this, [this](bool playing) {
        // Pausing leaves play-all.
        if (!playing) {
            m_playAll = false;
            emitState();
        }
    });
    // The selection goes to the visible cut at the new place. When cutIndexAt() finds none it
    // answers a negative index, which select() takes as clearing the selection.
    connect(m_session, &FilmPlaybackSession::jumpedBack, this, [this](double toSec) {
        m_list->select(cutIndexAt(m_list->visibleCuts(), toSec));
        emitState();
    });
    CutEditor::Dependencies editing;
    editing.teamId = m_dependencies.teamId;
    editing.game = m_dependencies.game;
    editing.cuts = m_dependencies.cuts;
    // The return type is spelled out so that the lambda hands on the list's own value by
    // reference; with a deduced type each call would copy the whole list of cuts.
    editing.storedCuts = [this]() -> const QList<FilmCut>& { return m_list->cuts(); };
    editing.games = m_dependencies.games;
    editing.isShown = [this] { return isShown(); };
    editing.downWrites = [this] { return m_list->downWrites(); };
    editing.onFailure = failureHandler();
    m_editing = new CutEditor(std::move(editing), this);
    connect(m_editing, &CutEditor::changed, this, [this] { emitState(); });
    connect(m_editing, &CutEditor::messageRequested, this, [this](const QString& text) { showMessage(text); });
    // The new cut may not have come through the stream yet, so it is left as a pending selection,
    // which the list carries out once a cuts value shows it.
    connect(m_editing, &CutEditor::splitWritten, this,
            [this](const QString& cutId) { m_list->setPendingSelection(cutId); });
    // The stop may be the end of the deleted cut and play-all would go on from its place, so both
    // are dropped along with the selection.
    connect(m_editing, &CutEditor::cutDeleted, this, [this] {
        m_session->setStop(std::nullopt);
        m_playAll = false;
        m_list->select(-1);
        emitState();
    });
    // Takes the session, the editor and the list as pointers, so it is made after those three.
    CutTrimPlayback::Dependencies trims;
    trims.session = m_session;
    trims.editor = m_editing;
    trims.list = m_list;
    trims.durationSec = [this] { return durationSec(); };
    trims.isShown = [this] { return isShown(); };
    m_trims = new CutTrimPlayback(std::move(trims), this);
    // A key's trim that could not be written: back to the range as stored.
    connect(m_editing, &CutEditor::trimFailed, this, [this](const QString& cutId) {
        m_trims->backToStored(cutId);
        emitState();
    });

    TelestrationController::Dependencies drawing;
    drawing.teamId = m_dependencies.teamId;
    drawing.gameId = m_dependencies.game.id;
    drawing.gameTitle = m_dependencies.game.title();
    drawing.drawings = m_dependencies.drawings;
    drawing.playback = m_dependencies.playback;
    drawing.share = m_dependencies.share;
    drawing.network = m_dependencies.network;
    drawing.compose = m_dependencies.compose;
    drawing.video = [this] { return video(); };
    // Looks among the live cuts, not the visible ones, so a filter does not change which cut a
    // drawing's time belongs to.
    drawing.cutAt = [this](double timeSec) -> std::optional<QString> {
        const QList<FilmCut> live = m_list->liveCuts();
        const qsizetype at = cutIndexAt(live, timeSec);
        return at >= 0 ? std::optional<QString>(live.at(at).id) : std::nullopt;
    };
    drawing.isShown = [this] { return isShown(); };
    drawing.onFailure = failureHandler();
    m_telestration = new TelestrationController(std::move(drawing), this);
    // A drawing belongs to its frame: while one is drawn, none fires.
    connect(m_telestration, &TelestrationController::changed, this, [this] {
        m_session->setCuesEnabled(!isDrawing());
        m_session->setTransportHeld(isDrawing());
        emitState();
    });
    connect(m_telestration, &TelestrationController::messageRequested, this,
            [this](const QString& text) { showMessage(text); });

    // The first argument is the key by which updateCommands() and the key bindings below look a
    // command up, so an id has to change in all those places together.
    addCommand(u"previousCut"_s, u"Previous cut"_s, u"skip_previous"_s, [this] { stepCut(-1); });
    addCommand(u"nextCut"_s, u"Next cut"_s, u"skip_next"_s, [this] { stepCut(1); });
    addCommand(u"playAll"_s, u"Play all cuts"_s, u"playlist_play"_s, [this] { playVisible(); });
    // Made without a text: updateCommands() fills it from clearText() and hides the command while
    // that is empty.
    addCommand(u"clearFilters"_s, QString(), QString(), [this] { clearFilters(); });
    addCommand(u"whoWatched"_s, u"Who watched"_s, u"visibility"_s, [this] { emit viewersRequested(); });
    addCommand(u"clips"_s, u"Plays (clips)"_s, u"video_library"_s, [this] { emit clipsRequested(); });
    addCommand(u"removeFilm"_s, u"Remove film from this game"_s, u"delete"_s, [this] { confirmDeleteFilm(); });
    addCommand(u"retryLoad"_s, u"Try again"_s, u"refresh"_s, [this] { retryLoad(); });
    addCommand(u"upload"_s, u"Upload game film"_s, u"upload"_s, [this] { emit uploadRequested(); });
    addCommand(u"watchTeachTape"_s, u"No teach tape yet"_s, u"school"_s, [this] {
        const QList<FilmTape> tapes = tapesForGame();
        if (!tapes.isEmpty()) {
            // The time watched so far is flushed and the film halted before another screen is
            // asked for, so the raw film does not play on behind the teach tape.
            m_session->watchTime()->flush();
            m_session->halt();
            emit teachTapeRequested(tapes);
        }
    });
    addCommand(u"watchRawFilm"_s, u"Watch raw film"_s, u"movie"_s, [this] { watchRawFilm(); });
    addCommand(u"split"_s, u"Split"_s, u"content_cut"_s, [this] { splitHere(); });
    addCommand(u"undoCut"_s, u"Undo last split"_s, u"undo"_s, [this] { undoCut(); });
    // Has no handler here; this class keeps its text and visibility up to date in
    // updateCommands().
    addCommand(u"showDeleted"_s, u"Show deleted"_s, u"delete_sweep"_s);
    setDestructiveCommand(command(u"removeFilm"_s), true);
    CutRowMenu::Dependencies menu;
    menu.commandOwner = this;
    menu.list = m_list;
    menu.editor = m_editing;
    menu.links = m_links;
    menu.canLink = m_dependencies.cuts != nullptr;
    menu.isShown = [this] { return isShown(); };
    menu.onFailure = failureHandler();
    m_rowMenu = new CutRowMenu(std::move(menu), this);
    connect(m_rowMenu, &CutRowMenu::addToTapeRequested, this, &GameFilmController::addToTapeRequested);
    connect(m_rowMenu, &CutRowMenu::messageRequested, this,
            [this](const QString& text, int durationMs) { showMessage(text, durationMs); });
    // Holds actions looked up by id, so it has to come after the addCommand() calls that make
    // them.
    GameFilmKeys::Shared keyed{m_session, command(u"previousCut"_s), command(u"nextCut"_s), command(u"split"_s),
                               command(u"undoCut"_s)};
    GameFilmKeys::Actions keyActions;
    keyActions.trimSelected = [this](double startDelta, double endDelta) { trimSelectedKey(startDelta, endDelta); };
    keyActions.undoStroke = [this] { m_telestration->undoStroke(); };
    keyActions.deleteSelected = [this] { deleteSelectedKey(); };
    keyActions.deselect = [this] { deselectKey(); };
    m_keys = new GameFilmKeys(this, keyed, std::move(keyActions), this);
    // Gives the commands their first state without signalling stateChanged. It reads the film
    // state, list, session, editor, telestration and keys, so it has to stay after the last of
    // them is made.
    updateCommands();
}

GameFilmController::~GameFilmController()
{
    // Closes the parts if the screen did not do so before; a second dispose() returns at once.
    dispose();
}

bool GameFilmController::isShown() const
{
    // Without an isShown callback the screen counts as shown until it is disposed. The disposed
    // mark is tested first, so the callback is no longer called after closing.
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void GameFilmController::start()
{
    // A second start would connect to the uploads again and start the streams twice.
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_dependencies.uploads) {
        detach(m_dependencies.uploads->ensureLoaded(), u"Couldn't load the uploads: "_s);
        // The connection is kept so that dispose() can cut it: the upload manager is shared and
        // may go on signalling after this screen has closed.
        m_uploadsConnection = connect(m_dependencies.uploads, &FilmUploadManager::changed, this, [this] { emitState(); });
    }
    m_streams->start();
}

void GameFilmController::memberLoaded(bool editor)
{
    // The parts take the role before emitState(), so what is worked out there does not mix the old
    // role with the new one.
    m_film->setMember(editor);
    m_editing->setEditor(editor);
    m_list->setEditor(editor);
    m_keys->setEditor(editor);
    emitState();
}

void GameFilmController::videosChanged(const QList<FilmVideo>& videos)
{
    if (!isShown()) {
        return;
    }
    m_film->setVideos(videos);
    emitState();
    // Asked after setVideos(), with the id of the film loaded last, so the answer rests on the new
    // videos. No answer leaves the player as it is.
    if (const std::optional<FilmVideo> film = m_film->filmToLoad(m_loadedVideoId)) {
        loadPlayer(*film);
    }
}

void GameFilmController::videosFailed()
{
    m_film->setVideosFailed();
    emitState();
}

void GameFilmController::cutsChanged(const QList<FilmCut>& cuts)
{
    // A head and tail of 0 say that no cut is known to be unchanged, so the list has to compare
    // the value as a whole.
    cutsUpdated(ListUpdate<FilmCut>{cuts, 0, 0});
}

void GameFilmController::cutsUpdated(const ListUpdate<FilmCut>& stored)
{
    // The list takes the value first, because the deleted spans and the changed run are read from
    // it. The collapsed timeline is dropped before emitState(), or a view asking for timeText()
    // would be answered from the old cuts. The editor comes last and gets the run as places in the
    // list's cuts, which therefore have to be the new ones already.
    m_list->update(stored);
    m_collapsed.reset();
    m_session->setSkippedFilm(deletedSpans(m_list->cuts()));
    emitState();
    m_editing->cutsDelivered(m_list->changedRun());
}

void GameFilmController::annotationsChanged(const QList<FilmAnnotation>& annotations)
{
    // Kept here besides the session's cues, since jumpToAnnotation() looks up the drawing at a
    // given time in this list.
    m_annotations = annotations;
    m_session->setCues(annotations);
    emitState();
}

void GameFilmController::tagsChanged(const QHash<QString, QString>& labels)
{
    m_list->setTagLabels(labels);
    emitState();
}

void GameFilmController::watchSummariesChanged(const QMap<QString, CutWatchSummary>& summaries)
{
    // Viewer counts are shown by the list's rows and no command depends on them, so emitState() is
    // not needed.
    m_list->setWatchSummaries(summaries);
}

void GameFilmController::publishedTapesChanged(const QList<FilmTape>& tapes)
{
    m_film->setPublishedTapes(tapes);
    emitState();
}

// ---- State ----

GameFilmController::PlayerPhase GameFilmController::playerPhase() const
{
    // The error is tested first: a player may still exist after a failure, and the phase would
    // otherwise read as ready.
    if (!m_playerError.isEmpty()) {
        return PlayerPhase::failed;
    }
    if (player() != nullptr) {
        return PlayerPhase::ready;
    }
    return m_session->state() == FilmPlaybackSession::State::loading ? PlayerPhase::loading : PlayerPhase::none;
}

double GameFilmController::positionSec() const
{
    // Until the player is ready the place counts as 0.0, also when there is no player, so callers
    // need no check of their own.
    const platform::VideoPlayer* film = player();
    return film != nullptr && film->status() == platform::VideoPlayer::Status::Ready ? film->position() : 0.0;
}

double GameFilmController::durationSec() const
{
    // The player's own duration wins once it is above 0. Before that the stored whole seconds of
    // the video serve, and 0.0 stands for not known.
    if (player() != nullptr && player()->duration() > 0.0) {
        return player()->duration();
    }
    const std::optional<FilmVideo> current = video();
    return current && current->durationSeconds ? static_cast<double>(*current->durationSeconds) : 0.0;
}

CollapsedTimeline GameFilmController::collapsed() const
{
    // Made again only when the cuts or the duration change: every tick asks for it.
    const double duration = durationSec();
    // cutsUpdated() drops the kept timeline; a new duration is noticed here. If the stored 3600
    // seconds give way to the player's 3599.8, the two differ and the timeline is made again, then
    // kept for the ticks that follow.
    if (!m_collapsed || m_collapsed->durationSec() != duration) {
        m_collapsed = CollapsedTimeline(deletedSpans(m_list->cuts()), duration);
    }
    return *m_collapsed;
}

QString GameFilmController::timeText() const
{
    // One timeline gives both the place and the length, so the two are measured on the same scale
    // and not on the film's own clock.
    const CollapsedTimeline timeline = collapsed();
    return filmTimeText(timeline.toCollapsed(positionSec()), timeline.visibleDuration());
}

QString GameFilmController::teachTapeText() const
{
    return teachTapeButtonText(tapesForGame().size());
}

void GameFilmController::emitState()
{
    // Callbacks of the parts may still come in while they are being closed; from then on they
    // change no command and signal nothing.
    if (m_disposed) {
        return;
    }
    // Comes before the signal, so a view that reads the actions on stateChanged finds them
    // current.
    updateCommands();
    emit stateChanged();
}

void GameFilmController::updateCommands()
{
    // Works out the commands from the present state of the parts and remembers nothing between
    // calls. A change to something read here shows in the commands only after another call, which
    // is why the methods that change state end in emitState().
    const bool hasPlayer = player() != nullptr;
    const bool hasVisible = !m_list->visibleCuts().isEmpty();
    const bool hasVideo = m_film->hasVideo();
    const bool ready = m_film->isReady();
    const bool drawing = isDrawing();
    // A drawing belongs to its frame: nothing steps the film under it.
    command(u"previousCut"_s)->setEnabled(hasVisible && !drawing);
    command(u"nextCut"_s)->setEnabled(hasVisible && !drawing);
    QAction* all = command(u"playAll"_s);
    all->setEnabled(hasPlayer && hasVisible);
    // The checked mark needs a checkable action; setting this again on later calls changes
    // nothing.
    all->setCheckable(true);
    all->setChecked(m_playAll);
    all->setToolTip(playAllToolTip());
    all->setText(playAllToolTip());
    QAction* clear = command(u"clearFilters"_s);
    clear->setText(clearText());
    clear->setVisible(!clear->text().isEmpty());
    command(u"whoWatched"_s)->setVisible(ready && isEditor());
    command(u"removeFilm"_s)->setVisible(hasVideo && isEditor());
    command(u"retryLoad"_s)->setVisible(!m_playerError.isEmpty());
    command(u"upload"_s)->setVisible(isEditor());
    QAction* split = command(u"split"_s);
    split->setVisible(isEditor() && ready && !isDrawing());
    // The editor is busy during a write, and a second split has to wait for it. Without a player
    // there is no place to split at.
    split->setEnabled(hasPlayer && !m_editing->isBusy());
    QAction* undo = command(u"undoCut"_s);
    undo->setVisible(isEditor() && ready && !isDrawing());
    undo->setEnabled(m_editing->canUndo());
    QAction* deleted = command(u"showDeleted"_s);
    deleted->setText(showDeletedText());
    deleted->setVisible(isEditor() && hasVideo);
    QAction* tape = command(u"watchTeachTape"_s);
    tape->setText(teachTapeText());
    tape->setEnabled(!tapesForGame().isEmpty());
    // Not being an editor is not enough: the member has to be loaded too, so the viewers' commands
    // are not offered while the role is still unknown.
    tape->setVisible(m_film->isMemberLoaded() && !isEditor());
    QAction* raw = command(u"watchRawFilm"_s);
    raw->setEnabled(hasPlayer);
    raw->setVisible(m_film->isMemberLoaded() && !isEditor());
    // The keys get the same facts as the commands, in the same pass, so a shortcut and its button
    // agree.
    m_keys->update(GameFilmKeys::State{isEditor(), drawing, hasPlayer, m_list->selectedIndex() >= 0,
                                       m_editing->isBusy(), !m_telestration->drawing().strokes.isEmpty()});
}

// ---- Filters and selection ----

void GameFilmController::toggleTag(const QString& tagId)
{
    m_list->toggleTag(tagId);
    filtersChanged();
}

void GameFilmController::toggleSideFilter(const QString& side)
{
    m_list->toggleSide(side);
    filtersChanged();
}

void GameFilmController::filtersChanged()
{
    // The list has cleared the selection with the filter, so play-all has no cut to go on from,
    // and the stop still set would halt the film at the end of a cut that is no longer selected.
    m_playAll = false;
    m_session->setStop(std::nullopt);
    emitState();
}

void GameFilmController::clearFilters()
{
    m_list->clearFilters();
    m_playAll = false;
    emitState();
}

void GameFilmController::deselectKey()
{
    // Without a selection the key changes nothing, so it leaves a running film and its stop alone.
    if (m_list->selectedIndex() < 0) {
        return;
    }
    m_session->setStop(std::nullopt);
    m_playAll = false;
    m_list->select(-1);
    emitState();
}

// ---- Playback ----

void GameFilmController::playCut(qsizetype index, bool keepPlaylist)
{
    const QList<FilmCut>& visible = m_list->visibleCuts();
    // Without a player, or with an index outside the visible cuts, nothing changes, the selection
    // included. Callers such as stepCut() and onStop() still test the bounds, because they have to
    // choose what happens at the end of the list.
    if (player() == nullptr || index < 0 || index >= visible.size()) {
        return;
    }
    // playVisible() and onStop() pass true to keep play-all going; a cut chosen in another way
    // ends it.
    if (!keepPlaylist) {
        m_playAll = false;
    }
    // A copy, since `visible` is the list's own value and the calls below hand control to other
    // parts while the cut's times are still needed.
    const FilmCut cut = visible.at(index);
    m_list->select(index);
    // The watch target changes before the seek and the play, so the time that follows counts for
    // this cut. A cut from 12.0 to 18.5 gets its stop at 18.5, then the film goes to 12.0 and
    // plays.
    watchCut(cut);
    m_session->setStop(cut.endSec);
    m_session->seekTo(cut.startSec);
    m_session->play();
    emitState();
}

void GameFilmController::stepCut(int direction)
{
    const QList<FilmCut>& visible = m_list->visibleCuts();
    if (visible.isEmpty()) {
        return;
    }
    // Stays -1 when no cut is found, which the bounds test at the end turns into doing nothing.
    qsizetype target = -1;
    // With a selection the step goes to its neighbour in the visible list, wherever the film
    // stands.
    if (m_list->selectedIndex() >= 0) {
        target = m_list->selectedIndex() + direction;
    } else if (direction < 0) {
        // Going back without a selection starts from the cut under the film's place: in the third
        // visible cut (index 2) the target is index 1. Between cuts there is none to step back
        // from.
        const qsizetype at = cutIndexAt(visible, positionSec());
        if (at < 0) {
            return;
        }
        target = at - 1;
    } else {
        const double t = positionSec();
        // Going forward without a selection takes the first visible cut that starts at or after
        // the place. With starts at 5, 20 and 40, a place of 20 gives the second cut, and 41 gives
        // none.
        for (qsizetype i = 0; i < visible.size(); ++i) {
            if (visible.at(i).startSec >= t) {
                target = i;
                break;
            }
        }
    }
    // The ends do not wrap round: previous from the first cut and next from the last do nothing.
    if (target >= 0 && target < visible.size()) {
        playCut(target);
    }
}

void GameFilmController::playVisible()
{
    if (m_list->visibleCuts().isEmpty()) {
        return;
    }
    // Set before playCut(), which is told to keep it, so the state signalled there already shows
    // play-all as on.
    m_playAll = true;
    playCut(0, true);
}

void GameFilmController::seek(double seconds)
{
    if (player() == nullptr) {
        return;
    }
    // A free seek leaves the cut being played: its stop would otherwise halt the film at a place
    // that no longer has a meaning.
    m_session->setStop(std::nullopt);
    m_playAll = false;
    m_session->hideCue();
    // The cut under the new place is marked in the list, yet the watch time below goes to the
    // whole game, since the cut was not chosen for playing.
    m_list->select(cutIndexAt(m_list->visibleCuts(), seconds));
    watchGame();
    m_session->seekTo(seconds);
    emitState();
}

void GameFilmController::endScrub()
{
    if (player() != nullptr) {
        player()->seekWaitingNow();
    }
}

void GameFilmController::pauseKey()
{
    if (player() == nullptr) {
        return;
    }
    m_playAll = false;
    m_session->pause();
}

void GameFilmController::watchRawFilm()
{
    // seek() has dropped the stop and play-all, so the film then runs on past the ends of cuts.
    // Play is called only when the film is not already running.
    seek(0.0);
    if (player() != nullptr && !m_session->isPlaying()) {
        m_session->play();
    }
}

void GameFilmController::onStop()
{
    // Outside play-all the film halts at the stop. In play-all the next visible cut follows: of 5
    // cuts, index 2 leads to 3, while after index 4 the sum is 5 and the run ends. If the
    // selection was cleared meanwhile, its index of -1 leads to 0, the first cut.
    if (!m_playAll) {
        m_session->halt();
    } else if (m_list->selectedIndex() + 1 < m_list->visibleCuts().size()) {
        playCut(m_list->selectedIndex() + 1, true);
    } else {
        m_playAll = false;
        m_session->halt();
    }
    emitState();
}

void GameFilmController::jumpToAnnotation(double seconds)
{
    if (player() == nullptr) {
        return;
    }
    m_playAll = false;
    // The stop is removed before the jump, as the drawing may lie outside the cut that set it.
    m_session->setStop(std::nullopt);
    m_session->halt();
    m_session->seekTo(seconds);
    const std::optional<FilmAnnotation> found = annotationAt(m_annotations, seconds, 0.01);
    // The film is halted, so the drawing is shown outright and does not wait for playback to reach
    // its time.
    if (found) {
        m_session->showCue(*found);
    }
    emitState();
}

// ---- Watch accounting ----

void GameFilmController::watchGame()
{
    // No cut id here, so the time counts for the game as a whole. The key carries m_loadedVideoId,
    // which loadPlayer() sets before a film is loaded.
    m_session->watchTime()->setTarget(WatchTargetKey(m_dependencies.teamId, m_dependencies.game.id, std::nullopt,
                                                     u"game"_s, std::nullopt, m_loadedVideoId));
}

void GameFilmController::watchCut(const FilmCut& cut)
{
    m_session->watchTime()->setTarget(WatchTargetKey(m_dependencies.teamId, m_dependencies.game.id, cut.id, u"cut"_s,
                                                     std::nullopt, m_loadedVideoId));
}

// ---- Loading ----

void GameFilmController::loadPlayer(const FilmVideo& video)
{
    // Set first, because the watch target below carries it and videosChanged() compares the next
    // videos with it.
    m_loadedVideoId = video.id;
    m_playerError.clear();
    FilmPlaybackSession::Source source;
    // The session may ask for the address again on a reload, so the lambda keeps its own copies.
    // The raw service pointer stays valid through `services`, while the controller is held weakly
    // so that a pending address does not keep it open.
    source.resolve = [playback = m_dependencies.playback.get(), team = m_dependencies.teamId, video,
                      services = m_services, owner = QPointer<const QObject>(this)] {
        return gameFilmAddress(playback, team, video, services, owner);
    };
    // Holds the playback service itself, so a token can still be forgotten after the controller is
    // gone.
    source.forgetToken = [playback = m_dependencies.playback](const QString& token) {
        if (playback != nullptr) {
            playback->forgetPlaybackToken(token);
        }
    };
    source.autoplay = false;
    source.reloadOnce = true;
    source.reloadAgainAfterSec = kRecoveredAfterSec;
    source.watchTarget = WatchTargetKey(m_dependencies.teamId, m_dependencies.game.id, std::nullopt, u"game"_s,
                                        std::nullopt, m_loadedVideoId);
    m_session->load(std::move(source));
}

void GameFilmController::retryLoad()
{
    const std::optional<FilmVideo> current = video();
    // A film that is not ready cannot be played yet, and a second load would cut into the one
    // still running.
    if (!current || current->status != FilmVideoStatus::ready
        || m_session->state() == FilmPlaybackSession::State::loading) {
        return;
    }
    loadPlayer(*current);
}

// ---- Removal ----

void GameFilmController::confirmDeleteFilm()
{
    const std::optional<FilmVideo> current = video();
    if (!current || !isEditor()) {
        return;
    }
    // The video and the services are passed by value: the removal concerns the film shown when it
    // was asked for, even if the videos change while the prompt is open.
    detach(removeFilm(*current, m_services), QString::fromUtf16(kRemoveFailed));
}

QCoro::Task<void> GameFilmController::removeFilm(FilmVideo video, std::shared_ptr<const void> /*services*/)
{
    // Taken before the first wait. After each wait the controller may be gone, so `self` is tested
    // before a member is touched.
    QPointer<GameFilmController> self(this);
    if (m_prompts == nullptr || m_dependencies.games == nullptr) {
        co_return;
    }
    ConfirmPrompt prompt;
    prompt.title = u"Remove film from this game?"_s;
    // The message depends on how many other games use the same film, this game not counted.
    prompt.message = removeFilmMessage(video.otherGameIds(m_dependencies.game.id).size());
    prompt.actionText = u"Remove"_s;
    prompt.destructive = true;
    ScreenPrompts* prompts = m_prompts;
    const bool confirmed = co_await prompts->confirm(prompt);
    // The order matters: isShown() reads members, so it may be called only once `self` is known to
    // be there.
    if (!confirmed || !self || !isShown()) {
        co_return;
    }
    // These locals live in the coroutine's frame and last through the wait even if the controller
    // does not; the unnamed services parameter keeps the service behind the pointer alive.
    FilmGamesService* games = m_dependencies.games.get();
    const QString team = m_dependencies.teamId;
    const QString gameId = m_dependencies.game.id;
    // A failure reaches detach(), which shows "Couldn't remove: " with it; the player stays.
    co_await games->unlinkVideoFromGame(team, gameId, video);
    if (!self || !isShown()) {
        co_return;
    }
    // Reached only when the unlinking succeeded. The id is forgotten so that the removed film no
    // longer counts as the loaded one.
    m_loadedVideoId.reset();
    m_session->release();
    emitState();
}

// ---- Closing ----

void GameFilmController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before the parts are closed, so whatever they call back while closing finds the screen
    // not shown and emitState() silent.
    m_disposed = true;
    // The watch recorder's last writes finish on their own; the recorder may go with the screen.
    m_session->watchTime()->dispose();
    disconnect(m_uploadsConnection);
    m_streams->cancel();
    // The stream no longer comes: a split or undo not yet shown syncs from a fresh read.
    m_editing->dispose();
    m_telestration->dispose();
    // Closed last: the watch time above is reached through the session, and the other parts may
    // still use it while they close.
    m_session->dispose();
}

// ---- Editing ----

void GameFilmController::splitHere()
{
    const std::optional<FilmVideo> current = video();
    // Tested again although the command is hidden or disabled in these cases, since its state
    // dates from the last updateCommands().
    if (!isEditor() || isDrawing() || !current || player() == nullptr) {
        return;
    }
    m_editing->split(current->id, positionSec(), durationSec());
}

void GameFilmController::undoCut()
{
    if (!isDrawing()) {
        m_editing->undo();
    }
}

// ---- A cut's menu and its play link ----

QCoro::Task<void> GameFilmController::openRowMenu(QString cutId, std::optional<QPoint> at)
{
    // No menu, and the task ends at once. After the wait no member is read, so the controller may
    // close while the menu is open.
    if (std::optional<CommandMenuPrompt> menu = m_rowMenu->open(cutId, at)) {
        co_await runChosenCommand(m_prompts, std::move(*menu));
    }
}

void GameFilmController::deleteSelectedKey()
{
    const std::optional<FilmCut> cut = selectedCut();
    // The key is held to the same limits as the other edits: an editor's role, no write under way
    // and no drawing open.
    if (cut && isEditor() && !m_editing->isBusy() && !isDrawing()) {
        deleteCut(*cut);
    }
}

void GameFilmController::trimSelectedKey(double startDelta, double endDelta)
{
    if (!isEditor() || isDrawing()) {
        return;
    }
    // A range comes back only when the selected cut could be trimmed; otherwise play-all and the
    // picture stay as they were.
    if (const std::optional<TimeSpan> range = m_trims->trimSelected(startDelta, endDelta)) {
        m_playAll = false;
        // The second argument says whether the end was moved: deltas of -0.5 and 0 pass false, 0
        // and 0.5 pass true.
        m_trims->preview(*range, endDelta != 0.0);
        emitState();
    }
}

bool GameFilmController::beginTrimSheet()
{
    // The role is tested first, so for a viewer the sheet is not begun at all and nothing has to
    // be undone.
    if (!isEditor() || !m_trims->beginSheet()) {
        return false;
    }
    m_playAll = false;
    emitState();
    return true;
}

// ---- Drawing ----

void GameFilmController::startDrawing(std::optional<FilmAnnotation> existing)
{
    if (player() == nullptr || !isEditor() || isDrawing()) {
        return;
    }
    m_playAll = false;
    m_session->setStop(std::nullopt);
    m_session->halt();
    m_session->watchTime()->flush();
    // Read after the halt, so a new drawing gets the place where the film was stopped. An existing
    // drawing keeps its own time, and the film is taken there.
    const double t = existing ? existing->timeSec : positionSec();
    if (existing) {
        m_session->seekTo(t);
    }
    m_session->hideCue();
    // Switched off before the drawing begins, so no stored drawing comes up in between; from then
    // on the telestration's changed signal keeps this in step with isDrawing().
    m_session->setCuesEnabled(false);
    // `existing` is moved away here, so its time had to be read into `t` before.
    m_telestration->begin(t, std::move(existing));
}

void GameFilmController::addedToTape(int cutCount, const std::optional<QString>& tapeId)
{
    // No tape id or a count of 0 shows no message. One cut reads "Added 1 cut to the tape", three
    // read "Added 3 cuts to the tape".
    if (tapeId && cutCount > 0 && isShown()) {
        showMessage(u"Added %1 %2 to the tape"_s.arg(cutCount).arg(cutCount == 1 ? u"cut"_s : u"cuts"_s));
    }
}
