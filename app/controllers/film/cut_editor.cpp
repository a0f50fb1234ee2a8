/*
 * Writes edits of a game's cuts to the database in detached coroutines and keeps an undo stack
 * beside them. An undo or redo goes through the stack to a command, whose callback leaves a Step
 * behind; startStep() then runs that step's write and runStepTask() handles its end. Splits, undos
 * and redos raise m_busy, which keeps another from starting meanwhile. The derived downs are
 * synced after edits that need it; a split or its undo first waits until the cuts stream shows the
 * result. Writes hold their services through m_held, so these outlive the editor if need be.
 */
#include "cut_editor.h"

#include <app/controllers/film/cut_edit_command.h>
#include <app/controllers/film/cut_trim_writer.h>
#include <app/models/film/cut_list.h>
#include <app/models/film/cut_planning.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service_exception.h>

#include <platform/log.h>

#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The sides setSide() and setCurrentSide() accept; they treat anything else as no side.
const QStringList kSides{u"O"_s, u"D"_s, u"ST"_s};

// A write that holds the services it runs on until it ends.
QCoro::Task<void> holdingServices(QCoro::Task<void> write, std::shared_ptr<const void> /*held*/)
{
    // The unnamed parameter lives in the coroutine's frame, so the services stay alive until this
    // await ends, even when the editor is gone by then.
    co_await std::move(write);
}

// Runs a sync of the derived downs that nobody awaits. Its failures are logged and otherwise
// ignored: the chain is brought up to date again after the next edit.
QCoro::Task<void> loggedDownsSync(QCoro::Task<qint64> sync, std::shared_ptr<const void> /*held*/)
{
    try {
        co_await std::move(sync);
    } catch (const std::exception& error) {
        platform::logLine(u"[GameFilm] syncing the downs failed: "_s + cloud_error_text::loggable(error));
    }
}

// A write of a command step, answering the cuts whose arrival or departure shows it (none).
QCoro::Task<QStringList> stepWrite(QCoro::Task<void> write)
{
    co_await std::move(write);
    // An empty list tells runStepTask() to sync the downs at once instead of waiting for the
    // stream.
    co_return QStringList();
}

// A split on the stack: its record follows the cuts each of its writes made.
class SplitCommand : public CutEditCommand {
public:
    SplitCommand(std::shared_ptr<CutEditor::SplitRecord> record, Write doWrite, Write undoWrite)
        : CutEditCommand(u"split"_s, std::move(doWrite), std::move(undoWrite)), m_record(std::move(record))
    {
    }
    const CutEditor::SplitRecord& record() const { return *m_record; }

private:
    // Shared with the command's two callbacks: a redo stores the ids of the cuts it made here, and
    // record() and the next undo then see those.
    std::shared_ptr<CutEditor::SplitRecord> m_record;
};

// What every write and sync of the editor holds until it ends.
struct HeldServices {
    std::shared_ptr<FilmCutsService> cuts;
    std::shared_ptr<FilmGamesService> games;
};

const QList<FilmCut>& noCuts()
{
    // cuts() returns a reference, so it needs a list that outlives the call when no storedCuts
    // callback is given.
    static const QList<FilmCut> none;
    return none;
}

} // namespace

