/*
 * Holds the state behind one tape's editor. Three streams (takes, tags, tape) fill cached copies,
 * and rebuild() derives the rows from them and announces the change. Edits do not alter the cached
 * tape: they are written through the backend and appear when the tape stream delivers them.
 * Section edits, publishing and deletions go through run(), which keeps the busy flag and reports
 * failures, while title and notes are saved after a delay. The controller can be gone after a
 * wait, so coroutines copy what they need first and test a guarded pointer before touching members
 * again.
 */
#include <app/controllers/film/tape_editor_controller.h>

#include <app/controllers/film/take_upload_rows.h>
#include <app/models/film/recorder_item.h>

#include <app/models/film/plays_tab_texts.h>
#include <app/models/film/tape_editor_texts.h>
#include <app/models/film/tape_sections.h>
#include <app/models/film/tape_takes.h>
#include <app/models/film/upload_job.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_take_recorder.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_takes.h>
#include <app/utils/qt_timer_source.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <QSet>

#include <algorithm>

#include <exception>

using namespace Qt::StringLiterals;
namespace editor_texts = tape_editor_texts;

namespace {

void logEditor(const QString& line)
{
    platform::logLine(u"[TapeEditorScreen] "_s + line);
}

QString editorFailureText(const std::exception& error)
{
    return filmFailureText(error);
}

// A write that goes on after the editor has closed (a pending save), holding the services its
// backend calls until it ends; its failure is shown or logged by the caller's detach.
QCoro::Task<void> keepingEditorServices(QCoro::Task<void> write, TapeEditorController::Backend backend)
{
    co_await std::move(write);
    // The parameter lives in the coroutine's frame, and the functions made by Backend::from share
    // ownership of the film service. Letting go of them only here, after the write has ended,
    // keeps the service alive even when the controller was destroyed in between.
    backend = {};
}

SheetRow editorSheetRow(const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                  const QString& answer)
{
    SheetRow row;
    row.key = key;
    row.iconName = icon;
    row.title = title;
    row.subtitle = subtitle;
    row.answer = answer;
    return row;
}

SheetRow editorHeadingRow(const QString& key, const QString& title, const QString& subtitle)
{
    SheetRow row;
    row.key = key;
    row.title = title;
    row.subtitle = subtitle;
    row.heading = true;
    return row;
}

} // namespace

TapeEditorRowsModel::TapeEditorRowsModel(QObject* parent)
    : KeyedListModel<TapeEditorRow>([](const TapeEditorRow& row) { return row.key(); },
                                    [](const TapeEditorRow& a, const TapeEditorRow& b) { return a == b; }, parent)
{
}

QVariant TapeEditorRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TapeEditorRow& row = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    // RowRole answers the row's number, not its content, so whoever asks still has to fetch the
    // row from the model. Other roles and indexes outside the list give an invalid QVariant.
    case RowRole:
        return QVariant::fromValue(index.row());
    default:
        return {};
    }
}

// Binds the film service to one team and one tape. The three pointers are aliasing shared
// pointers: each points at an inner service but shares ownership of the whole FilmService, so a
// copy of any function below keeps it alive. The ids are captured by value, so callers pass only
// what varies. The service is dereferenced at once and must not be null.
TapeEditorController::Backend TapeEditorController::Backend::from(const std::shared_ptr<FilmService>& films,
                                                                  const QString& teamId, const QString& tapeId)
{
    const std::shared_ptr<FilmTapesService> tapes(films, &films->tapes());
    const std::shared_ptr<FilmCutsService> cuts(films, &films->cuts());
    const std::shared_ptr<FilmGamesService> games(films, &films->games());
    Backend backend;
    backend.tapeStream = [tapes, tapeId](QObject* context, std::function<void(const std::optional<FilmTape>&)> onValue,
                                         OnError onError) {
        return tapes->tapeStream(tapeId, context, std::move(onValue),
                                 [onError](const FilmServiceException& error) { onError(error.text()); });
    };
    backend.takesStream = [tapes, tapeId](QObject* context, std::function<void(const QList<FilmTapeTake>&)> onValue,
                                          OnError onError) {
        return tapes->takesStream(tapeId, context, std::move(onValue),
                                  [onError](const FilmServiceException& error) { onError(error.text()); });
    };
    backend.tagsStream = [cuts, teamId](QObject* context, std::function<void(const QList<FilmTag>&)> onValue,
                                        OnError onError) {
        return cuts->filmTagsStream(teamId, context, std::move(onValue),
                                    [onError](const FilmServiceException& error) { onError(error.text()); });
    };
    backend.updateTape = [tapes, tapeId](QString title, QString notes) {
        return tapes->updateTape(tapeId, std::move(title), std::move(notes));
    };
    backend.setPublished = [tapes, tapeId](bool published) { return tapes->setTapePublished(tapeId, published); };
    backend.updateSections = [tapes, tapeId](QList<TapeSection> sections) {
        return tapes->updateTapeSections(tapeId, std::move(sections));
    };
    backend.addCutsToSection = [tapes, tapeId](QString sectionId, QStringList cutIds) {
        return tapes->addCutsToSection(tapeId, std::move(sectionId), std::move(cutIds));
    };
    backend.deleteTape = [tapes, tapeId] { return tapes->deleteTape(tapeId); };
    backend.deleteTake = [tapes](FilmTapeTake take) { return tapes->deleteTake(std::move(take)); };
    backend.takesForTape = [tapes, tapeId] { return tapes->takesForTape(tapeId); };
    backend.cutsByIds = [cuts](QStringList ids) { return cuts->cutsByIds(std::move(ids)); };
    backend.videosByIds = [games, teamId](QStringList ids) { return games->videosByIds(teamId, std::move(ids)); };
    return backend;
}

TapeEditorController::TapeEditorController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_rows(new TapeEditorRowsModel(this))
{
    // After this the timer is there for good, which is why scheduleSave() and dispose() use it
    // without a check. No stream opens in the constructor; that waits for start().
    if (!m_dependencies.saveTimer) {
        m_dependencies.saveTimer = std::make_unique<QtTimerSource>();
    }
    m_uploadRows = new TakeUploadRows({m_dependencies.uploads, m_dependencies.tapeId, m_dependencies.uploadRowTimers}, this);
    // A new upload status only announces a change of state. The row list is not rebuilt for it,
    // since the rows' input does not contain these statuses.
    connect(m_uploadRows, &TakeUploadRows::statusesChanged, this, &TapeEditorController::stateChanged);
}

TapeEditorController::~TapeEditorController()
{
    dispose();
}

