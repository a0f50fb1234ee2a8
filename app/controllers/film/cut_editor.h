#pragma once

#include <app/controllers/detached_task.h>
#include <app/models/film/cut_plan.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/game.h>
#include <app/models/film/time_span.h>
#include <app/services/film_cuts_service.h>

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CutEditCommand;
class CutTrimWriter;
class FilmGamesService;
class QUndoCommand;
class QUndoStack;

// The editing of a game's plays (cuts): splits and their undo, delete and restore, rename, trims
// (the sheet's and the keyboard's), tags, the flag, side and down, and the side and sticky tags
// given to new plays.
//
// Every edit is written through the cuts service and comes back through the cuts stream; the
// editor never holds a list of its own and is handed the cuts as the stream delivered them. A split
// or an undo or redo sets the busy flag while it is written, which holds back the next split,
// undo, redo, keyboard trim and keyboard delete. After every edit of a cut the game's derived down
// tags are brought up to date (their failures are logged and otherwise ignored).
//
// Edits that can be taken back are commands on one QUndoStack, each a pair of writes (the edit,
// and the write that takes it back); a command is pushed once its edit is written. Splits are
// always undoable; trims and deletions when the owner asks for them (undoable()). An undo or redo
// whose write fails shows why and leaves the stack (it is not tried again); the rest of the stack
// stays as it was.
//
// Every step after a wait goes on only while isShown() answers true.
class CutEditor : public QObject {
    Q_OBJECT
public:
    enum class Edit { split = 0x1, trim = 0x2, deletion = 0x4 };
    Q_DECLARE_FLAGS(Edits, Edit)

    struct Dependencies {
        QString teamId;
        // The game edited: its identifier, and the stored side and sticky tags the editor starts
        // with.
        Game game;
        // The services, each held together with what keeps it alive (a service of a set shares
        // the set's ownership). Every write and sync the editor starts holds both until it ends,
        // so that closing the screen never frees a service under a call waiting in it. Null in
        // tests that edit nothing.
        std::shared_ptr<FilmCutsService> cuts;
        // Every cut of the game as the stream delivered it last (deleted ones too, downs shown);
        // read, never copied.
        std::function<const QList<FilmCut>&()> storedCuts;
        std::shared_ptr<FilmGamesService> games;
        std::function<bool()> isShown;
        // The down tag writes that the cuts delivered last call for (DownChain::writes()); none:
        // the downs are synced from a fresh read.
        std::function<QList<CutTagsWrite>()> downWrites;
        // Where a failed write nobody awaits is shown.
        TaskFailureHandler onFailure;
        // Edits besides splits that go on the undo stack.
        Edits undoable = Edit::split;
    };

    // One split on the undo stack, as its undo needs it.
    struct SplitRecord {
        // The cuts the split created, in the order of the plan's spans.
        QStringList createdIds;
        // The split also gave the split cut the current side.
        bool leftSideSet = false;
        CutPlan plan;
    };

    static constexpr char16_t kNoSplit[] = u"Move a little further from the last split.";
    static constexpr char16_t kSplitFailed[] = u"Couldn't split: ";
    static constexpr char16_t kUndoFailed[] = u"Couldn't undo — another coach changed it: ";
    static constexpr char16_t kRedoFailed[] = u"Couldn't redo — another coach changed it: ";
    static constexpr char16_t kDeleteFailed[] = u"Couldn't delete: ";
    static constexpr char16_t kTrimFailed[] = u"Couldn't trim: ";

    explicit CutEditor(Dependencies dependencies, QObject* parent = nullptr);
    ~CutEditor() override;

    // ---- State ----
    // Only an editor edits; the role is known once the membership has loaded.
    void setEditor(bool editor) { m_editor = editor; }
    bool isEditor() const { return m_editor; }
    bool isBusy() const { return m_busy; }
    const QList<FilmCut>& cuts() const;
    const std::optional<QString>& currentSide() const { return m_currentSide; }
    const QStringList& stickyTags() const { return m_stickyTags; }
    // The game as stored, read once: its side and sticky tags, unless the coach chose them here.
    void storedGameRead(const Game& game);
    QUndoStack* undoStack() const { return m_stack; }
    // The splits that undo can take back, oldest first.
    QList<SplitRecord> splitRecords() const;
    bool canUndo() const;
    bool canRedo() const;
    Edits undoable() const { return m_dependencies.undoable; }

    // ---- The cuts stream ----
    // The stream delivered a value (storedCuts() now answers it), changed from and to these places.
    void cutsDelivered(std::pair<qsizetype, qsizetype> changedRun);
    // The stream has ended: a split or undo waiting to be shown syncs from a fresh read.
    void streamEnded();