CutEditor::CutEditor(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)),
      m_held(std::make_shared<const HeldServices>(HeldServices{m_dependencies.cuts, m_dependencies.games})),
      m_stack(new QUndoStack(this))
{
    // Splits go on the stack whatever the caller chose; deletions and trims do so only when their
    // flags are set.
    m_dependencies.undoable |= Edit::split;
    m_currentSide = m_dependencies.game.currentSide;
    m_stickyTags = m_dependencies.game.stickyTags;
    // canUndo() and canRedo() depend on the stack's index, so a move of it counts as a change of
    // the editor.
    connect(m_stack, &QUndoStack::indexChanged, this, [this] { emit changed(); });
    if (FilmCutsService* cuts = m_dependencies.cuts.get()) {
        // The writer's callback captures the bare service pointer together with m_held, which
        // keeps that service alive for as long as the callback exists.
        m_trims = new CutTrimWriter(
            [cuts, held = m_held](QString cutId, TimeSpan range) {
                FilmCutsService::CutUpdate update;
                update.startSec = range.start;
                update.endSec = range.end;
                return holdingServices(cuts->updateCut(std::move(cutId), update), held);
            },
            this);
        connect(m_trims, &CutTrimWriter::settled, this, [this] {
            if (isShown()) {
                syncDowns();
            }
        });
        connect(m_trims, &CutTrimWriter::failed, this, [this](const QString& cutId, const QString& error) {
            if (!isShown()) {
                return;
            }
            // The failed presses leave the stack with the range they would have written.
            const int top = m_stack->index() - 1;
            // The failed trim can be taken off only as the last command with nothing left to redo.
            // With a split and a trim of cut c7 on the stack and the index at 2, top is 1, the
            // last of 2 commands, and its key "trim:c7" matches a failure of c7. After an undo the
            // index is 1, top is 0, and nothing is dropped.
            const auto* trim = top >= 0 && top == m_stack->count() - 1
                                   ? dynamic_cast<const CutEditCommand*>(m_stack->command(top))
                                   : nullptr;
            if (trim != nullptr && trim->mergeKey() == u"trim:"_s + cutId) {
                dropCommand(const_cast<CutEditCommand*>(trim), true);
            }
            emit messageRequested(QString::fromUtf16(kTrimFailed) + error);
            emit trimFailed(cutId);
        });
    }
}

CutEditor::~CutEditor() = default;