// False for good once disposed. Before that the host's callback decides, and without a callback
// the editor counts as shown. Stream handlers and resumed coroutines ask this to drop results that
// no longer have a screen.
bool TapeEditorController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void TapeEditorController::start()
{
    if (m_started) {
        return;
    }
    // Set before the streams open, so a second call can't subscribe twice. The streams may answer
    // in whatever order: takes and tags that come before the tape are only stored, because
    // rebuild() makes no rows without a tape.
    m_started = true;
    const Backend& backend = m_dependencies.backend;
    if (backend.takesStream) {
        m_takesStream = backend.takesStream(
            this, [this](const QList<FilmTapeTake>& takes) { takesChanged(takes); },
            [](const QString&) { /* the last takes stay */ });
    }
    if (backend.tagsStream) {
        m_tagsStream = backend.tagsStream(
            this, [this](const QList<FilmTag>& tags) { tagsChanged(tags); }, [](const QString&) { /* the last labels stay */ });
    }
    if (backend.tapeStream) {
        m_tapeStream = backend.tapeStream(
            this, [this](const std::optional<FilmTape>& tape) { tapeChanged(tape); },
            [this](const QString& error) { tapeFailed(error); });
    }
}

void TapeEditorController::checkRecording()
{
    if (m_recordingAsked || !kTakeRecordingSupported || !m_dependencies.isRecordingAvailable) {
        return;
    }
    // Raised before the question goes out, so that a further call during the wait does not ask
    // again. It is not lowered on failure either: one controller asks at most once, and recording
    // then stays as it was.
    m_recordingAsked = true;
    detach(askRecording(), u"Couldn't check recording: "_s);
}

QCoro::Task<void> TapeEditorController::askRecording()
{
    QPointer<TapeEditorController> self(this);
    const bool available = co_await m_dependencies.isRecordingAvailable();
    // The order of the two tests matters. self turns null when the controller is destroyed during
    // the wait, and isShown() reads members, so it may only be called once self is known to be
    // set.
    if (!self || !isShown()) {
        co_return;
    }
    m_recordingAvailable = available;
    // The microphone is looked up only when recording is available at all; otherwise
    // m_hasMicrophone keeps its earlier value.
    if (available && m_dependencies.hasMicrophone) {
        m_hasMicrophone = m_dependencies.hasMicrophone();
    }
    emit stateChanged();
}

void TapeEditorController::dispose()
{
    // The owner may call this before the destructor does; the second call ends here.
    if (m_disposed) {
        return;
    }
    m_takesStream.cancel();
    m_tagsStream.cancel();
    m_tapeStream.cancel();
    // What was typed in the last moments is stored, not dropped.
    if (m_savePending) {
        // The timer is stopped first, so the same text is not sent again by its callback.
        // sendSave() hands the write a copy of the backend, which lets it finish after this object
        // is gone.
        m_dependencies.saveTimer->stop();
        sendSave();
    }
    m_dependencies.saveTimer->stop();
    m_disposed = true;
}

// ---- Stream events ----------------------------------------------------------------------------

void TapeEditorController::tapeChanged(const std::optional<FilmTape>& tape)
{
    if (!isShown()) {
        return;
    }
    // No value means the tape no longer exists. A waiting save is dropped, as there is nothing
    // left to write to. m_tape keeps its last value, so having a tape does not prove that it still
    // exists; saving, publishing and section writes therefore test m_tapeMissing as well.
    if (!tape) {
        m_tapeMissing = true;
        m_dependencies.saveTimer->stop();
        m_savePending = false;
        rebuild();
        return;
    }
    const bool first = !m_tape.has_value();
    m_tape = tape;
    m_tapeMissing = false;
    m_loadFailed = false;
    // The text fields are filled from the first tape only. Later values, among them the echo of
    // the editor's own save, would otherwise overwrite what the coach is typing at that moment.
    if (first) {
        m_title = tape->title;
        m_notes = tape->notes;
        // m_title and m_notes are set before this signal. A view that reports the filled text back
        // then meets equal text in setTitleText() and setNotesText(), and no save is scheduled.
        emit fieldsFilled(m_title, m_notes);
    }
    rebuild();
    if (!tape->hasStoredSections && !m_sectionsWrittenBack && m_dependencies.backend.updateSections) {
        // Raised before the write starts, because the stream may deliver the tape again without
        // stored sections while the write is under way. The write happens at most once per
        // controller and leaves the busy flag alone.
        m_sectionsWrittenBack = true;
        detachTask(keepingEditorServices(m_dependencies.backend.updateSections(tape->sections), m_dependencies.backend),
                   this, u"Couldn't store the tape's sections: "_s);
    }
    // Plays are fetched again only when the id list differs, order included, so a new title or a
    // publish does not reload them. Before the first load m_loadedCutIds has no value, so even an
    // empty list goes through loadCuts() once.
    if (!m_loadedCutIds || *m_loadedCutIds != tape->cutIds) {
        detach(loadCuts(tape->cutIds), u"Couldn't load the plays: "_s);
    }
}

void TapeEditorController::tapeFailed(const QString& error)
{
    logEditor(u"tape stream error: "_s + error);
    // An error after a tape has been shown is only logged and the last tape stays on screen. The
    // failed state is for an editor that never got one, and the next tape delivered clears it.
    if (!m_tape && isShown()) {
        m_loadFailed = true;
        emit stateChanged();
    }
}

void TapeEditorController::takesChanged(const QList<FilmTapeTake>& takes)
{
    if (!isShown()) {
        return;
    }
    m_takes = takes;
    // The upload rows get the takes even before a tape is there, as their statuses depend only on
    // the takes and the queue.
    m_uploadRows->setTakes(takes);
    rebuild();
    // The rebuild above uses the local paths known so far. This looks them up for the new takes
    // and rebuilds once more only if they differ.
    detach(refreshLocal(), u"Couldn't look for local takes: "_s);
}

// Needs a tape, since m_tape is dereferenced unchecked; rebuild() calls it only with one. Titles
// are added or replaced but never removed, so an upload whose take has since left the tape can
// still be named.
void TapeEditorController::nameTakeUploads(const QHash<QString, FilmCut>& cuts)
{
    const QList<TapeSection>& sections = m_tape->sections;
    for (const FilmTapeTake& take : std::as_const(m_takes)) {
        for (qsizetype index = 0; index < sections.size(); ++index) {
            const TapeSection& section = sections.at(index);
            std::optional<FilmCut> cut;
            if (take.cutId) {
                const auto found = cuts.constFind(*take.cutId);
                // A play's take is named only when the play stands in this section and its cut is
                // loaded. Until then the take goes without a title, or keeps its earlier one, and
                // the rebuild after loadCuts() tries again.
                if (!section.playIds.contains(*take.cutId) || found == cuts.cend()) {
                    continue;
                }
                cut = *found;
            } else if (take.sectionId != section.id) {
                // A take without a cut is a section's intro and is matched by section id.
                continue;
            }
            const RecorderItem item{section, index, sections.size(), cut};
            m_takeUploadTitles.insert(take.id, u"Take for "_s + recorderItemName(item, 0));
            break;
        }
    }
}

