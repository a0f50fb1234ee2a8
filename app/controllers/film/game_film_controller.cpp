#include "game_film_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/cut_play_links.h>
#include <app/models/film/cut_list.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/system_film_tags.h>
#include <app/models/film/film_spans.h>
#include <app/models/film/film_tag.h>
#include <app/models/film/game_film_rules.h>
#include <app/models/film/tape_watching.h>
#include <app/models/film/team_member.h>
#include <app/models/film/watch_target_key.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/film_watch_service.h>
#include <app/services/team_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/app_lifecycle.h>
#include <app/utils/qt_timer_source.h>

#include <platform/log.h>

#include <QAction>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Every seek of the screen goes to whole milliseconds.
double wholeMs(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

const QStringList kSides{u"O"_s, u"D"_s, u"ST"_s};

// Seeks without waiting for the answer: a seek that a later one supersedes answers false, which
// is no failure.
QCoro::Task<void> seekQuietly(QPointer<platform::VideoPlayer> player, double seconds)
{
    if (player) {
        platform::VideoPlayer* target = player.data();
        co_await target->seek(seconds);
    }
}

// What the controller's flows hold of its services.
struct HeldServices {
    std::shared_ptr<FilmGamesService> games;
    std::shared_ptr<FilmCutsService> cuts;
    std::shared_ptr<FilmDrawingsService> drawings;
    std::shared_ptr<FilmTapesService> tapes;
    std::shared_ptr<FilmWatchService> watch;
    std::shared_ptr<FilmPlaybackService> playback;
    std::shared_ptr<TeamService> teams;
};

} // namespace

GameFilmController::GameFilmController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)),
      m_services(std::make_shared<const HeldServices>(HeldServices{
          m_dependencies.games, m_dependencies.cuts, m_dependencies.drawings, m_dependencies.tapes, m_dependencies.watch,
          m_dependencies.playback, m_dependencies.teams}))
{
    m_links = new CutPlayLinks(m_dependencies.playbook, this);
    m_list = new GameCutList(m_links, this);
    if (!m_dependencies.annotationTimer) {
        m_dependencies.annotationTimer = std::make_unique<QtTimerSource>();
    }
    CutEditor::Dependencies editing;
    editing.teamId = m_dependencies.teamId;
    editing.game = m_dependencies.game;
    editing.cuts = m_dependencies.cuts;
    editing.storedCuts = [this]() -> const QList<FilmCut>& { return m_list->cuts(); };
    editing.games = m_dependencies.games;
    editing.isShown = [this] { return isShown(); };
    editing.downWrites = [this] { return m_list->downWrites(); };
    editing.onFailure = failureHandler();
    m_editing = new CutEditor(std::move(editing), this);
    connect(m_editing, &CutEditor::changed, this, [this] { emitState(); });
    connect(m_editing, &CutEditor::messageRequested, this, [this](const QString& text) { showMessage(text); });
    connect(m_editing, &CutEditor::splitWritten, this,
            [this](const QString& cutId) { m_list->setPendingSelection(cutId); });
    connect(m_editing, &CutEditor::cutDeleted, this, [this] {
        m_stopAt.reset();
        m_playAll = false;
        m_list->select(-1);
        emitState();
    });
    connect(m_editing, &CutEditor::trimFailed, this, &GameFilmController::onTrimFailed);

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
    drawing.cutAt = [this](double timeSec) -> std::optional<QString> {
        const QList<FilmCut> live = m_list->liveCuts();
        const qsizetype at = cutIndexAt(live, timeSec);
        return at >= 0 ? std::optional<QString>(live.at(at).id) : std::nullopt;
    };
    drawing.isShown = [this] { return isShown(); };
    drawing.onFailure = failureHandler();
    m_telestration = new TelestrationController(std::move(drawing), this);
    connect(m_telestration, &TelestrationController::changed, this, [this] { emitState(); });
    connect(m_telestration, &TelestrationController::messageRequested, this,
            [this](const QString& text) { showMessage(text); });

    addCommand(u"previousCut"_s, u"Previous cut"_s, u"skip_previous"_s, [this] { stepCut(-1); });
    addCommand(u"togglePlay"_s, u"Play"_s, u"play_arrow"_s, [this] { togglePlay(); });
    addCommand(u"nextCut"_s, u"Next cut"_s, u"skip_next"_s, [this] { stepCut(1); });
    addCommand(u"playAll"_s, u"Play all cuts"_s, u"playlist_play"_s, [this] { playVisible(); });
    addCommand(u"clearFilters"_s, QString(), QString(), [this] { clearFilters(); });
    addCommand(u"whoWatched"_s, u"Who watched"_s, u"visibility"_s, [this] { emit viewersRequested(); });
    addCommand(u"clips"_s, u"Plays (clips)"_s, u"video_library"_s, [this] { emit clipsRequested(); });
    addCommand(u"removeFilm"_s, u"Remove film from this game"_s, u"delete"_s, [this] { confirmDeleteFilm(); });
    addCommand(u"retryLoad"_s, u"Try again"_s, u"refresh"_s, [this] { retryLoad(); });
    addCommand(u"upload"_s, u"Upload game film"_s, u"upload"_s, [this] { emit uploadRequested(); });
    addCommand(u"watchTeachTape"_s, u"No teach tape yet"_s, u"school"_s, [this] {
        const QList<FilmTape> tapes = tapesForGame();
        if (!tapes.isEmpty()) {
            flushWatch();
            if (m_player) {
                m_player->pause();
            }
            emit teachTapeRequested(tapes);
        }
    });
    addCommand(u"watchRawFilm"_s, u"Watch raw film"_s, u"movie"_s, [this] { watchRawFilm(); });
    addCommand(u"split"_s, u"Split"_s, u"content_cut"_s, [this] { splitHere(); });
    addCommand(u"undoCut"_s, u"Undo last split"_s, u"undo"_s, [this] { undoCut(); });
    addCommand(u"showDeleted"_s, u"Show deleted"_s, u"delete_sweep"_s);
    setDestructiveCommand(command(u"removeFilm"_s), true);
    // A cut's row menu: each command acts on the cut whose menu was opened last.
    addCommand(u"addCutToTape"_s, u"Add to tape…"_s, u"playlist_add"_s, [this] {
        if (m_menuCut) {
            emit addToTapeRequested({m_menuCut->id});
        }
    });
    addCommand(u"linkPlay"_s, u"Link to a play…"_s, u"link"_s, [this] {
        if (m_menuCut) {
            linkPlay(*m_menuCut);
        }
    });
    addCommand(u"unlinkPlay"_s, u"Unlink"_s, u"link_off"_s, [this] {
        if (m_menuCut) {
            unlinkPlay(*m_menuCut);
        }
    });
    addCommand(u"deleteCut"_s, u"Delete"_s, u"delete"_s, [this] {
        if (m_menuCut) {
            deleteCut(*m_menuCut);
        }
    });
    for (const QString& name : {u"addCutToTape"_s, u"linkPlay"_s, u"unlinkPlay"_s, u"deleteCut"_s}) {
        setCommandMenuId(command(name), u"row-"_s + name);
    }
    setDestructiveCommand(command(u"deleteCut"_s), true);
    updateCommands();
}