bool CutEditor::isShown() const
{
    // Without an isShown callback the editor counts as shown until dispose().
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

const QList<FilmCut>& CutEditor::cuts() const
{
    return m_dependencies.storedCuts ? m_dependencies.storedCuts() : noCuts();
}

void CutEditor::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void CutEditor::storedGameRead(const Game& game)
{
    // A choice made in this editor wins over the stored game, which may be read before the choice
    // has been saved.
    if (!m_stickyTagsChosen) {
        m_stickyTags = game.stickyTags;
    }
    if (!m_currentSideChosen) {
        m_currentSide = game.currentSide;
    }
    emit changed();
}

QList<CutEditor::SplitRecord> CutEditor::splitRecords() const
{
    QList<SplitRecord> records;
    // Commands at or past the index have been undone, so the loop stops there: with 3 commands and
    // the index at 2, the third is left out.
    for (int i = 0; i < m_stack->index(); ++i) {
        if (const auto* split = dynamic_cast<const SplitCommand*>(m_stack->command(i))) {
            records.append(split->record());
        }
    }
    return records;
}

bool CutEditor::canUndo() const
{
    // m_step has room for one step, and a running write may still take its command off the stack,
    // so nothing else is undone while m_busy is up.
    return m_editor && !m_busy && m_stack->canUndo();
}

bool CutEditor::canRedo() const
{
    return m_editor && !m_busy && m_stack->canRedo();
}

// Compares addresses and never looks into `command`, because the stack may have deleted it while
// its write was running.
bool CutEditor::holds(const QUndoCommand* command) const
{
    for (int i = 0; i < m_stack->count(); ++i) {
        if (m_stack->command(i) == command) {
            return true;
        }
    }
    return false;
}

// ---- The cuts stream ----

void CutEditor::cutsDelivered(std::pair<qsizetype, qsizetype> changedRun)
{
    // Kept for syncAwaitedDowns(), which searches this run first and is also called between two
    // deliveries, by syncDownsOnceShown().
    m_cutsRun = changedRun;
    if (m_trims != nullptr) {
        m_trims->cutsDelivered(cuts());
    }
    syncAwaitedDowns();
}

void CutEditor::streamEnded()
{
    // No further value can show the awaited cuts, so the wait ends here and the service's
    // syncDownTags() does the work instead of downWrites().
    if (m_awaitedDowns) {
        m_awaitedDowns.reset();
        syncDowns();
    }
}

void CutEditor::dispose()
{
    if (m_disposed) {
        return;
    }
    // The stream no longer comes: the split or undo not yet shown syncs from a fresh read.
    streamEnded();
    // From here on isShown() is false: splits, steps and cut edits still under way finish their
    // write, but leave the stack alone and report nothing.
    m_disposed = true;
}

// ---- Downs ----

void CutEditor::syncDowns()
{
    FilmCutsService* service = m_dependencies.cuts.get();
    if (service == nullptr) {
        return;
    }
    detachTask(loggedDownsSync(service->syncDownTags(m_dependencies.teamId, m_dependencies.game.id),
                               m_held),
               this, QString());
}

void CutEditor::syncDownsFromCuts()
{
    FilmCutsService* service = m_dependencies.cuts.get();
    if (service == nullptr) {
        return;
    }
    // Without a downWrites callback there are no ready-made writes to hand over, so the service's
    // full sync takes their place.
    if (!m_dependencies.downWrites) {
        syncDowns();
        return;
    }
    QList<CutTagsWrite> writes = m_dependencies.downWrites();
    // Every play's tags hold its down already (as after most splits): there is nothing to write.
    if (writes.isEmpty()) {
        return;
    }
    detachTask(loggedDownsSync(service->writeDownTags(std::move(writes)), m_held), this, QString());
}

void CutEditor::syncDownsOnceShown(QStringList cutIds, bool held)
{
    // One wait is held at a time, and a newer one replaces it. The sync that follows covers both,
    // since downWrites() is not told which cuts were awaited.
    m_awaitedDowns = AwaitedDowns{std::move(cutIds), held};
    // Checked right away, because the stream may have delivered the cuts before the write's
    // coroutine resumed; no later value need come.
    syncAwaitedDowns();
}

void CutEditor::syncAwaitedDowns()
{
    if (!m_awaitedDowns) {
        return;
    }
    // A split or undo awaits a cut or two: each is looked for where the last value changed the
    // cuts first (a split's new cuts are there), then along all of them.
    const QList<FilmCut>& all = cuts();
    const qsizetype size = all.size();
    // The run belongs to the last delivery and may not fit the list now held, so both ends are
    // clamped. Over 10 cuts a run of 8 to 12 becomes 8 to 10, and one of 12 to 14 becomes 10 to
    // 10, which is empty.
    const qsizetype from = std::clamp<qsizetype>(m_cutsRun.first, 0, size);
    const qsizetype to = std::clamp<qsizetype>(m_cutsRun.second, from, size);
    for (const QString& id : std::as_const(m_awaitedDowns->cutIds)) {
        const auto isCut = [&id](const FilmCut& cut) { return cut.id == id; };
        // The three searches together cover the whole list, so a wrong or empty run costs time but
        // does not change the answer.
        const bool held = std::any_of(all.cbegin() + from, all.cbegin() + to, isCut)
                          || std::any_of(all.cbegin(), all.cbegin() + from, isCut)
                          || std::any_of(all.cbegin() + to, all.cend(), isCut);
        // After a split every id must be present, after its undo every id must be gone. A single
        // id that disagrees keeps the wait for the next value; an empty list of ids passes at
        // once.
        if (held != m_awaitedDowns->held) {
            return;
        }
    }
    // Cleared before the sync, so the next value of the stream does not start it again.
    m_awaitedDowns.reset();
    syncDownsFromCuts();
}

// ---- Split, undo and redo ----

bool CutEditor::split(const QString& videoId, double positionSec, double durationSec)
{
    // The plan is made from the cuts as they stand, which a split or step under way is about to
    // change, so a second one is refused.
    if (!m_editor || m_busy || m_dependencies.cuts == nullptr) {
        return false;
    }
    const QList<FilmCut>& all = cuts();
    const std::optional<CutPlan> plan = planCutAt(::liveCuts(all), positionSec, durationSec);
    if (!plan) {
        emit messageRequested(QString::fromUtf16(kNoSplit));
        return false;
    }
    // Copied as it was before the write: commitSplit() needs to know whether the play already had
    // a side.
    std::optional<FilmCut> splitCut;
    if (plan->splitCutId) {
        const auto found = std::find_if(all.cbegin(), all.cend(), [&](const FilmCut& cut) { return cut.id == *plan->splitCutId; });
        if (found != all.cend()) {
            splitCut = *found;
        }
    }
    // Raised before the task is made, because a QCoro task runs as soon as it is called. A commit
    // that ended without suspending would otherwise lower the flag first and leave it raised
    // afterwards.
    m_busy = true;
    detachTask(commitSplit(videoId, *plan, std::move(splitCut), m_held), this,
               QString::fromUtf16(kSplitFailed), m_dependencies.onFailure);
    // Shown once the commit is on its way: the views catch up while the database works.
    emit changed();
    return true;
}

QCoro::Task<void> CutEditor::commitSplit(QString videoId, CutPlan plan, std::optional<FilmCut> splitCut,
                                         std::shared_ptr<const void> /*held*/)
{
    // Turns null if the editor is destroyed during the await; until it has been tested, no member
    // may be read after that.
    QPointer<CutEditor> self(this);
    FilmCutsService* service = m_dependencies.cuts.get();
    // The split play takes the current side only when it has none. With "O" current, a play
    // without a side gets "O" and leftSideSet is true; a play already on "D" keeps it and
    // leftSideSet is false. The undo reads this flag to decide whether to clear the side.
    const bool leftSideSet = splitCut && !splitCut->side && m_currentSide;
    const std::optional<QString> fillSide = plan.fillsGap ? m_currentSide : std::nullopt;
    const std::optional<QString> splitSide = leftSideSet ? m_currentSide : std::nullopt;
    // Copied before the await, since the user can change the sticky tags while the commit runs.
    // The redo gets this same copy.
    const QStringList tags = m_stickyTags;
    QStringList created;
    QString failure;
    try {
        QCoro::Task<QStringList> commit =
            service->commitCutPlan(m_dependencies.teamId, m_dependencies.game.id, videoId, plan, tags, fillSide, splitSide);
        created = co_await std::move(commit);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    // self is tested first, because isShown() reads members.
    if (!self || !isShown()) {
        co_return;
    }
    if (failure.isEmpty()) {
        auto record = std::make_shared<SplitRecord>(SplitRecord{created, leftSideSet, plan});
        // Pushed before splitWritten is emitted, so a slot that reads splitRecords() finds this
        // split among them.
        pushSplit(record, videoId, tags, fillSide, splitSide);
        // The left-hand piece is selected once it shows among the visible cuts.
        emit splitWritten(plan.splitCutId ? *plan.splitCutId : created.value(0));
        syncDownsOnceShown(created, true);
    } else {
        emit messageRequested(QString::fromUtf16(kSplitFailed) + failure);
    }
    setBusy(false);
}

void CutEditor::pushSplit(std::shared_ptr<SplitRecord> record, const QString& videoId, const QStringList& tags,
                          const std::optional<QString>& fillSide, const std::optional<QString>& splitSide)
{
    // Both callbacks just leave a step with runStep(). They share the record with the command, so
    // the ids a redo brings back are the ones the next undo removes.
    auto* command = new SplitCommand(
        record,
        [this, record, videoId, tags, fillSide, splitSide](CutEditCommand& self) {
            runStep(self, [this, record, videoId, tags, fillSide, splitSide] {
                return recommitSplit(record, videoId, tags, fillSide, splitSide);
            }, true);
        },
        [this, record](CutEditCommand& self) { runStep(self, [this, record] { return revertSplit(record); }, false); });
    // The push calls redo(), which the command's m_written flag turns into nothing, and it deletes
    // commands that were undone before.
    m_stack->push(command);
}

QCoro::Task<QStringList> CutEditor::revertSplit(std::shared_ptr<SplitRecord> record)
{
    FilmCutsService* service = m_dependencies.cuts.get();
    // The side is cleared only if the split had set it; a side the play had before the split is
    // kept.
    const bool clearSide = record->leftSideSet && record->plan.splitCutId.has_value();
    QCoro::Task<void> revert = service->revertCutPlan(record->createdIds, record->plan, clearSide);
    co_await std::move(revert);
    // Shown once the cuts it made have left the stream. A copy: QCoro's promise moves from an
    // lvalue that is co_returned, which would empty the record.
    co_return QStringList(record->createdIds);
}

QCoro::Task<QStringList> CutEditor::recommitSplit(std::shared_ptr<SplitRecord> record, QString videoId, QStringList tags,
                                                  std::optional<QString> fillSide, std::optional<QString> splitSide)
{
    // The split is made again only on the film as its undo left it: the split play whole again,
    // or the gap still empty.
    const CutPlan& plan = record->plan;
    const QList<FilmCut> live = ::liveCuts(cuts());
    // first() and last() below need at least one span, so a plan without spans counts as not
    // fitting.
    bool fits = !plan.spans.isEmpty();
    if (fits && plan.splitCutId) {
        // The end must equal the one before the split exactly. With a previousEnd of 30 the play
        // fits while it ends at 30; if another edit has moved its end to 28, the redo is refused.
        fits = std::any_of(live.cbegin(), live.cend(), [&](const FilmCut& cut) {
            return cut.id == *plan.splitCutId && plan.previousEnd && cut.endSec == *plan.previousEnd;
        });
    } else if (fits) {
        const TimeSpan gap{plan.spans.first().start, plan.spans.last().end};
        // Cuts that merely touch the gap do not count as overlapping: for a gap of 40 to 50, a cut
        // of 30 to 40 leaves it empty, while one of 30 to 41 does not.
        fits = std::none_of(live.cbegin(), live.cend(),
                            [&](const FilmCut& cut) { return cut.startSec < gap.end && cut.endSec > gap.start; });
    }
    if (!fits) {
        // Surfaces at the await in runStepTask(), which reports it and takes the command off the
        // stack.
        throw FilmServiceException::state(u"the film of the split has changed"_s);
    }
    FilmCutsService* service = m_dependencies.cuts.get();
    QCoro::Task<QStringList> commit =
        service->commitCutPlan(m_dependencies.teamId, m_dependencies.game.id, videoId, plan, tags, fillSide, splitSide);
    // The ids from the earlier commit are replaced, so the next undo removes the cuts made by this
    // one.
    record->createdIds = co_await std::move(commit);
    co_return QStringList(record->createdIds);
}

void CutEditor::undo()
{
    if (!canUndo()) {
        return;
    }
    // Raised before the stack moves, because the move emits changed() and its listeners must
    // already find canUndo() and canRedo() false.
    m_busy = true;
    // Runs the command's callback within the call, which fills m_step. The index moves now, before
    // the write has ended; dropCommand() settles the stack if the write fails.
    m_stack->undo();
    startStep();
}

void CutEditor::redo()
{
    if (!canRedo()) {
        return;
    }
    m_busy = true;
    m_stack->redo();
    startStep();
}

void CutEditor::runStep(CutEditCommand& command, std::function<QCoro::Task<QStringList>()> write, bool forward)
{
    // The write is not started here, because the stack is still inside its own undo() or redo(). A
    // write failing at once would make dropCommand() call into the stack again in the middle of
    // that move.
    m_step = Step{&command, std::move(write), forward};
}

void CutEditor::startStep()
{
    // Taken out before its write starts, so a step runs at most once.
    std::optional<Step> step = std::exchange(m_step, std::nullopt);
    // The stack moved without leaving a step, so no task will come to lower m_busy.
    if (!step) {
        setBusy(false);
        return;
    }
    detachTask(runStepTask(step->command, step->write(), step->forward, m_held), this,
               QString::fromUtf16(step->forward ? kRedoFailed : kUndoFailed), m_dependencies.onFailure);
}

QCoro::Task<void> CutEditor::runStepTask(CutEditCommand* command, QCoro::Task<QStringList> write, bool forward,
                                         std::shared_ptr<const void> /*held*/)
{
    QPointer<CutEditor> self(this);
    QStringList shownBy;
    QString failure;
    try {
        shownBy = co_await std::move(write);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (failure.isEmpty()) {
        // The pointer is looked up in the stack before the cast, as a cast of a deleted command
        // would be undefined.
        const auto* split = holds(command) ? dynamic_cast<const SplitCommand*>(command) : nullptr;
        if (forward && split != nullptr) {
            const SplitRecord& record = split->record();
            emit splitWritten(record.plan.splitCutId ? *record.plan.splitCutId : record.createdIds.value(0));
        }
        // Writes to a single cut name no cuts and sync at once. Steps of a split name the cuts
        // that have to arrive after a redo or leave after an undo.
        if (shownBy.isEmpty()) {
            syncDowns();
        } else {
            syncDownsOnceShown(shownBy, forward);
        }
    } else {
        // The edit is not tried again: it leaves the stack.
        dropCommand(command, forward);
        emit messageRequested(QString::fromUtf16(forward ? kRedoFailed : kUndoFailed) + failure);
    }
    setBusy(false);
}

void CutEditor::dropCommand(CutEditCommand* command, bool forward)
{
    // The failed command lies just below the stack's index after a redo, at it after an undo;
    // the stack deletes an obsolete command instead of running it.
    const int place = forward ? m_stack->index() - 1 : m_stack->index();
    // A command that is no longer at that place is left alone, and its pointer is compared without
    // being followed.
    if (place < 0 || place >= m_stack->count() || m_stack->command(place) != command) {
        return;
    }
    command->setObsolete(true);
    // The stack is moved opposite to the failed step, since that is the direction in which it
    // meets this command next.
    if (forward) {
        m_stack->undo();
    } else {
        m_stack->redo();
    }
}

void CutEditor::pushCutWrite(const QString& text, const QString& cutId, FilmCutsService::CutUpdate redoUpdate,
                             FilmCutsService::CutUpdate undoUpdate, const QString& mergeKey)
{
    FilmCutsService* service = m_dependencies.cuts.get();
    // Builds both callbacks. They copy the update and the cut's id, so the command can run many
    // times after the caller's values are gone.
    const auto writeOf = [this, service, cutId](FilmCutsService::CutUpdate update, bool forward) {
        return [this, service, cutId, update, forward](CutEditCommand& self) {
            runStep(self, [service, cutId, update] { return stepWrite(service->updateCut(cutId, update)); }, forward);
        };
    };
    // If the last command carries the same non-empty key, the stack gives it this one's do write
    // and deletes the new command.
    m_stack->push(new CutEditCommand(text, writeOf(redoUpdate, true), writeOf(undoUpdate, false), mergeKey));
}

// ---- Edits of one cut ----

void CutEditor::writeCut(const QString& cutId, FilmCutsService::CutUpdate update, QString failurePrefix,
                         std::function<void()> then, AfterWrite after)
{
    if (!m_editor || m_dependencies.cuts == nullptr) {
        return;
    }
    detachTask(writeCutTask(cutId, std::move(update), failurePrefix, std::move(then), after, m_held),
               this, failurePrefix, m_dependencies.onFailure);
}

QCoro::Task<void> CutEditor::writeCutTask(QString cutId, FilmCutsService::CutUpdate update, QString failurePrefix,
                                          std::function<void()> then, AfterWrite after,
                                          std::shared_ptr<const void> /*held*/)
{
    QPointer<CutEditor> self(this);
    FilmCutsService* service = m_dependencies.cuts.get();
    QString failure;
    try {
        QCoro::Task<void> write = service->updateCut(cutId, update);
        co_await std::move(write);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (!failure.isEmpty()) {
        emit messageRequested(failurePrefix + failure);
        co_return;
    }
    // Reached after a successful write only, so deleteCut() puts an edit on the stack that the
    // database has taken.
    if (then) {
        then();
    }
    if (after == AfterWrite::syncDowns) {
        syncDowns();
    }
}

void CutEditor::deleteCut(const FilmCut& cut)
{
    FilmCutsService::CutUpdate update;
    update.deleted = true;
    writeCut(cut.id, update, QString::fromUtf16(kDeleteFailed), [this, id = cut.id, update] {
        // A deletion is a mark on the cut, so its undo writes the same field as false. The empty
        // merge key keeps two deletions apart as two steps.
        if (m_dependencies.undoable.testFlag(Edit::deletion)) {
            FilmCutsService::CutUpdate restore;
            restore.deleted = false;
            pushCutWrite(u"delete"_s, id, update, restore, QString());
        }
        emit cutDeleted();
    });
}

void CutEditor::restoreCut(const FilmCut& cut)
{
    FilmCutsService::CutUpdate update;
    update.deleted = false;
    writeCut(cut.id, update, u"Couldn't restore: "_s);
}

void CutEditor::renameCut(const FilmCut& cut, int number, const QString& text)
{
    FilmCutsService::CutUpdate update;
    update.name = storedPlayName(text, number);
    writeCut(cut.id, update, u"Couldn't rename: "_s);
}

void CutEditor::toggleFlag(const FilmCut& cut)
{
    const QString flag = u"flag"_s;
    // The whole tag list is written, not just the change: a cut tagged "red_zone" is stored with
    // "red_zone" and "flag", and the next toggle takes "flag" out again.
    QStringList tags = cut.tags;
    if (tags.contains(flag)) {
        tags.removeAll(flag);
    } else {
        tags.append(flag);
    }
    FilmCutsService::CutUpdate update;
    update.tags = tags;
    writeCut(cut.id, update, u"Couldn't tag the flag: "_s);
}

void CutEditor::pinDown(const FilmCut& cut, int down)
{
    FilmCutsService::CutUpdate update;
    // 1 to 4 pin the down and 0 removes the pin; any other number, such as 5, returns without a
    // write.
    if (down >= 1 && down <= 4) {
        update.downPinned = down;
    } else if (down == 0) {
        update.unpin = true;
    } else {
        return;
    }
    writeCut(cut.id, update, u"Couldn't pin the down: "_s);
}

void CutEditor::setSide(const FilmCut& cut, std::optional<QString> side)
{
    FilmCutsService::CutUpdate update;
    // A missing side and one outside kSides both clear the stored side.
    if (side && kSides.contains(*side)) {
        update.side = side;
    } else {
        update.clearSide = true;
    }
    writeCut(cut.id, update, u"Couldn't set the side: "_s);
}

// ---- Trims ----

std::optional<TimeSpan> CutEditor::trimKey(const FilmCut& cut, double durationSec, double startDelta, double endDelta)
{
    if (!m_editor || m_busy || m_trims == nullptr) {
        return std::nullopt;
    }
    // Read before press() is called, so it is the range this press starts from: the one still
    // pending, else the stored one. Say a cut of 10 to 20 is trimmed to 11 to 20, then to 12 to
    // 20. The second command would undo to 11 to 20, but once merged the first one's undo stays,
    // so a single undo restores 10 to 20 and a redo writes 12 to 20.
    const TimeSpan from = m_trims->pending(cut.id).value_or(TimeSpan{cut.startSec, cut.endSec});
    const std::optional<TimeSpan> range = m_trims->press(cut, durationSec, startDelta, endDelta);
    if (range && m_dependencies.undoable.testFlag(Edit::trim)) {
        FilmCutsService::CutUpdate to;
        to.startSec = range->start;
        to.endSec = range->end;
        FilmCutsService::CutUpdate back;
        back.startSec = from.start;
        back.endSec = from.end;
        // Presses of one cut one after another are one edit on the stack.
        pushCutWrite(u"trim"_s, cut.id, to, back, u"trim:"_s + cut.id);
    }
    return range;
}

QCoro::Task<void> CutEditor::saveTrim(FilmCut cut, double start, double end)
{
    QPointer<CutEditor> self(this);
    // A local copy for the life of this coroutine, so the service outlasts the write even if the
    // editor does not.
    const std::shared_ptr<const void> held = m_held;
    FilmCutsService* service = m_dependencies.cuts.get();
    if (service == nullptr) {
        // The caller awaits this task, so this failure and those of the write reach it as
        // exceptions, not through messageRequested.
        throw FilmServiceException::state(u"not available"_s);
    }
    FilmCutsService::CutUpdate update;
    update.startSec = start;
    update.endSec = end;
    QCoro::Task<void> write = service->updateCut(cut.id, update);
    co_await std::move(write);
    // Pushed once the write has succeeded. The undo range comes from the cut as passed in, and
    // without a merge key each saved trim is a step of its own.
    if (self && isShown() && m_dependencies.undoable.testFlag(Edit::trim)) {
        FilmCutsService::CutUpdate back;
        back.startSec = cut.startSec;
        back.endSec = cut.endSec;
        pushCutWrite(u"trim"_s, cut.id, update, back, QString());
    }
}

// ---- What new plays get ----

void CutEditor::setCurrentSide(std::optional<QString> side)
{
    if (!m_editor) {
        return;
    }
    m_currentSide = side && kSides.contains(*side) ? side : std::nullopt;
    // From now on storedGameRead() leaves the side alone.
    m_currentSideChosen = true;
    emit changed();
    FilmGamesService* games = m_dependencies.games.get();
    // Without a games service the side still applies to new plays made here, but is not saved.
    if (games == nullptr) {
        return;
    }
    // Its failure is ignored: the screen keeps the new side.
    detachTask(
        [](FilmGamesService* service, QString team, QString game, std::optional<QString> value,
           std::shared_ptr<const void>) -> QCoro::Task<void> {
            // The lambda captures nothing and takes its values as parameters, because a coroutine
            // copies parameters into its frame, while captures would be gone with the lambda after
            // this statement.
            try {
                QCoro::Task<void> save = service->setGameCurrentSide(team, game, value);
                co_await std::move(save);
            } catch (const std::exception& error) {
                platform::logLine(u"[GameFilm] saving the side for new plays failed: "_s
                                  + cloud_error_text::loggable(error));
            }
        }(games, m_dependencies.teamId, m_dependencies.game.id, m_currentSide, m_held),
        this, QString());
}

void CutEditor::toggleSticky()
{
    if (!m_editor) {
        return;
    }
    const QString redZone = u"red_zone"_s;
    if (m_stickyTags.contains(redZone)) {
        m_stickyTags.removeAll(redZone);
    } else {
        m_stickyTags.append(redZone);
    }
    // From now on storedGameRead() keeps these tags instead of the stored ones, and the next split
    // gives them to its plays.
    m_stickyTagsChosen = true;
    emit changed();
    if (m_dependencies.games != nullptr) {
        // The task gets its own copy of the tags, so another toggle during the save does not alter
        // what this one writes.
        detachTask(saveStickyTags(m_stickyTags, m_held), this, u"Couldn't save the sticky tag: "_s,
                   m_dependencies.onFailure);
    }
}

QCoro::Task<void> CutEditor::saveStickyTags(QStringList tags, std::shared_ptr<const void> /*held*/)
{
    // Nothing is caught here: a failure leaves the task for detachTask(), which was given the text
    // to put before it.
    FilmGamesService* games = m_dependencies.games.get();
    QCoro::Task<void> save = games->setGameStickyTags(m_dependencies.teamId, m_dependencies.game.id, tags);
    co_await std::move(save);
}
