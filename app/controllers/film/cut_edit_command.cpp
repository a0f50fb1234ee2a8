/*
 * Hands an edit's stored writes to QUndoStack's undo and redo, and folds a following edit with the
 * same merge key into this one.
 */
#include "cut_edit_command.h"

#include <utility>

CutEditCommand::CutEditCommand(const QString& text, Write doWrite, Write undoWrite, QString mergeKey)
    : QUndoCommand(text), m_do(std::move(doWrite)), m_undo(std::move(undoWrite)), m_mergeKey(std::move(mergeKey))
{
}

void CutEditCommand::redo()
{
    // QUndoStack::push() calls redo() at once; clearing the flag lets later redos reach m_do.
    if (m_written) {
        m_written = false;
        return;
    }
    if (m_do) {
        m_do(*this);
    }
}

void CutEditCommand::undo()
{
    if (m_undo) {
        m_undo(*this);
    }
}

int CutEditCommand::id() const
{
    // QUndoStack tries no merge for an id of -1.
    return m_mergeKey.isEmpty() ? -1 : kMergeableId;
}

bool CutEditCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const CutEditCommand*>(other);
    if (next == nullptr || next->m_mergeKey != m_mergeKey || m_mergeKey.isEmpty()) {
        return false;
    }
    m_do = next->m_do;
    return true;
}