GameFilmController::~GameFilmController()
{
    dispose();
}

bool GameFilmController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void GameFilmController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_dependencies.lifecycle) {
        m_lifecycleConnection = connect(m_dependencies.lifecycle, &AppLifecycle::stateChanged, this,
                                        [this](AppLifecycle::State state) { onLifecycle(static_cast<int>(state)); });
    }
    if (m_dependencies.uploads) {
        detach(m_dependencies.uploads->ensureLoaded(), u"Couldn't load the uploads: "_s);
        m_uploadsConnection = connect(m_dependencies.uploads, &FilmUploadManager::changed, this, [this] { emitState(); });
    }
    if (m_dependencies.teams != nullptr) {
        detach(loadMember(m_services), u"Couldn't load your role: "_s);
    }
    subscribe();
    if (m_dependencies.games != nullptr) {
        detach(loadGame(m_services), u"Couldn't load the game: "_s);
    }
}

void GameFilmController::subscribe()
{
    const QString& team = m_dependencies.teamId;
    const QString& gameId = m_dependencies.game.id;
    if (m_dependencies.games != nullptr) {
        m_videosSub = m_dependencies.games->gameFilmStream(
            team, gameId, this, [this](const QList<FilmVideo>& videos) { videosChanged(videos); },
            [this](const FilmServiceException&) { videosFailed(); });
    }
    if (m_dependencies.cuts != nullptr) {
        m_cutsSub = m_dependencies.cuts->cutsUpdateStream(
            team, gameId, this, [this](const ListUpdate<FilmCut>& update) { cutsUpdated(update); },
            [this](const FilmServiceException& error) {
                // The stream has ended: a split or undo that waits for it syncs from a fresh read.
                if (error.kind() == FilmServiceException::Kind::Database) {
                    m_editing->streamEnded();
                }
            });
        m_tagsSub = m_dependencies.cuts->filmTagsStream(team, this, [this](const QList<FilmTag>& tags) {
            QHash<QString, QString> labels;
            for (const FilmTag& tag : tags) {
                labels.insert(tag.id, tag.label);
            }
            tagsChanged(labels);
        });
    }
    if (m_dependencies.drawings != nullptr) {
        m_annotationsSub = m_dependencies.drawings->annotationsStream(
            team, gameId, this, [this](const QList<FilmAnnotation>& annotations) { annotationsChanged(annotations); });
    }
}

QCoro::Task<void> GameFilmController::loadMember(std::shared_ptr<const void> /*services*/)
{
    QPointer<GameFilmController> self(this);
    TeamService* teams = m_dependencies.teams.get();
    const QString team = m_dependencies.teamId;
    std::optional<bool> editor;
    try {
        const std::optional<TeamMember> member = co_await teams->myMember(team);
        editor = member ? member->canEdit() : true;
    } catch (const std::exception& error) {
        platform::logLine(u"[GameFilm] membership read failed: "_s + cloud_error_text::loggable(error));
    }
    if (!self || !isShown() || !editor) {
        co_return;
    }
    memberLoaded(*editor);
    if (*editor) {
        if (m_dependencies.watch != nullptr) {
            m_summariesSub = m_dependencies.watch->cutWatchSummariesStream(
                team, m_dependencies.game.id, this,
                [this](const QMap<QString, CutWatchSummary>& summaries) { watchSummariesChanged(summaries); });
        }
        if (m_dependencies.cuts != nullptr) {
            try {
                co_await m_dependencies.cuts->ensureSystemTags(team);
            } catch (const std::exception& error) {
                platform::logLine(u"[GameFilm] system tags failed: "_s + cloud_error_text::loggable(error));
            }
        }
    } else if (m_dependencies.tapes != nullptr) {
        m_tapesSub = m_dependencies.tapes->publishedTapesStream(
            team, this, [this](const QList<FilmTape>& tapes) { publishedTapesChanged(tapes); });
    }
}

