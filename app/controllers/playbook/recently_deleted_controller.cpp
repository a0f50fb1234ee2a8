/*
 * Fills the trash list for the playbook mode in use and runs restore, permanent delete and empty
 * on it. A change signal from either library or from the mode provider leads to _refresh(), which
 * picks the library again and refills the model, so the flows never touch the rows themselves.
 * Both deletions ask through the prompts, which call back into _writeTrashChange(); until
 * setPrompts() was called they end without asking. The controller or a library may be destroyed
 * during a co_await, so the flows hold both by QPointer.
 */
#include "recently_deleted_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/recently_deleted_model.h>
#include <app/controllers/playbook/recently_deleted_prompts.h>
#include <app/models/recently_deleted.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/mode_playbook.h>
#include <app/services/cloud_error_text.h>

#include <platform/clock.h>

#include <QAction>

#include <cstdio>
#include <exception>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kTrashRestoreFailed = u"Couldn't restore: "_s;
const QString kTrashDeleteFailed = u"Couldn't delete: "_s;

} // namespace

RecentlyDeletedController::RecentlyDeletedController(Dependencies dependencies, const platform::Clock& clock,
                                                     QObject* parent)
    : ScreenController(parent), m_flagLibrary(dependencies.flagLibrary), m_tackleLibrary(dependencies.tackleLibrary),
      m_modes(dependencies.modes), m_clock(clock), m_trash(new RecentlyDeletedModel(this))
{
    // The commands must exist before the first _refresh(), which dereferences
    // command("emptyTrash") to set its visibility.
    _makeCommands();
    // Both libraries are followed, not only the shown one, so the connections can stay as they are
    // when the mode switches.
    for (ModePlaybook* library : {m_flagLibrary.data(), m_tackleLibrary.data()}) {
        if (library != nullptr) {
            connect(library, &ModePlaybook::changed, this, [this] { _refresh(); });
        }
    }
    if (m_modes) {
        connect(m_modes, &AppModeProvider::changed, this, [this] { _refresh(); });
    }
    _refresh();
}

RecentlyDeletedController::~RecentlyDeletedController() = default;

void RecentlyDeletedController::_makeCommands()
{
    setDestructiveCommand(addCommand(u"emptyTrash"_s, u"Empty All"_s, u"delete_forever"_s,
                                     [this] { detach(emptyTrash(), kTrashDeleteFailed); }),
                          true);
    // m_currentId is read when the command is triggered and copied into the flow, so a later
    // setCurrentEntry() does not redirect a restore or delete already running.
    addCommand(u"restoreEntry"_s, u"Restore"_s, u"restore"_s, [this] { detach(restore(m_currentId), kTrashRestoreFailed); });
    setDestructiveCommand(addCommand(u"deleteEntry"_s, u"Delete Permanently"_s, u"delete_forever"_s,
                                     [this] { detach(deletePermanently(m_currentId), kTrashDeleteFailed); }),
                          true);
}

ModePlaybook* RecentlyDeletedController::library() const
{
    // Every mode but tackle falls to the flag library. The result is null when that library was
    // not given or has been destroyed.
    return m_mode == AppMode::tackle ? m_tackleLibrary.data() : m_flagLibrary.data();
}

bool RecentlyDeletedController::showsEmptyState() const
{
    return m_empty;
}

void RecentlyDeletedController::_refresh()
{
    // The mode is set first because library() chooses by it.
    m_mode = m_modes ? m_modes->mode() : AppMode::flag;
    const ModePlaybook* shown = library();
    const QList<DeletedItem> entries = shown != nullptr ? shown->trash() : QList<DeletedItem>();
    m_trash->setItems(recently_deleted::rows(entries, LocalDateTime::now(m_clock)));
    // State and command visibility are settled before stateChanged(), so a slot that reads
    // showsEmptyState() sees the new value. The signal follows every refresh, even one that
    // changed neither mode nor emptiness, so slots must bear repeats.
    m_empty = entries.isEmpty();
    command(u"emptyTrash"_s)->setVisible(!m_empty);
    emit stateChanged();
}

