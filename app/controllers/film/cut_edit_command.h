#pragma once

#include <QString>
#include <QUndoCommand>

#include <functional>

// One film edit on the cut editor's undo stack, built from a pair of writes: the one that makes
// the edit and the one that takes it back. The stack only starts a write; the write runs on the
// event loop and its owner reports how it ended (a failed one is dropped from the stack).
//
// A command is pushed once its edit is written, so the stack's first redo() writes nothing. Two
// edits of one cut one after another (a held trim key) merge when both carry the same merge key:
// the first one's undo and the last one's do.
class CutEditCommand : public QUndoCommand {
public:
    // Starts one write of the command.
    using Write = std::function<void(CutEditCommand& command)>;

    // Commands of one kind that may merge share this id.
    static constexpr int kMergeableId = 0x6375;

    CutEditCommand(const QString& text, Write doWrite, Write undoWrite, QString mergeKey = {});

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
    // What merges it with the next command; empty: nothing.
    const QString& mergeKey() const { return m_mergeKey; }

private:
    Write m_do;
    Write m_undo;
    QString m_mergeKey;
    // Pushed after its edit was written: the first redo has nothing to write.
    bool m_written = true;
};