QCoro::Task<void> GameFilmController::loadGame(std::shared_ptr<const void> /*services*/)
{
    QPointer<GameFilmController> self(this);
    FilmGamesService* games = m_dependencies.games.get();
    std::optional<Game> game;
    try {
        game = co_await games->getGame(m_dependencies.teamId, m_dependencies.game.id);
    } catch (const std::exception& error) {
        platform::logLine(u"[GameFilm] game read failed: "_s + cloud_error_text::loggable(error));
    }
    if (!self || !isShown() || !game) {
        co_return;
    }
    // What the coach chose while the game was being read wins over what was stored.
    m_editing->storedGameRead(*game);
}

void GameFilmController::memberLoaded(bool editor)
{
    m_editor = editor;
    m_editing->setEditor(editor);
    m_memberLoaded = true;
    m_list->setEditor(editor);
    emitState();
}

void GameFilmController::videosChanged(const QList<FilmVideo>& videos)
{
    if (!isShown()) {
        return;
    }
    m_videos = videos;
    emitState();
    if (!videos.isEmpty() && videos.first().status == FilmVideoStatus::ready && videos.first().id != m_loadedVideoId) {
        loadPlayer(videos.first());
    }
}

void GameFilmController::videosFailed()
{
    m_filmError = true;
    emitState();
}

void GameFilmController::cutsChanged(const QList<FilmCut>& cuts)
{
    cutsUpdated(ListUpdate<FilmCut>{cuts, 0, 0});
}

void GameFilmController::cutsUpdated(const ListUpdate<FilmCut>& stored)
{
    m_list->update(stored);
    m_collapsed.reset();
    emitState();
    m_editing->cutsDelivered(m_list->changedRun());
}

void GameFilmController::annotationsChanged(const QList<FilmAnnotation>& annotations)
{
    m_annotations = annotations;
    emitState();
}

void GameFilmController::tagsChanged(const QHash<QString, QString>& labels)
{
    m_list->setTagLabels(labels);
    emitState();
}

void GameFilmController::watchSummariesChanged(const QMap<QString, CutWatchSummary>& summaries)
{
    m_list->setWatchSummaries(summaries);
}

void GameFilmController::publishedTapesChanged(const QList<FilmTape>& tapes)
{
    m_published = tapes;
    emitState();
}

// ---- State ----

GameFilmController::Body GameFilmController::body() const
{
    if (m_filmError) {
        return Body::filmError;
    }
    if (!m_videos) {
        return Body::waiting;
    }
    const std::optional<FilmVideo> first = video();
    if (first && (first->status == FilmVideoStatus::ready || !uploadJob())) {
        return first->status == FilmVideoStatus::ready ? Body::player : Body::processing;
    }
    return Body::upload;
}

std::optional<FilmVideo> GameFilmController::video() const
{
    if (!m_videos || m_videos->isEmpty()) {
        return std::nullopt;
    }
    return m_videos->first();
}

std::optional<UploadJob> GameFilmController::uploadJob() const
{
    return m_dependencies.uploads ? m_dependencies.uploads->jobForGame(m_dependencies.game.id) : std::nullopt;
}

GameFilmController::PlayerPhase GameFilmController::playerPhase() const
{
    if (!m_playerError.isEmpty()) {
        return PlayerPhase::failed;
    }
    if (m_player) {
        return PlayerPhase::ready;
    }
    return m_loading ? PlayerPhase::loading : PlayerPhase::none;
}

bool GameFilmController::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

double GameFilmController::positionSec() const
{
    return m_player && m_player->status() == platform::VideoPlayer::Status::Ready ? m_player->position() : 0.0;
}

double GameFilmController::durationSec() const
{
    if (m_player && m_player->duration() > 0.0) {
        return m_player->duration();
    }
    const std::optional<FilmVideo> current = video();
    return current && current->durationSeconds ? static_cast<double>(*current->durationSeconds) : 0.0;
}

CollapsedTimeline GameFilmController::collapsed() const
{
    // Made again only when the cuts or the duration change: every tick asks for it.
    const double duration = durationSec();
    if (!m_collapsed || m_collapsed->durationSec() != duration) {
        m_collapsed = CollapsedTimeline(deletedSpans(m_list->cuts()), duration);
    }
    return *m_collapsed;
}

QString GameFilmController::timeText() const
{
    const CollapsedTimeline timeline = collapsed();
    return filmTimeText(timeline.toCollapsed(positionSec()), timeline.visibleDuration());
}

QList<FilmTape> GameFilmController::tapesForGame() const
{
    if (m_published.isEmpty()) {
        return {};
    }
    QSet<QString> ids;
    for (const FilmCut& cut : m_list->cuts()) {
        ids.insert(cut.id);
    }
    return ::tapesForGame(m_published, ids);
}

QString GameFilmController::teachTapeText() const
{
    return teachTapeButtonText(tapesForGame().size());
}

void GameFilmController::emitState()
{
    if (m_disposed) {
        return;
    }
    updateCommands();
    emit stateChanged();
}

