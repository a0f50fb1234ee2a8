/*
 * Keeps what the coach picks in the dialog apart from the open play until save() applies it. The
 * tag order and folders are read from the library on each call, and change signals of the editor
 * and library are passed on as changed(). Edits to the tag order and folders go to the library at
 * once, through savePlayLoggedWrite() and _detachWrite(). save() awaits its own write, since the
 * dialog needs the answer, and after a wait it allows for the dialog, editor or library being
 * gone.
 */
#include "save_play_controller.h"

#include <app/models/save_play_dialog_model.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_editor.h>

#include <platform/log.h>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kSavePlayFailed = u"Couldn't save: "_s;

// Awaits a library write that nobody else waits for; a failure is logged under `logPrefix` and
// travels on, to be shown.
QCoro::Task<void> savePlayLoggedWrite(QCoro::Task<void> write, QString logPrefix)
{
    // Without the rethrow the task would end as a success, and the controller it is detached to
    // would have no failure to show.
    try {
        co_await std::move(write);
    } catch (const std::exception& error) {
        platform::logLine(logPrefix + QString::fromUtf8(error.what()));
        throw;
    }
}

} // namespace

SavePlayController::SavePlayController(Dependencies dependencies, bool isFormation, bool isDefense, QObject* parent)
    : ScreenController(parent), m_editor(dependencies.editor), m_library(dependencies.library), m_isFormation(isFormation),
      m_isDefense(isDefense)
{
    // Copied once: a later changed() from the editor does not reload m_tags, so the coach's picks
    // stay.
    if (m_editor && m_editor->currentPlay()) {
        m_tags = m_editor->currentPlay()->tags;
    }
    if (m_editor) {
        connect(m_editor, &PlayEditor::changed, this, &SavePlayController::changed);
    }
    if (m_library) {
        connect(m_library, &ModePlaybook::changed, this, &SavePlayController::changed);
    }
}

SavePlayController::~SavePlayController() = default;

QString SavePlayController::title() const
{
    return SavePlayDialogModel::title(m_isFormation, m_isDefense);
}

QString SavePlayController::nameLine() const
{
    static const std::optional<Play> none;
    return SavePlayDialogModel::nameLine(m_isFormation, m_isDefense, m_editor ? m_editor->currentPlay() : none);
}

bool SavePlayController::canAddTag() const
{
    return SavePlayDialogModel::canAddTag(m_tags);
}

QString SavePlayController::appliedText() const
{
    return SavePlayDialogModel::appliedText(m_tags);
}

QList<PlayTag> SavePlayController::tagOrder() const
{
    return m_library ? m_library->tagOrder() : QList<PlayTag>();
}

QList<PlayGroup> SavePlayController::groups() const
{
    return m_library ? m_library->groups() : QList<PlayGroup>();
}

void SavePlayController::toggleTag(int index)
{
    // `index` counts in the order as it stands now. With the library gone the order is empty, so
    // any index is refused.
    const QList<PlayTag> order = tagOrder();
    if (index < 0 || index >= order.size() || m_saving) {
        return;
    }
    m_tags = SavePlayDialogModel::toggled(m_tags, order.at(index));
    emit changed();
}

void SavePlayController::chooseFolder(const QString& groupId)
{
    m_selectedGroupId = SavePlayDialogModel::toggledFolder(m_selectedGroupId, groupId);
    emit changed();
}

void SavePlayController::addTag(const PlayTag& tag)
{
    if (m_saving) {
        return;
    }
    // Applied before the write starts and not taken back if it fails: the tag stays on while the
    // failure is reported.
    m_tags.append(tag);
    emit changed();
    if (m_library) {
        _detachWrite(savePlayLoggedWrite(m_library->appendToTagOrder(tag),
                                         u"[SavePlayDialog] Error adding a tag to the tag order: "_s));
    }
}

void SavePlayController::createFolder(const QString& name)
{
    // The new folder shows at the end of the list when the library notifies; it is not chosen.
    if (m_library) {
        _detachWrite(savePlayLoggedWrite(m_library->createGroup(name), u"[SavePlayDialog] Error creating a play group: "_s));
    }
}

void SavePlayController::moveTag(int oldIndex, int newIndex)
{
    if (m_library) {
        _detachWrite(savePlayLoggedWrite(m_library->reorderTags(oldIndex, newIndex), u"[SavePlayDialog] Error reordering tags: "_s));
    }
}

void SavePlayController::dismiss()
{
    m_dismissed = true;
}

void SavePlayController::_detachWrite(QCoro::Task<void> task)
{
    // The reporter is held weakly; if it goes first, the failure falls back to this controller.
    if (m_reporter) {
        m_reporter->detach(std::move(task), kSavePlayFailed);
    } else {
        detach(std::move(task), kSavePlayFailed);
    }
}

void SavePlayController::_setSaving(bool saving)
{
    m_saving = saving;
    emit changed();
}

QCoro::Task<bool> SavePlayController::save()
{
    if (m_saving) {
        co_return false;
    }
    // The frame keeps its own copies, because this controller can be destroyed during a wait
    // below. A folder chosen after this point does not reach the running save.
    QPointer<SavePlayController> self(this);
    QPointer<PlayEditor> editor = m_editor;
    QPointer<ModePlaybook> library = m_library;
    const QList<PlayTag> tags = m_tags;
    const std::optional<QString> groupId = m_selectedGroupId;
    m_error.reset();
    _setSaving(true);

    std::optional<QString> failure;
    try {
        // A save already running writes the play as it stood when it began: wait for it to end,
        // then write the play with what was chosen here. Dismissing the dialog meanwhile gives up.
        while (library && library->isSaving()) {
            // changed() also fires for other reasons, so the loop asks isSaving() again each time;
            // the one-second limit makes it ask even if no signal comes.
            co_await qCoro(library.data(), &ModePlaybook::changed, std::chrono::seconds(1));
            if (!self || m_dismissed) {
                co_return false;
            }
        }
        // Checked after the wait, since the play may have been closed or the mode switched
        // meanwhile.
        if (!editor || !library || !editor->currentPlay()) {
            failure = u"there is no play open"_s;
        } else if (editor->editorMode() == EditorMode::game) {
            failure = u"plays are not saved in game mode"_s;
        } else {
            // Tags first: saveOpenPlay() writes the open play, which must already carry them.
            editor->setPlayTags(tags);
            co_await library->saveOpenPlay();
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = u"unknown error"_s;
    }

    if (!failure && library && editor && groupId && editor->currentPlay()) {
        const QString playId = editor->currentPlay()->id;
        QCoro::Task<void> filing = savePlayLoggedWrite(library->addToGroup(playId, *groupId),
                                                       u"[SavePlayDialog] Error adding the play to its group: "_s);
        // The filing goes ahead with the dialog gone. Then there is no controller to show a
        // failure, so it is only logged.
        if (self) {
            _detachWrite(std::move(filing));
        } else {
            detachTask(std::move(filing), nullptr, kSavePlayFailed);
        }
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        platform::logLine(u"[SavePlayDialog] Couldn't save: "_s + *failure);
        m_error = failure;
    }
    _setSaving(false);
    // A dialog dismissed during the write gets false even when the play was written.
    co_return !failure && !m_dismissed;
}