void TapeEditorController::tagsChanged(const QList<FilmTag>& tags)
{
    if (!isShown()) {
        return;
    }
    // Built from nothing each time, so the label of a deleted tag disappears instead of lingering
    // in the old map.
    QHash<QString, QString> labels;
    for (const FilmTag& tag : tags) {
        labels.insert(tag.id, tag.label);
    }
    m_tagLabels = labels;
    rebuild();
}

QCoro::Task<void> TapeEditorController::loadCuts(QStringList cutIds)
{
    QPointer<TapeEditorController> self(this);
    const Backend backend = m_dependencies.backend;
    // Each load takes the next number and compares it after its wait. If load 1 for plays a and
    // load 2 for plays a, b overlap and load 1 ends last, its 1 no longer equals 2 and its plays
    // are thrown away.
    const int generation = ++m_cutGeneration;
    // Noted before the wait, not after it, so that tape values arriving meanwhile with the same
    // ids do not start another load.
    m_loadedCutIds = cutIds;
    if (!backend.cutsByIds) {
        co_return;
    }
    QList<FilmCut> cuts;
    try {
        cuts = co_await backend.cutsByIds(cutIds);
    } catch (const std::exception& error) {
        // The last plays stay until the tape's plays change.
        logEditor(u"loading the plays failed: "_s + editorFailureText(error));
        // Only locals and free functions are used on this path, so it is fine for the controller
        // to be gone already.
        co_return;
    }
    // A load that a newer one overtook is dropped.
    if (!self || !isShown() || generation != m_cutGeneration) {
        co_return;
    }
    m_cuts = cuts;
    rebuild();
}

QCoro::Task<void> TapeEditorController::refreshLocal()
{
    if (!kTakeRecordingSupported || !m_dependencies.localTakes) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    // The same overtaking rule as in loadCuts(), with its own counter: only the latest lookup may
    // store its paths, as an older one asked for an older list of takes.
    const int generation = ++m_localGeneration;
    QStringList ids;
    ids.reserve(m_takes.size());
    for (const FilmTapeTake& take : std::as_const(m_takes)) {
        ids.append(take.id);
    }
    QPointer<LocalTakes> local = m_dependencies.localTakes;
    const QMap<QString, QString> paths = co_await local->pathsFor(ids);
    if (!self || !isShown() || generation != m_localGeneration) {
        co_return;
    }
    // Lookups run after each change of the takes and after the recorder closes, and often find
    // nothing new. Comparing first spares the view a needless rebuild.
    if (paths != m_localPaths) {
        m_localPaths = paths;
        rebuild();
    }
}

// ---- Derived ------------------------------------------------------------------------------------

QHash<QString, FilmCut> TapeEditorController::cutsById() const
{
    QHash<QString, FilmCut> byId;
    byId.reserve(m_cuts.size());
    for (const FilmCut& cut : m_cuts) {
        byId.insert(cut.id, cut);
    }
    return byId;
}

QHash<QString, FilmTapeTake> TapeEditorController::takeByCut() const
{
    // Worked out from m_takes at each call, so no second map has to be kept in step with the
    // streams. Before the tape arrives the list of plays is empty.
    return latestTakeByCut(m_takes, m_tape ? m_tape->cutIds : QStringList());
}

QHash<QString, FilmTapeTake> TapeEditorController::introBySection() const
{
    QStringList ids;
    if (m_tape) {
        for (const TapeSection& section : m_tape->sections) {
            ids.append(section.id);
        }
    }
    return latestIntroBySection(m_takes, ids);
}

std::optional<FilmTapeTake> TapeEditorController::takeFor(const QString& cutId) const
{
    // The map needs a name of its own: an iterator into a temporary would dangle by the next line.
    // The take is copied out, so the answer stays valid when the takes change.
    const QHash<QString, FilmTapeTake> takes = takeByCut();
    const auto it = takes.constFind(cutId);
    return it != takes.cend() ? std::optional<FilmTapeTake>(*it) : std::nullopt;
}

std::optional<FilmTapeTake> TapeEditorController::introFor(const QString& sectionId) const
{
    const QHash<QString, FilmTapeTake> intros = introBySection();
    const auto it = intros.constFind(sectionId);
    return it != intros.cend() ? std::optional<FilmTapeTake>(*it) : std::nullopt;
}

bool TapeEditorController::hasLocal(const std::optional<FilmTapeTake>& take) const
{
    return take.has_value() && m_localPaths.contains(take->id);
}

bool TapeEditorController::isSavePending() const
{
    return m_savePending;
}

QString TapeEditorController::appBarTitle() const
{
    return editor_texts::appBarTitle(m_tape);
}

QString TapeEditorController::publishStateText() const
{
    return editor_texts::publishStateText(m_tape && m_tape->published);
}

QString TapeEditorController::publishLabel() const
{
    return m_tape && m_tape->published ? u"Unpublish"_s : u"Publish"_s;
}

QString TapeEditorController::blockedReason() const
{
    return m_tape ? publishBlockedReason(*m_tape, m_takes) : QString();
}

bool TapeEditorController::canPressPublish() const
{
    // Unpublishing needs no more than an idle editor and an existing tape, while publishing must
    // also pass canPublishTape(). A published tape that has become incomplete can thus still be
    // taken back.
    return m_tape && !m_busy && !m_tapeMissing && (m_tape->published || canPublishTape(*m_tape, m_takes));
}

QString TapeEditorController::publishBlockedLine() const
{
    return m_tape ? editor_texts::publishBlockedLine(m_tape->published, blockedReason()) : QString();
}

QString TapeEditorController::recordCardLine() const
{
    return m_tape ? editor_texts::recordCardLine(*m_tape, editor_texts::recordCounts(*m_tape, takeByCut())) : QString();
}

QString TapeEditorController::recordHint() const
{
    return editor_texts::recordHint(m_recordingAvailable, m_hasMicrophone);
}

QString TapeEditorController::recordButtonLabel() const
{
    return m_tape ? editor_texts::recordButtonLabel(editor_texts::recordCounts(*m_tape, takeByCut())) : QString();
}

bool TapeEditorController::canRecord() const
{
    // Both lists are tested because the ids come with the tape and the cuts only after a load.
    // With ids but no cuts yet, record() would have no items to offer.
    return m_recordingAvailable && m_tape && !m_busy && !m_tapeMissing && !m_tape->cutIds.isEmpty() && !m_cuts.isEmpty();
}

QString TapeEditorController::emptyText() const
{
    // A tape with two or more sections gets no text even if it has no plays.
    if (!m_tape || !m_tape->cutIds.isEmpty() || m_tape->sections.size() >= 2) {
        return {};
    }
    return editor_texts::emptyTapeText(m_tape->isRecorded());
}