void GameFilmController::updateCommands()
{
    const bool hasPlayer = m_player != nullptr;
    const bool hasVisible = !m_list->visibleCuts().isEmpty();
    // The first video, looked at where it lies rather than copied (the state is updated after every
    // change); only what the commands ask of it is kept.
    const bool hasVideo = m_videos && !m_videos->isEmpty();
    const bool ready = hasVideo && m_videos->constFirst().status == FilmVideoStatus::ready;
    command(u"previousCut"_s)->setEnabled(hasVisible);
    command(u"nextCut"_s)->setEnabled(hasVisible);
    updateTransport();
    QAction* all = command(u"playAll"_s);
    all->setEnabled(hasPlayer && hasVisible);
    all->setCheckable(true);
    all->setChecked(m_playAll);
    all->setToolTip(playAllToolTip());
    all->setText(playAllToolTip());
    QAction* clear = command(u"clearFilters"_s);
    clear->setText(clearText());
    clear->setVisible(!clear->text().isEmpty());
    command(u"whoWatched"_s)->setVisible(ready && m_editor);
    command(u"removeFilm"_s)->setVisible(hasVideo && m_editor);
    command(u"retryLoad"_s)->setVisible(!m_playerError.isEmpty());
    command(u"upload"_s)->setVisible(m_editor);
    QAction* split = command(u"split"_s);
    split->setVisible(m_editor && ready && !isDrawing());
    split->setEnabled(hasPlayer && !m_editing->isBusy());
    QAction* undo = command(u"undoCut"_s);
    undo->setVisible(m_editor && ready && !isDrawing());
    undo->setEnabled(m_editing->canUndo());
    QAction* deleted = command(u"showDeleted"_s);
    deleted->setText(showDeletedText());
    deleted->setVisible(m_editor && hasVideo);
    QAction* tape = command(u"watchTeachTape"_s);
    tape->setText(teachTapeText());
    tape->setEnabled(!tapesForGame().isEmpty());
    tape->setVisible(m_memberLoaded && !m_editor);
    QAction* raw = command(u"watchRawFilm"_s);
    raw->setEnabled(hasPlayer);
    raw->setVisible(m_memberLoaded && !m_editor);
}

void GameFilmController::updateTransport()
{
    QAction* play = command(u"togglePlay"_s);
    play->setEnabled(m_player != nullptr);
    const bool playing = isPlaying();
    if (playing != (commandIconName(play) == u"pause"_s)) {
        play->setText(playing ? u"Pause"_s : u"Play"_s);
        setCommandIconName(play, playing ? u"pause"_s : u"play_arrow"_s);
    }
    command(u"watchRawFilm"_s)->setEnabled(m_player != nullptr);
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
    m_playAll = false;
    m_stopAt.reset();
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
    if (m_list->selectedIndex() < 0) {
        return;
    }
    m_stopAt.reset();
    m_playAll = false;
    m_list->select(-1);
    emitState();
}

// ---- Playback ----

void GameFilmController::seekPlayer(double seconds)
{
    m_lastSkipEnd.reset();
    m_skipSeeksTo.reset();
    m_skipSeekCount = 0;
    issueSeek(seconds);
}

void GameFilmController::issueSeek(double seconds)
{
    // A seek breaks the run of forward ticks that drawings are passed over in.
    forgetTickTrail();
    detach(seekQuietly(QPointer<platform::VideoPlayer>(m_player.get()), wholeMs(seconds)), u"Couldn't seek: "_s);
}

void GameFilmController::forgetTickTrail()
{
    m_lastPlayingTick.reset();
}

void GameFilmController::playCut(qsizetype index, bool keepPlaylist)
{
    const QList<FilmCut>& visible = m_list->visibleCuts();
    if (!m_player || index < 0 || index >= visible.size()) {
        return;
    }
    if (!keepPlaylist) {
        m_playAll = false;
    }
    const FilmCut cut = visible.at(index);
    m_list->select(index);
    m_stopAt = cut.endSec;
    watchCut(cut);
    seekPlayer(cut.startSec);
    m_player->play();
    emitState();
}

void GameFilmController::stepCut(int direction)
{
    const QList<FilmCut>& visible = m_list->visibleCuts();
    if (visible.isEmpty()) {
        return;
    }
    qsizetype target = -1;
    if (m_list->selectedIndex() >= 0) {
        target = m_list->selectedIndex() + direction;
    } else if (direction < 0) {
        const qsizetype at = cutIndexAt(visible, positionSec());
        if (at < 0) {
            return;
        }
        target = at - 1;
    } else {
        const double t = positionSec();
        for (qsizetype i = 0; i < visible.size(); ++i) {
            if (visible.at(i).startSec >= t) {
                target = i;
                break;
            }
        }
    }
    if (target >= 0 && target < visible.size()) {
        playCut(target);
    }
}

void GameFilmController::playVisible()
{
    if (m_list->visibleCuts().isEmpty()) {
        return;
    }
    m_playAll = true;
    playCut(0, true);
}

void GameFilmController::seek(double seconds)
{
    if (!m_player) {
        return;
    }
    m_stopAt.reset();
    m_playAll = false;
    hideAnnotation();
    m_lastFired.reset();
    m_list->select(cutIndexAt(m_list->visibleCuts(), seconds));
    watchGame();
    breakStreak();
    seekPlayer(seconds);
    emitState();
}

void GameFilmController::endScrub()
{
    if (m_player) {
        m_player->seekWaitingNow();
    }
}