    // ---- Edits ----
    // Splits the film of `videoId` at `positionSec` (a play in two, or a gap filled with two plays);
    // answers false and shows "Move a little further from the last split." when no plan fits.
    bool split(const QString& videoId, double positionSec, double durationSec);
    // Takes back the newest edit on the stack, or writes it again.
    void undo();
    void redo();
    void deleteCut(const FilmCut& cut);
    void restoreCut(const FilmCut& cut);
    // Stores what the rename dialog closed with; the play's default name is stored as "".
    void renameCut(const FilmCut& cut, int number, const QString& text);
    void toggleFlag(const FilmCut& cut);
    // 1..4 pins that down, 0 unpins.
    void pinDown(const FilmCut& cut, int down);
    // none clears the side.
    void setSide(const FilmCut& cut, std::optional<QString> side);
    // The side given to new plays; none clears it. Kept when its write fails.
    void setCurrentSide(std::optional<QString> side);
    // The sticky "Red Zone" tag given to new plays. Kept when its write fails.
    void toggleSticky();
    // A press of a trim key on `cut`: the range to show (written as soon as the cut has no write
    // in flight), or none when the press changes nothing.
    std::optional<TimeSpan> trimKey(const FilmCut& cut, double durationSec, double startDelta, double endDelta);
    // The trim sheet's save; a failure is thrown to the sheet, which shows it.
    QCoro::Task<void> saveTrim(FilmCut cut, double start, double end);
    // What a cut's write is followed by: the derived downs brought up to date, or nothing (a
    // change that no down depends on, such as a play's link).
    enum class AfterWrite { syncDowns, nothing };
    // Writes one change of a cut (editors); a failure shows `failurePrefix` and the error. On
    // success `then` runs while the screen is shown, and the downs follow as `after` says.
    void writeCut(const QString& cutId, FilmCutsService::CutUpdate update, QString failurePrefix,
                  std::function<void()> then = {}, AfterWrite after = AfterWrite::syncDowns);
    // Brings the game's derived downs up to date from a fresh read.
    void syncDowns();
    // Closing: a split or undo not yet shown syncs from a fresh read; nothing more is shown.
    void dispose();

signals:
    // Busy, the stack, the side or the sticky tags changed.
    void changed();
    void messageRequested(const QString& text);
    // A split was written: its left-hand piece (or a gap's first new play) is to be selected.
    void splitWritten(const QString& selectCutId);
    // A deletion was written.
    void cutDeleted();
    // A keyboard trim's write failed; the stored range holds (the message is shown already).
    void trimFailed(const QString& cutId);

private:
    bool isShown() const;
    void setBusy(bool busy);
    QCoro::Task<void> writeCutTask(QString cutId, FilmCutsService::CutUpdate update, QString failurePrefix,
                                   std::function<void()> then, AfterWrite after, std::shared_ptr<const void> held);
    QCoro::Task<void> commitSplit(QString videoId, CutPlan plan, std::optional<FilmCut> splitCut,
                                  std::shared_ptr<const void> held);
    // A write of a command the stack asked for (a redo when `forward`, else an undo). It answers
    // the cuts whose arrival (redo) or departure (undo) in the stream shows it, whose downs are
    // then synced; none: the downs are synced from a fresh read.
    struct Step {
        CutEditCommand* command = nullptr;
        std::function<QCoro::Task<QStringList>()> write;
        bool forward = true;
    };
    // The stack's call of a command only names its write: the write starts once the stack has
    // moved its index (startStep), so that its end always finds the command where it lies.
    void runStep(CutEditCommand& command, std::function<QCoro::Task<QStringList>()> write, bool forward);
    void startStep();
    QCoro::Task<void> runStepTask(CutEditCommand* command, QCoro::Task<QStringList> write, bool forward,
                                  std::shared_ptr<const void> held);
    QCoro::Task<QStringList> recommitSplit(std::shared_ptr<SplitRecord> record, QString videoId, QStringList tags,
                                           std::optional<QString> fillSide, std::optional<QString> splitSide);
    QCoro::Task<QStringList> revertSplit(std::shared_ptr<SplitRecord> record);
    bool holds(const QUndoCommand* command) const;
    // Drops a command whose write failed from the stack, leaving every other command in place.
    void dropCommand(CutEditCommand* command, bool forward);
    void pushSplit(std::shared_ptr<SplitRecord> record, const QString& videoId, const QStringList& tags,
                   const std::optional<QString>& fillSide, const std::optional<QString>& splitSide);
    void pushCutWrite(const QString& text, const QString& cutId, FilmCutsService::CutUpdate redoUpdate,
                      FilmCutsService::CutUpdate undoUpdate, const QString& mergeKey);
    QCoro::Task<void> saveStickyTags(QStringList tags, std::shared_ptr<const void> held);
    // Brings the downs up to date from the cuts the stream delivered last.
    void syncDownsFromCuts();
    // Brings the downs up to date from the first cuts value that holds (or, `held` false, no
    // longer holds) every one of `cutIds`: the value that shows this editor's own split or undo.
    void syncDownsOnceShown(QStringList cutIds, bool held);
    void syncAwaitedDowns();

    Dependencies m_dependencies;
    // The services the editor's writes and syncs run on, held by each until it ends.
    std::shared_ptr<const void> m_held;
    QUndoStack* m_stack = nullptr;
    CutTrimWriter* m_trims = nullptr;
    bool m_editor = false;
    bool m_busy = false;
    bool m_disposed = false;
    std::optional<QString> m_currentSide;
    QStringList m_stickyTags;
    // Chosen here: the game's stored values, read later, don't replace them.
    bool m_currentSideChosen = false;
    bool m_stickyTagsChosen = false;
    // The places the last cuts value changed.
    std::pair<qsizetype, qsizetype> m_cutsRun;
    // The cuts whose arrival (or departure) in the stream brings the downs up to date: the last
    // split or undo not yet shown.
    struct AwaitedDowns {
        QStringList cutIds;
        bool held = true;
    };
    std::optional<AwaitedDowns> m_awaitedDowns;
    std::optional<Step> m_step;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CutEditor::Edits)