void TapeEditorController::rebuild()
{
    if (m_tape) {
        const QHash<QString, FilmCut> cuts = cutsById();
        nameTakeUploads(cuts);
        const QHash<QString, FilmTapeTake> takes = takeByCut();
        const QHash<QString, FilmTapeTake> intros = introBySection();
        TapeEditorRowsInput input;
        // The input holds plain pointers to locals of this block and to members, so the rows have
        // to be built before the block ends. The maps are computed once here and shared by all
        // rows.
        input.tape = &*m_tape;
        input.cutsById = &cuts;
        input.takeByCut = &takes;
        input.introBySection = &intros;
        input.localPaths = &m_localPaths;
        input.tagLabels = &m_tagLabels;
        m_rows->setItems(tapeEditorRows(input));
    }
    // Announced without a tape as well, since a tape that is missing from the start reaches the
    // view only through this signal.
    emit stateChanged();
}

// ---- Title and notes ----------------------------------------------------------------------------

void TapeEditorController::setTitleText(const QString& text)
{
    if (text == m_title) {
        return;
    }
    m_title = text;
    scheduleSave();
}

void TapeEditorController::setNotesText(const QString& text)
{
    if (text == m_notes) {
        return;
    }
    m_notes = text;
    scheduleSave();
}

void TapeEditorController::scheduleSave()
{
    if (m_disposed || !m_tape || m_tapeMissing) {
        return;
    }
    // Tells dispose() that there is text which has not been sent. Without it, closing the editor
    // within kSaveDelayMs of the last keystroke would lose that text.
    m_savePending = true;
    m_dependencies.saveTimer->start(kSaveDelayMs, [this] { sendSave(); });
}

void TapeEditorController::sendSave()
{
    m_savePending = false;
    if (!m_tape || m_tapeMissing || !m_dependencies.backend.updateTape) {
        return;
    }
    // Sends both fields as they are now, not as they were when the timer was started. It does not
    // pass through run(), so typing never turns the busy flag on and the buttons stay usable
    // during a save.
    QCoro::Task<void> write = m_dependencies.backend.updateTape(m_title, m_notes);
    detach(keepingEditorServices(std::move(write), m_dependencies.backend), QString::fromUtf16(editor_texts::kSaveFailed));
}

// ---- Running writes -----------------------------------------------------------------------------

QCoro::Task<void> TapeEditorController::run(std::function<QCoro::Task<void>()> action)
{
    // Runs one write with the busy flag on. The action is taken by value, so its captures live in
    // this frame until the write ends. A failure is reported here and then thrown again: callers
    // skip their follow-up steps by it and catch it without a second message.
    QPointer<TapeEditorController> self(this);
    // Never read, but it keeps the services behind the action alive if the controller is destroyed
    // during the wait.
    const Backend backend = m_dependencies.backend;
    m_busy = true;
    emit stateChanged();
    QString failure;
    try {
        co_await action();
    } catch (const std::exception& error) {
        // A null string stands for success, so the tests below use isNull() and not isEmpty().
        failure = editorFailureText(error);
    }
    if (!self || !isShown()) {
        // With no screen left the failure goes to the log instead of a message, and it is still
        // thrown so that a clean-up waiting on this write does not go on as if it had worked.
        // Members are left alone, as self may be null.
        if (!failure.isNull()) {
            logEditor(u"a write failed: "_s + failure);
            throw std::runtime_error(failure.toStdString());
        }
        co_return;
    }
    // Cleared before the message and the throw, so a failed write does not leave the editor
    // locked.
    m_busy = false;
    emit stateChanged();
    if (!failure.isNull()) {
        showMessage(QString::fromUtf16(editor_texts::kSomethingWrong) + failure);
        throw std::runtime_error(failure.toStdString());
    }
}

// Stores the complete section list, not a difference, so callers change a copy of the tape's list
// and pass all of it. The cached tape is left as it is until the stream brings the new one.
// Failures come out as exceptions from run(); without a tape to write to it ends quietly.
QCoro::Task<void> TapeEditorController::writeSections(QList<TapeSection> sections)
{
    if (!m_tape || m_tapeMissing || !m_dependencies.backend.updateSections) {
        co_return;
    }
    auto update = m_dependencies.backend.updateSections;
    const std::function<QCoro::Task<void>()> write = [update, sections] { return update(sections); };
    co_await run(write);
}

// Ends when the host's task for the route ends. record() relies on that to look for new local
// takes once the recorder has closed.
QCoro::Task<void> TapeEditorController::openRoute(TapeEditorRoute route)
{
    if (m_dependencies.open) {
        co_await m_dependencies.open(std::move(route));
    }
}

// ---- Publishing, recording, playing -------------------------------------------------------------

QCoro::Task<void> TapeEditorController::publish()
{
    if (!canPressPublish()) {
        co_return;
    }
    // The wanted state is fixed when the button is pressed. Reading m_tape later could give the
    // opposite result if the stream delivers a change in between.
    const bool published = m_tape->published;
    auto set = m_dependencies.backend.setPublished;
    const std::function<QCoro::Task<void>()> write = [set, published] { return set(!published); };
    try {
        co_await run(write);
    } catch (const std::exception&) {
        // Shown by run.
    }
}