void GameFilmController::jumpBack(double seconds)
{
    if (!m_player || m_player->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    const double t = std::clamp(positionSec() - seconds, 0.0, std::max(0.0, durationSec()));
    hideAnnotation();
    m_lastFired.reset();
    breakStreak();
    m_list->select(cutIndexAt(m_list->visibleCuts(), t));
    seekPlayer(t);
    emitState();
}

void GameFilmController::togglePlay()
{
    if (!m_player) {
        return;
    }
    if (m_player->isPlaying()) {
        m_playAll = false;
        m_player->pause();
        flushWatch();
    } else {
        m_stopAt.reset();
        hideAnnotation();
        m_player->setRate(1.0);
        m_player->play();
    }
    emitState();
}

void GameFilmController::pauseKey()
{
    if (!m_player) {
        return;
    }
    m_playAll = false;
    m_player->setRate(1.0);
    if (m_player->isPlaying()) {
        m_player->pause();
        flushWatch();
    }
    emitState();
}

void GameFilmController::holdSpeed(double speed)
{
    if (!m_player) {
        return;
    }
    hideAnnotation();
    m_player->setRate(speed);
    if (!m_player->isPlaying()) {
        m_player->play();
    }
}

void GameFilmController::holdRelease()
{
    if (m_player) {
        m_player->setRate(1.0);
    }
}

void GameFilmController::shuttleKey()
{
    if (m_player) {
        holdSpeed(nextShuttleSpeed(m_player->rate()));
    }
}

void GameFilmController::watchRawFilm()
{
    seek(0.0);
    if (m_player && !m_player->isPlaying()) {
        m_player->play();
    }
}

FilmShortcutActions GameFilmController::shortcuts()
{
    FilmShortcutActions actions;
    actions.pause = [this] { pauseKey(); };
    actions.deselect = [this] { deselectKey(); };
    if (isDrawing()) {
        // A drawing belongs to its frame: nothing moves the playhead, and undo takes back a stroke.
        actions.undo = [this] { m_telestration->undoStroke(); };
        return actions;
    }
    actions.togglePlay = [this] { togglePlay(); };
    actions.jumpBack = [this](double seconds) { jumpBack(seconds); };
    actions.shuttle = [this] { shuttleKey(); };
    actions.previous = [this] { stepCut(-1); };
    actions.next = [this] { stepCut(1); };
    if (m_editor) {
        actions.split = [this] { splitHere(); };
        actions.undo = [this] { undoCut(); };
        actions.remove = [this] { deleteSelectedKey(); };
        actions.trimStart = [this](double delta) { trimSelectedKey(delta, 0.0); };
        actions.trimEnd = [this](double delta) { trimSelectedKey(0.0, delta); };
    }
    return actions;
}

// ---- The tick ----

void GameFilmController::onTick()
{
    if (!m_player || m_player->status() == platform::VideoPlayer::Status::Opening
        || m_player->status() == platform::VideoPlayer::Status::Closed) {
        return;
    }
    if (m_player->hasError()) {
        // A failure after a good load (an expired token, a stream the media library dropped
        // after a seek): drop the token and load once more at the same place, playing if it
        // played, before the error shows. A film that failed again before it played on from
        // there shows the error.
        const std::optional<FilmVideo> current = video();
        const double at = m_player->position();
        if (!m_reloadedAfterFailure && current && m_loadedVideoId == current->id) {
            m_reloadedAfterFailure = true;
            m_reloadedFrom = at;
            if (m_dependencies.playback != nullptr && !m_token.isEmpty()) {
                m_dependencies.playback->forgetPlaybackToken(m_token);
            }
            loadPlayer(*current, at, m_playingAtLastTick);
        } else {
            releasePlayer();
            m_playerError = QString::fromUtf16(kLoadFailed);
            emitState();
        }
        return;
    }
    const std::optional<double> stopAt = m_stopAt;
    const bool playing = m_player->isPlaying();
    const double t = m_player->position();
    m_playingAtLastTick = playing;
    if (m_reloadedFrom && playing && !m_player->isSeeking() && t >= *m_reloadedFrom + kRecoveredAfterSec) {
        m_reloadedFrom.reset();
        m_reloadedAfterFailure = false;
    }
    if (m_dependencies.recorder) {
        m_dependencies.recorder->tick(playing, t);
    }

    skipDeletedFilm(t);
    if (!m_player) {
        return;
    }

    fireAnnotations(t);
    if (!m_player) {
        return;
    }
    if (m_player->isPlaying() && !m_player->isSeeking()) {
        m_lastPlayingTick = t;
    } else if (!m_player->isPlaying()) {
        forgetTickTrail();
    }

    if (stopAt && m_player->isPlaying() && t >= *stopAt) {
        m_stopAt.reset();
        if (!m_playAll) {
            m_player->pause();
        } else if (m_list->selectedIndex() + 1 < m_list->visibleCuts().size()) {
            playCut(m_list->selectedIndex() + 1, true);
        } else {
            m_playAll = false;
            m_player->pause();
        }
        emitState();
    }
    if (isShown()) {
        updateTransport();
        emit positionChanged();
    }
}

// Deleted plays take no time: a playhead inside a span of deleted film jumps to its end (or pauses
// when that end is the film's), once per entry into the span. A seek that lands a little short of
// the end (a decoder may land a frame early) is still that entry, so it is not acted on again; and
// while a seek is in flight the position tells where the player is going rather than where it is,
// so nothing is decided until it lands. Whatever the player answers, one span's end gets at most
// kMaxSkipSeeks seeks before the playhead is seen at or past it.
void GameFilmController::skipDeletedFilm(double t)
{
    if (m_player->isSeeking()) {
        return;
    }
    if (m_skipSeeksTo && t >= *m_skipSeeksTo) {
        m_skipSeeksTo.reset();
        m_skipSeekCount = 0;
    }
    const std::optional<double> skip = collapsed().skipTarget(t);
    if (!skip) {
        m_lastSkipEnd.reset();
        return;
    }
    if (skip == m_lastSkipEnd) {
        return;
    }
    m_lastSkipEnd = skip;
    if (*skip >= durationSec() - 0.05) {
        m_player->pause();
        return;
    }
    if (m_skipSeeksTo != skip) {
        m_skipSeeksTo = skip;
        m_skipSeekCount = 0;
    }
    if (m_skipSeekCount >= kMaxSkipSeeks) {
        return;
    }
    ++m_skipSeekCount;
    issueSeek(*skip);
}

void GameFilmController::fireAnnotations(double t)
{
    if (isDrawing() || m_annotations.isEmpty()) {
        return;
    }
    std::optional<FilmAnnotation> found = annotationAt(m_annotations, t);
    if (!found && m_lastPlayingTick && m_player->isPlaying() && !m_player->isSeeking()) {
        found = annotationCrossed(m_annotations, *m_lastPlayingTick, t);
    }
    if (!found) {
        m_lastFired.reset();
        return;
    }
    if (found->id != m_lastFired) {
        m_lastFired = found->id;
        showAnnotation(*found, m_player->isPlaying());
    }
}

void GameFilmController::showAnnotation(const FilmAnnotation& annotation, bool pauseAndResume)
{
    m_dependencies.annotationTimer->stop();
    m_pausedByAnnotation = false;
    m_shown = annotation;
    if (pauseAndResume && m_player) {
        m_pausedByAnnotation = true;
        m_player->pause();
        seekPlayer(annotation.timeSec);
    }
    const QString id = annotation.id;
    m_dependencies.annotationTimer->start(kAnnotationHoldMs, [this, id] { onAnnotationTimer(id); });
    emitState();
}

void GameFilmController::onAnnotationTimer(QString annotationId)
{
    if (!isShown() || !m_shown || m_shown->id != annotationId) {
        return;
    }
    const bool resume = std::exchange(m_pausedByAnnotation, false);
    m_shown.reset();
    emitState();
    if (resume && m_player) {
        m_player->play();
    }
}

void GameFilmController::hideAnnotation()
{
    m_dependencies.annotationTimer->stop();
    m_pausedByAnnotation = false;
    if (m_shown) {
        m_shown.reset();
        emitState();
    }
}

void GameFilmController::jumpToAnnotation(double seconds)
{
    if (!m_player) {
        return;
    }
    m_playAll = false;
    m_stopAt.reset();
    m_player->pause();
    seekPlayer(seconds);
    const std::optional<FilmAnnotation> found = annotationAt(m_annotations, seconds, 0.01);
    if (found) {
        m_lastFired = found->id;
        showAnnotation(*found, false);
        m_dependencies.annotationTimer->stop();
    }
    emitState();
}

// ---- Watch accounting ----

void GameFilmController::watchGame()
{
    if (m_dependencies.recorder) {
        m_dependencies.recorder->setTarget(WatchTargetKey(m_dependencies.teamId, m_dependencies.game.id, std::nullopt,
                                                          u"game"_s, std::nullopt, m_loadedVideoId));
    }
}

void GameFilmController::watchCut(const FilmCut& cut)
{
    if (m_dependencies.recorder) {
        m_dependencies.recorder->setTarget(WatchTargetKey(m_dependencies.teamId, m_dependencies.game.id, cut.id,
                                                          u"cut"_s, std::nullopt, m_loadedVideoId));
    }
}

void GameFilmController::flushWatch()
{
    if (m_dependencies.recorder) {
        detach(m_dependencies.recorder->flush(), u"Couldn't save the watch time: "_s);
    }
}

void GameFilmController::breakStreak()
{
    if (m_dependencies.recorder) {
        m_dependencies.recorder->breakStreak();
    }
}

void GameFilmController::onLifecycle(int state)
{
    if (static_cast<AppLifecycle::State>(state) == AppLifecycle::State::active || !m_dependencies.recorder) {
        return;
    }
    if (m_dependencies.keepWrite) {
        m_dependencies.keepWrite(m_dependencies.recorder->flush());
    } else {
        flushWatch();
    }
}

// ---- Loading ----

void GameFilmController::releasePlayer()
{
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player.reset();
    }
    forgetTickTrail();
}

