#include "game_film_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/film/player_watch_time.h>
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

#include <platform/log.h>

#include <QAction>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QStringList kSides{u"O"_s, u"D"_s, u"ST"_s};

// The game's film: a playback token for the video, and its stream address. The services stay
// held until the address is made; the address is made only while the screen that asked is open
// (the backend under the services may be gone once it has closed).
QCoro::Task<FilmPlaybackSession::Address> gameFilmAddress(FilmPlaybackService* playback, QString teamId, FilmVideo video,
                                                          std::shared_ptr<const void> /*services*/,
                                                          QPointer<const QObject> owner)
{
    if (playback == nullptr || !video.muxPlaybackId) {
        throw std::runtime_error("no playback");
    }
    const QString token = co_await playback->getPlaybackToken(teamId, std::optional<QString>(video.id));
    if (!owner) {
        throw std::runtime_error("the screen has closed");
    }
    co_return FilmPlaybackSession::Address{QUrl(playback->playbackUrl(*video.muxPlaybackId, token)), token};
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
    FilmPlaybackSession::Options playback;
    playback.makePlayer = m_dependencies.makePlayer;
    playback.logTag = u"GameFilm"_s;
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
    connect(m_session, &FilmPlaybackSession::positionChanged, this, [this] {
        if (isShown()) {
            emit positionChanged();
        }
    });
    connect(m_session, &FilmPlaybackSession::failed, this, [this] {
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
    connect(m_session, &FilmPlaybackSession::jumpedBack, this, [this](double toSec) {
        m_list->select(cutIndexAt(m_list->visibleCuts(), toSec));
        emitState();
    });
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
        m_session->setStop(std::nullopt);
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
    // A drawing belongs to its frame: while one is drawn, none fires.
    connect(m_telestration, &TelestrationController::changed, this, [this] {
        m_session->setCuesEnabled(!isDrawing());
        emitState();
    });
    connect(m_telestration, &TelestrationController::messageRequested, this,
            [this](const QString& text) { showMessage(text); });

    addCommand(u"previousCut"_s, u"Previous cut"_s, u"skip_previous"_s, [this] { stepCut(-1); });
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
            m_session->watchTime()->flush();
            m_session->halt();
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
    m_session->setSkippedFilm(deletedSpans(m_list->cuts()));
    emitState();
    m_editing->cutsDelivered(m_list->changedRun());
}

void GameFilmController::annotationsChanged(const QList<FilmAnnotation>& annotations)
{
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
    if (player() != nullptr) {
        return PlayerPhase::ready;
    }
    return m_session->state() == FilmPlaybackSession::State::loading ? PlayerPhase::loading : PlayerPhase::none;
}

bool GameFilmController::isPlaying() const
{
    return m_session->isPlaying();
}

double GameFilmController::positionSec() const
{
    const platform::VideoPlayer* film = player();
    return film != nullptr && film->status() == platform::VideoPlayer::Status::Ready ? film->position() : 0.0;
}

double GameFilmController::durationSec() const
{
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
    const bool hasPlayer = player() != nullptr;
    const bool hasVisible = !m_list->visibleCuts().isEmpty();
    // The first video, looked at where it lies rather than copied (the state is updated after every
    // change); only what the commands ask of it is kept.
    const bool hasVideo = m_videos && !m_videos->isEmpty();
    const bool ready = hasVideo && m_videos->constFirst().status == FilmVideoStatus::ready;
    command(u"previousCut"_s)->setEnabled(hasVisible);
    command(u"nextCut"_s)->setEnabled(hasVisible);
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
    if (player() == nullptr || index < 0 || index >= visible.size()) {
        return;
    }
    if (!keepPlaylist) {
        m_playAll = false;
    }
    const FilmCut cut = visible.at(index);
    m_list->select(index);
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
    if (player() == nullptr) {
        return;
    }
    m_session->setStop(std::nullopt);
    m_playAll = false;
    m_session->hideCue();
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

void GameFilmController::jumpBack(double seconds)
{
    // The selection follows through the session's jumpedBack.
    m_session->jumpBack(seconds);
}

void GameFilmController::togglePlay()
{
    m_session->togglePlay();
}

void GameFilmController::pauseKey()
{
    if (player() == nullptr) {
        return;
    }
    m_playAll = false;
    m_session->pause();
}

void GameFilmController::holdSpeed(double speed)
{
    m_session->holdSpeed(speed);
}

void GameFilmController::holdRelease()
{
    m_session->holdRelease();
}

void GameFilmController::shuttleKey()
{
    m_session->shuttle();
}

void GameFilmController::watchRawFilm()
{
    seek(0.0);
    if (player() != nullptr && !m_session->isPlaying()) {
        m_session->play();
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
    // The transport keys run the commands the buttons run, so that one rule enables both.
    actions.togglePlay = [this] { m_session->playPauseCommand()->trigger(); };
    // J jumps back the command's 5 s.
    actions.jumpBack = [this](double) { m_session->jumpBackCommand()->trigger(); };
    actions.shuttle = [this] { m_session->shuttleCommand()->trigger(); };
    actions.previous = [this] { command(u"previousCut"_s)->trigger(); };
    actions.next = [this] { command(u"nextCut"_s)->trigger(); };
    if (m_editor) {
        actions.split = [this] { splitHere(); };
        actions.undo = [this] { undoCut(); };
        actions.remove = [this] { deleteSelectedKey(); };
        actions.trimStart = [this](double delta) { trimSelectedKey(delta, 0.0); };
        actions.trimEnd = [this](double delta) { trimSelectedKey(0.0, delta); };
    }
    return actions;
}

void GameFilmController::onStop()
{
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
    m_session->setStop(std::nullopt);
    m_session->halt();
    m_session->seekTo(seconds);
    const std::optional<FilmAnnotation> found = annotationAt(m_annotations, seconds, 0.01);
    if (found) {
        m_session->showCue(*found);
    }
    emitState();
}

// ---- Watch accounting ----

void GameFilmController::watchGame()
{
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
    m_loadedVideoId = video.id;
    m_playerError.clear();
    FilmPlaybackSession::Source source;
    source.resolve = [playback = m_dependencies.playback.get(), team = m_dependencies.teamId, video,
                      services = m_services, owner = QPointer<const QObject>(this)] {
        return gameFilmAddress(playback, team, video, services, owner);
    };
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
    m_session->release();
    emitState();
}

// ---- Closing ----

void GameFilmController::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    // The watch recorder's last writes finish on their own; the recorder may go with the screen.
    m_session->watchTime()->dispose();
    m_summariesSub.cancel();
    m_tapesSub.cancel();
    disconnect(m_uploadsConnection);
    m_videosSub.cancel();
    m_cutsSub.cancel();
    // The stream no longer comes: a split or undo not yet shown syncs from a fresh read.
    m_editing->dispose();
    m_annotationsSub.cancel();
    m_tagsSub.cancel();
    m_telestration->dispose();
    m_session->dispose();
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
    if (!m_editor || isDrawing() || !current || player() == nullptr) {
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
    if (!cut || player() == nullptr || !m_editor || isDrawing()) {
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
    if (player() == nullptr) {
        return;
    }
    if (endMoved) {
        m_session->setStop(range.end);
        m_session->seekTo(std::max(range.start, range.end - 1.0));
        m_session->play();
    } else {
        m_session->setStop(std::nullopt);
        m_session->halt();
        m_session->seekTo(range.start);
    }
}

void GameFilmController::onTrimFailed(const QString& cutId)
{
    // Back to the range as stored.
    for (const FilmCut& cut : m_list->cuts()) {
        if (cut.id == cutId && player() != nullptr) {
            m_session->setStop(std::nullopt);
            m_session->halt();
            m_session->seekTo(cut.startSec);
        }
    }
    emitState();
}

bool GameFilmController::beginTrimSheet()
{
    if (player() == nullptr || !m_editor) {
        return false;
    }
    m_playAll = false;
    m_session->setStop(std::nullopt);
    m_session->halt();
    emitState();
    return true;
}

void GameFilmController::previewTrimStart(double start)
{
    if (player() == nullptr) {
        return;
    }
    m_session->setStop(std::nullopt);
    m_session->halt();
    m_session->seekTo(start);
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
    m_session->setStop(std::nullopt);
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
    if (player() == nullptr || !m_editor || isDrawing()) {
        return;
    }
    m_playAll = false;
    m_session->setStop(std::nullopt);
    m_session->halt();
    m_session->watchTime()->flush();
    const double t = existing ? existing->timeSec : positionSec();
    if (existing) {
        m_session->seekTo(t);
    }
    m_session->hideCue();
    m_session->setCuesEnabled(false);
    m_telestration->begin(t, std::move(existing));
}

void GameFilmController::addedToTape(int cutCount, const std::optional<QString>& tapeId)
{
    if (tapeId && cutCount > 0 && isShown()) {
        showMessage(u"Added %1 %2 to the tape"_s.arg(cutCount).arg(cutCount == 1 ? u"cut"_s : u"cuts"_s));
    }
}