// Opens the recorder on the loaded plays. The arguments pick the starting item: introSectionId
// adds that section's intro and starts there, cutId starts at that play, and with neither it
// starts at the first play that has no take.
QCoro::Task<void> TapeEditorController::record(std::optional<QString> cutId, std::optional<QString> introSectionId)
{
    if (!m_tape || m_busy) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    const Backend backend = m_dependencies.backend;
    // Tape, plays and takes are copied before the wait for the videos. The start index and the
    // route then describe the same tape, even if a stream changes the members meanwhile.
    const FilmTape tape = *m_tape;
    const QHash<QString, FilmCut> cuts = cutsById();
    const QHash<QString, FilmTapeTake> takes = takeByCut();
    // The recorder's items: every loaded play in section order, the chosen section's intro first.
    struct Item {
        std::optional<QString> cutId;
        QString sectionId;
    };
    QList<Item> items;
    QStringList videoIds;
    for (const TapeSection& section : tape.sections) {
        if (introSectionId && *introSectionId == section.id) {
            items.append(Item{std::nullopt, section.id});
        }
        for (const QString& playId : section.playIds) {
            const auto cut = cuts.constFind(playId);
            // A play whose cut is not loaded gets no item. The start index therefore counts places
            // in items, which can be lower than the play's place in the tape.
            if (cut == cuts.cend()) {
                continue;
            }
            items.append(Item{playId, section.id});
            if (!cut->videoId.isEmpty() && !videoIds.contains(cut->videoId)) {
                videoIds.append(cut->videoId);
            }
        }
    }
    if (items.isEmpty()) {
        co_return;
    }
    // Take sections S1 with a, b and S2 with c. For the intro of S2 the items are a, b, intro, c
    // and start is 2. With no arguments and a take for a only, the first loop finds nothing and
    // the second picks b, so start is 1. If each play has a take, start is still -1 and becomes 0
    // below.
    int start = -1;
    for (qsizetype i = 0; i < items.size() && start < 0; ++i) {
        const Item& item = items.at(i);
        if (introSectionId ? (!item.cutId && item.sectionId == *introSectionId) : (cutId && item.cutId == cutId)) {
            start = static_cast<int>(i);
        }
    }
    for (qsizetype i = 0; i < items.size() && start < 0; ++i) {
        if (items.at(i).cutId && !takes.contains(*items.at(i).cutId)) {
            start = static_cast<int>(i);
        }
    }
    start = std::max(start, 0);
    m_busy = true;
    emit stateChanged();
    QMap<QString, FilmVideo> videos;
    QString failure;
    try {
        if (backend.videosByIds) {
            videos = co_await backend.videosByIds(videoIds);
        }
    } catch (const std::exception& error) {
        failure = editorFailureText(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    // Busy covers only the loading of the videos, not the time the recorder is open. A failed load
    // shows its message and opens nothing.
    m_busy = false;
    emit stateChanged();
    if (!failure.isNull()) {
        showMessage(QString::fromUtf16(editor_texts::kSomethingWrong) + failure);
        co_return;
    }
    TapeEditorRoute route;
    route.kind = TapeEditorRoute::Kind::recorder;
    route.tape = tape;
    route.videos = videos;
    route.startIndex = start;
    route.cutId = items.at(start).cutId;
    route.sectionId = items.at(start).sectionId;
    route.cuts = cuts;
    route.introSectionId = introSectionId;
    route.takeByCut = takes;
    route.introBySection = introBySection();
    co_await openRoute(route);
    if (!self || !isShown()) {
        co_return;
    }
    // Takes recorded just now may have local files that the last lookup did not know.
    co_await refreshLocal();
}

QCoro::Task<void> TapeEditorController::preview()
{
    if (!m_tape || m_tape->cutIds.isEmpty()) {
        co_return;
    }
    TapeEditorRoute route;
    route.kind = TapeEditorRoute::Kind::tapePlayer;
    route.tape = *m_tape;
    co_await openRoute(route);
}

QCoro::Task<void> TapeEditorController::playTake(FilmTape tape, std::optional<FilmTapeTake> take, QString label,
                                                 std::optional<FilmCut> cut)
{
    // The local path has a value only if there is a take and its file is on this device, so the
    // choice below need not look it up again.
    const std::optional<QString> local =
        take && m_localPaths.contains(take->id) ? std::optional<QString>(m_localPaths.value(take->id)) : std::nullopt;
    TapeEditorRoute route;
    // A take that is not ready plays from its local file. A ready one does so only without a cut,
    // that is for an intro. With a cut, a ready take, no take or a take without a file opens the
    // tape player instead. An intro without a local file opens nothing here; sectionMenuAnswer()
    // sends that case to the tape player itself.
    if ((take && !take->isReady() && local) || (take && take->isReady() && local && !cut)) {
        route.kind = TapeEditorRoute::Kind::localTake;
        route.path = *local;
        route.title = label;
    } else if (cut) {
        // The player gets a copy of the tape cut down to one section with this one play. The
        // made-up section id exists only in that copy and is not written anywhere here.
        TapeSection one;
        one.id = u"one"_s;
        one.playIds = {cut->id};
        route.kind = TapeEditorRoute::Kind::tapePlayer;
        route.tape = tape.copyWithSections({one});
    } else {
        co_return;
    }
    co_await openRoute(route);
}

// ---- Deleting the tape --------------------------------------------------------------------------

QCoro::Task<void> TapeEditorController::deleteTape()
{
    if (!m_tape || !m_prompts) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    const Backend backend = m_dependencies.backend;
    // Decides the wording and the clean-up. Only a recorded tape has its takes read and its media
    // removed; for a playlist just the tape itself goes.
    const bool recorded = m_tape->isRecorded();
    ConfirmPrompt prompt;
    prompt.title = recorded ? u"Delete teach tape?"_s : u"Delete playlist?"_s;
    prompt.message = recorded ? u"Every recorded take is deleted too. The plays themselves stay on their game."_s
                              : u"The plays themselves stay on their game."_s;
    prompt.actionText = u"Delete"_s;
    prompt.destructive = true;
    const bool confirmed = co_await m_prompts->confirm(prompt);
    if (!self || !confirmed || !isShown()) {
        co_return;
    }
    // What the clean-up needs is taken now: it goes on when the editor has closed meanwhile.
    const TakeCleanup cleanup = takeCleanup();
    const QString tapeId = m_dependencies.tapeId;
    // The takes are read before the tape goes (the shown ones when the read fails).
    QList<FilmTapeTake> takes = m_takes;
    if (recorded && backend.takesForTape) {
        try {
            takes = co_await backend.takesForTape();
        } catch (const std::exception& error) {
            logEditor(u"reading the takes to delete failed: "_s + editorFailureText(error));
        }
        // Only self is tested, not isShown(): the coach has already confirmed, so a hidden editor
        // does not stop the deletion. The object is still needed because run() uses its members.
        if (!self) {
            co_return;
        }
    }
    bool deleted = false;
    try {
        auto remove = backend.deleteTape;
        const std::function<QCoro::Task<void>()> write = [remove] { return remove(); };
        co_await run(write);
        deleted = true;
    } catch (const std::exception&) {
        // Shown by run; the editor still closes.
    }
    // Takes are removed only after the tape has really gone. If that write failed, the tape still
    // exists and keeps its recordings.
    if (deleted && recorded) {
        co_await deleteTeachTapeMedia(cleanup, tapeId, takes);
    }
    if (!self || !isShown()) {
        co_return;
    }
    TapeEditorRoute close;
    close.kind = TapeEditorRoute::Kind::close;
    co_await openRoute(close);
}

QCoro::Task<void> TapeEditorController::deleteTeachTapeMedia(TakeCleanup cleanup, QString tapeId,
                                                            QList<FilmTapeTake> takes)
{
    // Works on its arguments alone, so it can finish after the editor has closed. The ids are
    // collected first to recognise uploads by their take as well as by their tape.
    QSet<QString> takeIds;
    for (const FilmTapeTake& take : std::as_const(takes)) {
        takeIds.insert(take.id);
    }
    // Uploads first, so that no running upload brings a take back.
    if (cleanup.uploads) {
        // A copy of the list, because cancelling changes the queue while this loop is waiting.
        const QList<UploadJob> jobs = cleanup.uploads->jobs();
        for (const UploadJob& job : jobs) {
            // Both ids of a job are optional, so either one is enough: a job without a tape id is
            // still found when its take belongs to the tape.
            const bool ofTape = (job.tapeId && *job.tapeId == tapeId) || (job.takeId && takeIds.contains(*job.takeId));
            if (!ofTape || !cleanup.uploads) {
                continue;
            }
            try {
                co_await cleanup.uploads->cancel(job.id);
            } catch (const std::exception& error) {
                // A failed cancel is logged and the loop goes on, so one stubborn upload does not
                // keep the others or the takes from being removed.
                logEditor(u"cancelling the upload "_s + job.id + u" failed: "_s + QString::fromUtf8(error.what()));
            }
        }
    }
    for (const FilmTapeTake& take : std::as_const(takes)) {
        co_await removeTake(cleanup, take);
    }
}

// ---- Sections -----------------------------------------------------------------------------------

QCoro::Task<void> TapeEditorController::movePlay(qsizetype from, qsizetype to)
{
    if (!m_tape || m_tapeMissing) {
        co_return;
    }
    const QList<TapeSection> sections = m_tape->sections;
    const QList<TapeSection> moved = moveFlatPlay(sections, from, to);
    // QList copies share their data until one is written to. A result that still shares it with
    // the input is therefore the untouched list, and no comparison of the sections is needed.
    if (moved.isSharedWith(sections)) {
        co_return; // a header, or above the first header: nothing to write
    }
    try {
        co_await writeSections(moved);
    } catch (const std::exception&) {
        // Shown by run.
    }
}

QCoro::Task<void> TapeEditorController::addSection()
{
    if (!m_tape || !m_prompts) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    TextPrompt prompt{u"new-section"_s, u"New section"_s, QString(), u"e.g. Being a dawg"_s};
    const std::optional<QString> title = co_await m_prompts->askText(prompt);
    if (!self || !title || !isShown() || !m_tape) {
        co_return;
    }
    // Read after the prompt, not before it, so that changes which arrived while it was open are
    // kept in the list that is written.
    QList<TapeSection> sections = m_tape->sections;
    const platform::Clock& clock = m_dependencies.clock != nullptr ? *m_dependencies.clock : platform::Clock::system();
    TapeSection added;
    added.id = newSectionId(platform::Timestamp::fromDateTime(clock.now()), sections);
    // Only a missing answer cancels. An empty title, or one of spaces that trims to nothing, still
    // adds the section.
    added.title = title->trimmed();
    sections.append(added);
    try {
        co_await writeSections(sections);
    } catch (const std::exception&) {
        // Shown by run.
    }
}

QCoro::Task<void> TapeEditorController::renameSection(qsizetype index)
{
    if (!m_tape || !m_prompts || index < 0 || index >= m_tape->sections.size() || m_busy) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    // The id is remembered rather than the index, because sections can be moved or removed while
    // the prompt is open and the index could then point at another one.
    const QString sectionId = m_tape->sections.at(index).id;
    TextPrompt prompt{u"section-title"_s, u"Section title"_s, m_tape->sections.at(index).title, u"e.g. Being a dawg"_s};
    const std::optional<QString> title = co_await m_prompts->askText(prompt);
    if (!self || !title || !isShown() || !m_tape) {
        co_return;
    }
    QList<TapeSection> sections = m_tape->sections;
    for (TapeSection& section : sections) {
        if (section.id == sectionId) {
            section.title = title->trimmed();
        }
    }
    try {
        co_await writeSections(sections);
    } catch (const std::exception&) {
        // Shown by run.
    }
}

QCoro::Task<void> TapeEditorController::removeSection(qsizetype index)
{
    if (!m_tape || index < 0 || index >= m_tape->sections.size()) {
        co_return;
    }
    // A tape keeps at least one section, so the last one is refused with a message before anything
    // is asked.
    if (m_tape->sections.size() == 1) {
        showMessage(QString::fromUtf16(editor_texts::kNeedsOneSection));
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    const Backend backend = m_dependencies.backend;
    const TapeSection section = m_tape->sections.at(index);
    // An empty section goes without a question; only the loss of plays needs confirming.
    if (!section.playIds.isEmpty()) {
        if (!m_prompts) {
            co_return;
        }
        ConfirmPrompt prompt;
        prompt.title = u"Remove section?"_s;
        prompt.message = editor_texts::removeSectionQuestion(section.playIds.size());
        prompt.actionText = u"Remove"_s;
        prompt.destructive = true;
        const bool confirmed = co_await m_prompts->confirm(prompt);
        if (!self || !confirmed || !isShown() || !m_tape) {
            co_return;
        }
    }
    // Looked up before the write. Afterwards the stream may already have delivered a tape without
    // this section, and introFor() would find nothing to delete.
    const std::optional<FilmTapeTake> intro = introFor(section.id);
    const TakeCleanup cleanup = takeCleanup();
    QList<TapeSection> sections;
    // Filters the tape as it is now, by id, so an index that shifted during the question does no
    // harm. Only the intro is deleted afterwards; the takes of the section's plays are not touched
    // here.
    for (const TapeSection& kept : m_tape->sections) {
        if (kept.id != section.id) {
            sections.append(kept);
        }
    }
    try {
        co_await writeSections(sections);
    } catch (const std::exception&) {
        // Shown by run; the intro stays with its section.
        co_return;
    }
    if (intro) {
        co_await removeTake(cleanup, *intro);
    }
}

// A failed delete in the backend is logged and not passed on, so a loop over several takes
// continues. The local file is forgotten and deleted in either case.
QCoro::Task<void> TapeEditorController::removeTake(TakeCleanup cleanup, FilmTapeTake take)
{
    if (cleanup.deleteTake) {
        try {
            co_await cleanup.deleteTake(take);
        } catch (const std::exception& error) {
            logEditor(u"deleting the take "_s + take.id + u" failed: "_s + editorFailureText(error));
        }
    }
    if (cleanup.localTakes) {
        co_await cleanup.localTakes->forgetAndDelete(take.id);
    }
}

TapeEditorController::TakeCleanup TapeEditorController::takeCleanup() const
{
    // Copies of what removing a take needs, for use in coroutines that may outlive this
    // controller.
    return TakeCleanup{m_dependencies.backend.deleteTake, m_dependencies.localTakes, m_dependencies.uploads};
}

// ---- Sheets -------------------------------------------------------------------------------------

RowSheetPrompt TapeEditorController::sectionMenuPrompt(qsizetype index) const
{
    RowSheetPrompt prompt;
    prompt.name = u"section-menu"_s;
    // A bad index gives a prompt with a name and no rows. The last argument of each row below is
    // the word that sectionMenuAnswer() compares, so the two must be changed together.
    if (!m_tape || index < 0 || index >= m_tape->sections.size()) {
        return prompt;
    }
    const TapeSection& section = m_tape->sections.at(index);
    const bool recorded = m_tape->isRecorded();
    const std::optional<FilmTapeTake> intro = introFor(section.id);
    const bool local = hasLocal(intro);
    QString subtitle = editor_texts::playCount(section.playIds.size());
    if (recorded) {
        subtitle += u" · intro: "_s
                    + (intro ? editor_texts::readinessWord(editor_texts::takeReadiness(intro, local)).toLower() : u"none"_s);
    }
    // The index counts from 0 and the shown number from 1: an untitled section at index 0 is
    // headed "Section 1".
    const QString heading = section.isUntitled() ? u"Section "_s + QString::number(index + 1) : section.displayTitle();
    prompt.rows.append(editorHeadingRow(u"section-menu-heading"_s, heading, subtitle));
    prompt.rows.append(editorSheetRow(u"section-menu-rename"_s, u"edit"_s, u"Rename"_s, {}, u"rename"_s));
    prompt.rows.append(
        editorSheetRow(u"section-menu-add"_s, u"playlist_add"_s, u"Add plays…"_s, u"From the Plays browser, filtered"_s, u"add"_s));
    if (recorded && m_recordingAvailable) {
        prompt.rows.append(editorSheetRow(u"section-menu-intro"_s, u"mic"_s, intro ? u"Re-record intro"_s : u"Record section intro"_s,
                                    u"A title card and your voice — talk through the concept before the plays"_s,
                                    u"intro"_s));
    }
    // A local file is enough to offer playback, so an intro can be watched while its upload is
    // still on the way.
    if (recorded && intro && (intro->isReady() || local)) {
        prompt.rows.append(editorSheetRow(u"section-menu-play-intro"_s, u"play_circle"_s,
                                    intro->isReady() ? u"Play intro"_s : u"Play intro (local)"_s, {}, u"playIntro"_s));
    }
    if (recorded && intro) {
        prompt.rows.append(editorSheetRow(u"section-menu-remove-intro"_s, u"mic_off"_s, u"Remove intro"_s, {}, u"removeIntro"_s));
    }
    // Moves are offered only where there is room. Of three sections, index 0 gets only down, index
    // 1 both and index 2 only up.
    if (index > 0) {
        prompt.rows.append(editorSheetRow(u"section-menu-up"_s, u"arrow_upward"_s, u"Move up"_s, {}, u"up"_s));
    }
    if (index < m_tape->sections.size() - 1) {
        prompt.rows.append(editorSheetRow(u"section-menu-down"_s, u"arrow_downward"_s, u"Move down"_s, {}, u"down"_s));
    }
    // Offered for the only section too; removeSection() then answers with its message instead of
    // removing it.
    SheetRow remove{u"section-menu-remove"_s, u"delete"_s, u"Remove section"_s, {}, u"remove"_s};
    remove.destructive = true;
    prompt.rows.append(remove);
    return prompt;
}

QCoro::Task<void> TapeEditorController::sectionMenu(qsizetype index)
{
    if (!m_tape || !m_prompts || m_busy || index < 0 || index >= m_tape->sections.size()) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    const QString sectionId = m_tape->sections.at(index).id;
    const RowSheetPrompt prompt = sectionMenuPrompt(index);
    const std::optional<QString> answer = co_await m_prompts->chooseRow(prompt);
    if (!self || !answer || !isShown() || !m_tape) {
        co_return;
    }
    // The section is found again: the tape may have changed while the sheet was open.
    for (qsizetype i = 0; i < m_tape->sections.size(); ++i) {
        // If the section was removed while the sheet was open, no id matches and the answer is
        // dropped.
        if (m_tape->sections.at(i).id == sectionId) {
            co_await sectionMenuAnswer(i, *answer);
            co_return;
        }
    }
}

QCoro::Task<void> TapeEditorController::sectionMenuAnswer(qsizetype index, QString answer)
{
    if (!m_tape || index < 0 || index >= m_tape->sections.size()) {
        co_return;
    }
    // Tape and section are copied because the branches below wait, and a stream event during a
    // wait replaces m_tape and would leave references into it dangling.
    const FilmTape tape = *m_tape;
    const TapeSection section = tape.sections.at(index);
    const std::optional<FilmTapeTake> intro = introFor(section.id);
    try {
        if (answer == u"rename"_s) {
            co_await renameSection(index);
        } else if (answer == u"add"_s) {
            co_await openAddPlays(index);
        } else if (answer == u"intro"_s) {
            const std::optional<QString> noCut;
            const std::optional<QString> sectionId = section.id;
            co_await record(noCut, sectionId);
        } else if (answer == u"playIntro"_s && intro) {
            // Without a local file the intro plays in the tape player, started at its section.
            // With one it goes to playTake() without a cut, which then opens the file whether the
            // take is ready or not.
            if (!hasLocal(intro)) {
                TapeEditorRoute route;
                route.kind = TapeEditorRoute::Kind::tapePlayer;
                route.tape = tape;
                route.startSection = static_cast<int>(index);
                co_await openRoute(route);
            } else {
                const QString label = section.displayTitle() + u" · intro"_s;
                const std::optional<FilmCut> noCut;
                co_await playTake(tape, intro, label, noCut);
            }
        } else if (answer == u"removeIntro"_s && intro) {
            const TakeCleanup cleanup = takeCleanup();
            // The lambda captures copies and not the controller, so the removal can finish after
            // the editor has closed.
            const std::function<QCoro::Task<void>()> remove = [cleanup, intro] { return removeTake(cleanup, *intro); };
            co_await run(remove);
        } else if (answer == u"up"_s || answer == u"down"_s) {
            const QList<TapeSection> moved = moveSection(tape.sections, index, answer == u"up"_s ? index - 1 : index + 1);
            co_await writeSections(moved);
        } else if (answer == u"remove"_s) {
            co_await removeSection(index);
        }
    } catch (const std::exception&) {
        // Shown by run.
    }
}

RowSheetPrompt TapeEditorController::playSheetPrompt(const QString& cutId) const
{
    RowSheetPrompt prompt;
    prompt.name = u"play-sheet"_s;
    if (!m_tape) {
        return prompt;
    }
    const QHash<QString, FilmCut> cuts = cutsById();
    const auto cut = cuts.constFind(cutId);
    // The sheet needs the play's times and name, so a play whose cut is not loaded gets a prompt
    // without rows.
    if (cut == cuts.cend()) {
        return prompt;
    }
    // The number is the play's place in its own section, counted from 1. With S1 holding a, b and
    // S2 holding c, b is 2 and c is 1 again.
    int number = 0;
    for (const TapeSection& section : m_tape->sections) {
        const qsizetype at = section.playIds.indexOf(cutId);
        if (at >= 0) {
            number = static_cast<int>(at) + 1;
            break;
        }
    }
    const bool recorded = m_tape->isRecorded();
    const std::optional<FilmTapeTake> take = takeFor(cutId);
    const bool local = hasLocal(take);
    QString subtitle = formatCutTime(cut->startSec) + u" – "_s + formatCutTime(cut->endSec);
    if (recorded) {
        subtitle += u" · "_s + (take ? editor_texts::readinessWord(editor_texts::takeReadiness(take, local)).toLower() : u"no take"_s);
    }
    prompt.rows.append(editorHeadingRow(u"play-sheet-heading"_s, cut->displayName(number), subtitle));
    if (recorded && take && (take->isReady() || local)) {
        prompt.rows.append(
            editorSheetRow(u"play-sheet-play"_s, u"play_circle"_s, take->isReady() ? u"Play take"_s : u"Play take (local)"_s, {}, u"play"_s));
    }
    // Never appears together with the play row above, which needs a recorded tape. That is why
    // both can use the same key and answer.
    if (!recorded) {
        prompt.rows.append(editorSheetRow(u"play-sheet-play"_s, u"play_circle"_s, u"Play"_s, {}, u"play"_s));
    }
    if (recorded && m_recordingAvailable) {
        prompt.rows.append(editorSheetRow(u"play-sheet-record"_s, u"fiber_manual_record"_s, take ? u"Re-record"_s : u"Record"_s,
                                    u"Records your screen and voice while this play plays."_s, u"record"_s));
    }
    // Unlike the section menu, which leaves its recording row out, this sheet shows a disabled row
    // saying that recording is unavailable. It has no answer word.
    if (recorded && !m_recordingAvailable) {
        SheetRow unavailable{u"play-sheet-record-unavailable"_s, u"videocam_off"_s,
                             QString::fromUtf16(editor_texts::kRecordingUnavailableRow), {}, {}};
        unavailable.enabled = false;
        prompt.rows.append(unavailable);
    }
    if (recorded && take) {
        prompt.rows.append(editorSheetRow(u"play-sheet-remove-take"_s, u"mic_off"_s, u"Remove take"_s, {}, u"removeTake"_s));
    }
    SheetRow remove{u"play-sheet-remove"_s, u"remove_circle_outline"_s, u"Remove from project"_s,
                    u"The play stays on the game"_s, u"remove"_s};
    remove.destructive = true;
    prompt.rows.append(remove);
    return prompt;
}

QCoro::Task<void> TapeEditorController::playSheet(QString cutId)
{
    // A play that is not loaded opens no sheet, so playSheetPrompt() is not shown without rows.
    if (!m_tape || !m_prompts || m_busy || !cutsById().contains(cutId)) {
        co_return;
    }
    QPointer<TapeEditorController> self(this);
    const RowSheetPrompt prompt = playSheetPrompt(cutId);
    const std::optional<QString> answer = co_await m_prompts->chooseRow(prompt);
    if (!self || !answer || !isShown()) {
        co_return;
    }
    co_await playSheetAnswer(cutId, *answer);
}

QCoro::Task<void> TapeEditorController::playSheetAnswer(QString cutId, QString answer)
{
    if (!m_tape) {
        co_return;
    }
    // Copies again, so that the sections, cuts and take used after a wait belong to the tape the
    // answer was given for.
    const FilmTape tape = *m_tape;
    const QHash<QString, FilmCut> cuts = cutsById();
    const std::optional<FilmTapeTake> take = takeFor(cutId);
    try {
        if (answer == u"play"_s && cuts.contains(cutId)) {
            const FilmCut cut = cuts.value(cutId);
            int number = 1;
            for (const TapeSection& section : tape.sections) {
                if (const qsizetype at = section.playIds.indexOf(cutId); at >= 0) {
                    number = static_cast<int>(at) + 1;
                    break;
                }
            }
            const QString label = cut.displayName(number);
            const std::optional<FilmCut> shownCut = cut;
            // The cut is passed along, so a take that is not ready plays from its file if there is
            // one, and otherwise the play opens in the tape player.
            co_await playTake(tape, take, label, shownCut);
        } else if (answer == u"record"_s) {
            const std::optional<QString> recordCut = cutId;
            const std::optional<QString> noSection;
            co_await record(recordCut, noSection);
        } else if (answer == u"removeTake"_s && take) {
            const TakeCleanup cleanup = takeCleanup();
            const std::function<QCoro::Task<void>()> remove = [cleanup, take] { return removeTake(cleanup, *take); };
            co_await run(remove);
        } else if (answer == u"remove"_s) {
            // Only the section list changes. The take recorded for this play is not deleted by
            // this branch.
            const QList<TapeSection> without = removePlayFromSections(tape.sections, cutId);
            co_await writeSections(without);
        }
    } catch (const std::exception&) {
        // Shown by run.
    }
}

// ---- Adding plays -------------------------------------------------------------------------------

QCoro::Task<void> TapeEditorController::openAddPlays(qsizetype sectionIndex)
{
    if (!m_tape || sectionIndex < 0 || sectionIndex >= m_tape->sections.size()) {
        co_return;
    }
    const TapeSection& section = m_tape->sections.at(sectionIndex);
    TapeEditorRoute route;
    route.kind = TapeEditorRoute::Kind::addPlays;
    route.tape = *m_tape;
    // The section travels by id, which addPlaysTo() also takes, so plays still reach the right
    // section if the order changes while the browser is open.
    route.sectionId = section.id;
    route.title = editor_texts::addPlaysTitle(section, sectionIndex);
    co_await openRoute(route);
}

QCoro::Task<QString> TapeEditorController::addPlaysTo(QString sectionId, QStringList cutIds)
{
    const Backend backend = m_dependencies.backend;
    // Used only for the wording of the answer. If the section is not in the cached tape, a section
    // with just the id stands in and the write is still attempted.
    TapeSection section;
    section.id = sectionId;
    if (m_tape) {
        for (const TapeSection& known : m_tape->sections) {
            if (known.id == sectionId) {
                section = known;
            }
        }
    }
    if (!backend.addCutsToSection) {
        // A null string means that nothing was done, as opposed to the failure and success texts
        // below.
        co_return QString();
    }
    QString failure;
    try {
        co_await backend.addCutsToSection(sectionId, cutIds);
    } catch (const std::exception& error) {
        failure = editorFailureText(error);
    }
    // The outcome is returned as text for the caller to show, not sent through run(), so the
    // editor is not marked busy. No member is touched after the wait, which is why no guarded
    // pointer is needed here.
    if (!failure.isNull()) {
        co_return QString::fromUtf16(editor_texts::kSomethingWrong) + failure;
    }
    co_return editor_texts::addedToSectionMessage(cutIds.size(), section);
}