void GameFilmController::loadPlayer(FilmVideo video, std::optional<double> resumeAt, bool resumePlaying)
{
    const int generation = ++m_loadGeneration;
    m_loadedVideoId = video.id;
    m_loading = true;
    m_playerError.clear();
    releasePlayer();
    emitState();
    detach(loadPlayerTask(std::move(video), generation, resumeAt, resumePlaying, m_services),
           u"Couldn't load the game film: "_s);
}

QCoro::Task<void> GameFilmController::loadPlayerTask(FilmVideo video, int generation, std::optional<double> resumeAt,
                                                     bool resumePlaying,
                                                     std::shared_ptr<const void> /*services*/)
{
    QPointer<GameFilmController> self(this);
    std::unique_ptr<platform::VideoPlayer> player;
    QString token;
    QString failure;
    try {
        FilmPlaybackService* playback = m_dependencies.playback.get();
        if (playback == nullptr || !m_dependencies.makePlayer || !video.muxPlaybackId) {
            throw std::runtime_error("no playback");
        }
        const QString team = m_dependencies.teamId;
        const std::optional<QString> videoId = video.id;
        token = co_await playback->getPlaybackToken(team, videoId);
        if (!self) {
            co_return;
        }
        const QUrl address(playback->playbackUrl(*video.muxPlaybackId, token));
        player = m_dependencies.makePlayer();
        platform::VideoPlayer* opening = player.get();
        const bool opened = co_await opening->open(address);
        if (!opened) {
            failure = opening->errorText();
        }
    } catch (const std::exception& error) {
        failure = cloud_error_text::loggable(error);
    }
    if (!self || generation != m_loadGeneration || !isShown()) {
        co_return;
    }
    m_loading = false;
    if (!failure.isEmpty() || !player) {
        platform::logLine(u"[GameFilm] loading the film failed: "_s + failure);
        if (!token.isEmpty() && m_dependencies.playback != nullptr) {
            m_dependencies.playback->forgetPlaybackToken(token);
        }
        m_playerError = QString::fromUtf16(kLoadFailed);
        emitState();
        co_return;
    }
    m_token = token;
    m_player = std::move(player);
    connect(m_player.get(), &platform::VideoPlayer::tick, this, &GameFilmController::onTick);
    m_playerError.clear();
    watchGame();
    if (resumeAt) {
        seekPlayer(*resumeAt);
    }
    if (resumePlaying) {
        m_player->play();
    }
    emitState();
}