// Searches the shown mode's trash only: the id of a tackle entry gives nullopt in flag mode. The
// answer is a copy, so it stays usable after the entry leaves the trash.
std::optional<DeletedItem> RecentlyDeletedController::_entry(const QString& entryId) const
{
    if (const ModePlaybook* shown = library()) {
        for (const DeletedItem& entry : shown->trash()) {
            if (entry.id == entryId) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<void> RecentlyDeletedController::restore(QString entryId)
{
    const std::optional<DeletedItem> entry = _entry(entryId);
    // The library is fixed before the wait, so a mode switch meanwhile does not affect which trash
    // the restore works on.
    QPointer<ModePlaybook> shown = library();
    if (!entry || !shown) {
        co_return;
    }
    const QString name = entry->displayName();
    QPointer<RecentlyDeletedController> self(this);
    try {
        const recently_deleted::RestoreOutcome outcome = co_await shown->restoreDeletedItem(entryId);
        if (!self) {
            co_return;
        }
        switch (outcome) {
        case recently_deleted::RestoreOutcome::restored:
            showMessage(recently_deleted::restoredMessage(name));
            break;
        case recently_deleted::RestoreOutcome::nothingToRestore:
            showMessage(recently_deleted::nothingToRestoreMessage(name));
            break;
        // An entry that is no longer found ends the flow without a message.
        case recently_deleted::RestoreOutcome::notFound:
            break;
        }
    } catch (const std::exception& error) {
        // Logged before the guard is checked, so the failure leaves a trace even when the
        // controller is gone. Handling it here also keeps it from detach(), which would show a
        // second message.
        std::fprintf(stderr, "[trash] restore failed: %s\n", error.what());
        if (self) {
            showMessage(kTrashRestoreFailed + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<void> RecentlyDeletedController::deletePermanently(QString entryId)
{
    const std::optional<DeletedItem> entry = _entry(entryId);
    // Taken before the question is asked: if the mode changes while the dialog is open, the delete
    // still goes to the library whose entry the dialog names.
    QPointer<ModePlaybook> shown = library();
    if (!entry || !shown || m_prompts == nullptr) {
        co_return;
    }
    QPointer<RecentlyDeletedController> self(this);
    const QString kind = QString::fromLatin1(RecentlyDeletedPrompts::kPermanentDeleteDialog);
    const ConfirmPrompt prompt{u"Delete Permanently?"_s, recently_deleted::permanentDeleteMessage(entry->displayName()),
                               u"Delete"_s, true};
    // A plain lambda that only calls the static coroutine. Its captures are copied into that
    // coroutine's parameters, so a running write does not depend on this closure staying alive; a
    // lambda that was itself a coroutine would read its captures from the closure after each wait.
    const std::function<QCoro::Task<bool>()> write = [self, shown, entryId] {
        return _writeTrashChange(self, shown, entryId);
    };
    const bool done = co_await m_prompts->confirmWhileWriting(kind, prompt, write);
    // False covers Cancel as well as dismissal, so nothing is shown then; a failed write has
    // already shown its own message.
    if (self && done) {
        showMessage(u"Item permanently deleted"_s);
    }
}

QCoro::Task<void> RecentlyDeletedController::emptyTrash()
{
    QPointer<ModePlaybook> shown = library();
    if (!shown || m_prompts == nullptr) {
        co_return;
    }
    QPointer<RecentlyDeletedController> self(this);
    const QString kind = QString::fromLatin1(RecentlyDeletedPrompts::kEmptyTrashDialog);
    // The count is the trash size when the question is asked. The write is not given it, so
    // entries that arrive while the dialog is open are not held back by this number.
    const ConfirmPrompt prompt{u"Empty Trash?"_s, recently_deleted::emptyTrashMessage(shown->trash().size()), u"Empty"_s,
                               true};
    const std::function<QCoro::Task<bool>()> write = [self, shown] {
        return _writeTrashChange(self, shown, std::nullopt);
    };
    const bool done = co_await m_prompts->confirmWhileWriting(kind, prompt, write);
    if (self && done) {
        showMessage(u"Trash emptied"_s);
    }
}

QCoro::Task<bool> RecentlyDeletedController::_writeTrashChange(QPointer<RecentlyDeletedController> self,
                                                               QPointer<ModePlaybook> library,
                                                               std::optional<QString> entryId)
{
    // A library destroyed while the question was open counts as not stored, and no message is
    // shown.
    if (!library) {
        co_return false;
    }
    try {
        if (entryId) {
            co_await library->permanentlyDeleteItem(*entryId);
        } else {
            co_await library->emptyTrash();
        }
    } catch (const std::exception& error) {
        // The exception ends here as false, so the prompt gets an answer it can act on instead of
        // a throw.
        std::fprintf(stderr, "[trash] trash change failed: %s\n", error.what());
        if (self) {
            self->showMessage(kTrashDeleteFailed + cloud_error_text::messageOf(error));
        }
        co_return false;
    }
    co_return true;
}