void GameFilmController::retryLoad()
{
    const std::optional<FilmVideo> current = video();
    if (!current || current->status != FilmVideoStatus::ready || m_loading) {
        return;
    }
    m_reloadedAfterFailure = false;
    m_reloadedFrom.reset();
    if (m_dependencies.playback != nullptr && !m_token.isEmpty()) {
        m_dependencies.playback->forgetPlaybackToken(m_token);
    }
    loadPlayer(*current);
}

// ---- Removal ----

void GameFilmController::confirmDeleteFilm()
{
    const std::optional<FilmVideo> current = video();
    if (!current || !m_editor) {
        return;
    }
    detach(removeFilm(*current, m_services), QString::fromUtf16(kRemoveFailed));
}

QCoro::Task<void> GameFilmController::removeFilm(FilmVideo video, std::shared_ptr<const void> /*services*/)
{
    QPointer<GameFilmController> self(this);
    if (m_prompts == nullptr || m_dependencies.games == nullptr) {
        co_return;
    }
    ConfirmPrompt prompt;
    prompt.title = u"Remove film from this game?"_s;
    prompt.message = removeFilmMessage(video.otherGameIds(m_dependencies.game.id).size());
    prompt.actionText = u"Remove"_s;
    prompt.destructive = true;
    ScreenPrompts* prompts = m_prompts;
    const bool confirmed = co_await prompts->confirm(prompt);
    if (!confirmed || !self || !isShown()) {
        co_return;
    }
    FilmGamesService* games = m_dependencies.games.get();
    const QString team = m_dependencies.teamId;
    const QString gameId = m_dependencies.game.id;
    // A failure reaches detach(), which shows "Couldn't remove: " with it; the player stays.
    co_await games->unlinkVideoFromGame(team, gameId, video);
    if (!self || !isShown()) {
        co_return;
    }
    m_loadedVideoId.reset();
    ++m_loadGeneration;
    m_loading = false;
    releasePlayer();
    hideAnnotation();
    emitState();
}

// ---- Closing ----

void GameFilmController::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    disconnect(m_lifecycleConnection);
    if (m_dependencies.recorder) {
        // The recorder's last writes finish on their own; the recorder may go with the screen.
        if (m_dependencies.keepWrite) {
            m_dependencies.keepWrite(m_dependencies.recorder->dispose());
        } else {
            detachTask(m_dependencies.recorder->dispose(), nullptr, u"Couldn't save the watch time: "_s);
        }
    }
    m_summariesSub.cancel();
    m_tapesSub.cancel();
    disconnect(m_uploadsConnection);
    m_videosSub.cancel();
    m_cutsSub.cancel();
    // The stream no longer comes: a split or undo not yet shown syncs from a fresh read.
    m_editing->dispose();
    m_annotationsSub.cancel();
    m_tagsSub.cancel();
    m_dependencies.annotationTimer->stop();
    m_telestration->dispose();
    releasePlayer();
}

// ---- Editing ----

QString GameFilmController::showDeletedText() const
{
    const qsizetype count = m_list->deletedCount();
    return count > 0 ? u"Show deleted (%1)"_s.arg(count) : u"Show deleted"_s;
}

GameFilmController::SideAndDownSheet GameFilmController::sideAndDownSheet(const FilmCut& cut, int number) const
{
    SideAndDownSheet sheet;
    sheet.title = u"Side & down · "_s + cut.displayName(number);
    sheet.side = cut.side && kSides.contains(*cut.side) ? cut.side : std::nullopt;
    sheet.pinned = cut.downPinned;
    if (cut.downPinned) {
        sheet.autoSubtitle = u"Unpin — follow the chain again"_s;
    } else {
        sheet.autoSubtitle = u"Following the chain"_s;
        if (const std::optional<int> down = downFromTags(cut.tags)) {
            sheet.autoSubtitle += u" · "_s + systemTagLabel(downTagId(*down)).value_or(QString());
        }
    }
    return sheet;
}

void GameFilmController::splitHere()
{
    const std::optional<FilmVideo> current = video();
    if (!m_editor || isDrawing() || !current || !m_player) {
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

void GameFilmController::deleteCut(const FilmCut& cut)
{
    m_editing->deleteCut(cut);
}

// ---- A cut's menu and its play link ----

QCoro::Task<void> GameFilmController::openRowMenu(QString cutId, std::optional<QPoint> at)
{
    const std::optional<FilmCut> cut = m_list->visibleCut(cutId);
    if (!cut || !m_editor) {
        co_return;
    }
    m_menuCut = cut;
    command(u"linkPlay"_s)->setVisible(m_dependencies.cuts != nullptr);
    command(u"unlinkPlay"_s)->setVisible(m_dependencies.cuts != nullptr && cut->playId.has_value());
    const qsizetype index = m_list->visibleIndexOf(cutId);
    CommandMenuPrompt prompt{u"row-menu-popup"_s,
                             {command(u"addCutToTape"_s), command(u"linkPlay"_s), command(u"unlinkPlay"_s),
                              command(u"deleteCut"_s)},
                             cut->displayName(static_cast<int>(index + 1)),
                             at,
                             cutId};
    co_await runChosenCommand(m_prompts, std::move(prompt));
}

void GameFilmController::linkPlay(const FilmCut& cut)
{
    if (!m_editor || m_dependencies.cuts == nullptr || m_playLinkPrompts == nullptr) {
        return;
    }
    detach(choosePlayFor(cut), QString::fromUtf16(CutPlayLinks::kLinkFailed));
}

QCoro::Task<void> GameFilmController::choosePlayFor(FilmCut cut)
{
    QPointer<GameFilmController> self(this);
    const qsizetype index = m_list->visibleIndexOf(cut.id);
    const QString name = cut.displayName(static_cast<int>(index >= 0 ? index + 1 : 1));
    m_links->beginChoosing(cut.playId);
    PlayLinkPrompt prompt{QString::fromUtf16(CutPlayLinks::kLinkTitle),
                          name + u" · "_s + formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec),
                          m_links};
    const std::optional<QString> chosen = co_await m_playLinkPrompts->choosePlay(std::move(prompt));
    if (!self || !isShown() || !chosen || chosen->isEmpty() || chosen == cut.playId) {
        co_return;
    }
    const QString playName = m_links->chipText(*chosen);
    FilmCutsService::CutUpdate update;
    update.playId = *chosen;
    m_editing->writeCut(
        cut.id, update, QString::fromUtf16(CutPlayLinks::kLinkFailed),
        [this, playName] { showMessage(u"Linked to "_s + playName, ScreenMessage::kShortDurationMs); },
        CutEditor::AfterWrite::nothing);
}

void GameFilmController::unlinkPlay(const FilmCut& cut)
{
    if (!cut.playId) {
        return;
    }
    const QString playName = m_links->chipText(*cut.playId);
    FilmCutsService::CutUpdate update;
    update.unlinkPlay = true;
    m_editing->writeCut(
        cut.id, update, QString::fromUtf16(CutPlayLinks::kUnlinkFailed),
        [this, playName] { showMessage(u"Unlinked from "_s + playName, ScreenMessage::kShortDurationMs); },
        CutEditor::AfterWrite::nothing);
}

void GameFilmController::deleteSelectedKey()
{
    const std::optional<FilmCut> cut = selectedCut();
    if (cut && m_editor && !m_editing->isBusy() && !isDrawing()) {
        deleteCut(*cut);
    }
}

void GameFilmController::restoreCut(const FilmCut& cut)
{
    m_editing->restoreCut(cut);
}

void GameFilmController::renameCut(const FilmCut& cut, int number, const QString& text)
{
    m_editing->renameCut(cut, number, text);
}

void GameFilmController::toggleFlag(const FilmCut& cut)
{
    m_editing->toggleFlag(cut);
}

void GameFilmController::pinDown(const FilmCut& cut, int down)
{
    m_editing->pinDown(cut, down);
}

void GameFilmController::setSide(const FilmCut& cut, std::optional<QString> side)
{
    m_editing->setSide(cut, std::move(side));
}

void GameFilmController::setCurrentSide(std::optional<QString> side)
{
    m_editing->setCurrentSide(std::move(side));
}

void GameFilmController::toggleSticky()
{
    m_editing->toggleSticky();
}

void GameFilmController::trimSelectedKey(double startDelta, double endDelta)
{
    const std::optional<FilmCut> cut = selectedCut();
    if (!cut || !m_player || !m_editor || isDrawing()) {
        return;
    }
    const std::optional<TimeSpan> range = m_editing->trimKey(*cut, durationSec(), startDelta, endDelta);
    if (!range) {
        return;
    }
    m_playAll = false;
    previewTrim(*range, endDelta != 0.0);
    emitState();
}

void GameFilmController::previewTrim(TimeSpan range, bool endMoved)
{
    if (!m_player) {
        return;
    }
    if (endMoved) {
        m_stopAt = range.end;
        seekPlayer(std::max(range.start, range.end - 1.0));
        m_player->play();
    } else {
        m_stopAt.reset();
        m_player->pause();
        seekPlayer(range.start);
    }
}

void GameFilmController::onTrimFailed(const QString& cutId)
{
    // Back to the range as stored.
    for (const FilmCut& cut : m_list->cuts()) {
        if (cut.id == cutId && m_player) {
            m_stopAt.reset();
            m_player->pause();
            seekPlayer(cut.startSec);
        }
    }
    emitState();
}

bool GameFilmController::beginTrimSheet()
{
    if (!m_player || !m_editor) {
        return false;
    }
    m_playAll = false;
    m_stopAt.reset();
    m_player->pause();
    emitState();
    return true;
}

void GameFilmController::previewTrimStart(double start)
{
    if (!m_player) {
        return;
    }
    m_stopAt.reset();
    m_player->pause();
    seekPlayer(start);
}

void GameFilmController::previewTrimEnd(double start, double end)
{
    previewTrim(TimeSpan{start, end}, true);
}

QCoro::Task<void> GameFilmController::saveTrim(QString cutId, double start, double end)
{
    FilmCut cut;
    cut.id = cutId;
    cut.startSec = start;
    cut.endSec = end;
    for (const FilmCut& stored : m_list->cuts()) {
        if (stored.id == cutId) {
            cut = stored;
            break;
        }
    }
    co_await m_editing->saveTrim(std::move(cut), start, end);
}

void GameFilmController::trimSheetClosed()
{
    if (!isShown()) {
        return;
    }
    m_stopAt.reset();
    m_editing->syncDowns();
}

void GameFilmController::tagsSheetClosed()
{
    if (isShown()) {
        m_editing->syncDowns();
    }
}

// ---- Drawing ----

void GameFilmController::startDrawing(std::optional<FilmAnnotation> existing)
{
    if (!m_player || !m_editor || isDrawing()) {
        return;
    }
    m_playAll = false;
    m_stopAt.reset();
    m_player->pause();
    flushWatch();
    const double t = existing ? existing->timeSec : positionSec();
    if (existing) {
        seekPlayer(t);
    }
    hideAnnotation();
    m_telestration->begin(t, std::move(existing));
}

void GameFilmController::addedToTape(int cutCount, const std::optional<QString>& tapeId)
{
    if (tapeId && cutCount > 0 && isShown()) {
        showMessage(u"Added %1 %2 to the tape"_s.arg(cutCount).arg(cutCount == 1 ? u"cut"_s : u"cuts"_s));
    }
}
