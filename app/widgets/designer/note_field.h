#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QUndoStack;

// A field of the notes drawer: a dense outlined text field (text of 13 pixels, no hint) of one
// line (a line edit, the single-line keyboard) or of several (a plain-text editor that many lines
// high, the multi-line keyboard; Tab moves on rather than typing a tab).
//
// setTextKeepingSelection replaces the text only when it differs, and then puts the previous
// selection (or caret) back when both of its ends still lie within the new text, so that a field
// the user is typing in keeps its caret when the play notifies underneath. edited() reports only
// the user's edits, and only those that leave a text that can be saved: while the text holds a
// lone surrogate (a paste), nothing is reported, the outline is in the error colour and the
// editor's tool tip and accessible description say SavableText::refusal().
//
// The field keeps its own undo history of the user's edits, step by step (NoteEditStep: a word
// typed, a run of deletions, a paste): Control+Z undoes the last step, Control+Y and
// Control+Shift+Z redo it, also from the editor's context menu. An undo or redo is an edit of the
// user's (edited() reports it). The keys are the field's while it has the focus, so no shortcut
// of the screen takes them. A text set from outside (setTextKeepingSelection) starts the history
// afresh.
class NoteField : public QWidget {
    Q_OBJECT
public:
    explicit NoteField(int lines, QWidget* parent = nullptr);

    int lines() const { return m_lines; }
    QString text() const;
    void setTextKeepingSelection(const QString& text);

    // The editor that takes the keyboard focus (the field itself takes none, so that the tab order
    // runs through the editors alone).
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_text; }

    // The caret and the other end of the selection (equal without a selection).
    int cursorPosition() const;
    int anchorPosition() const;
    void setSelection(int anchor, int position);
    // Whether the text the user left can't be saved (and so was not reported).
    bool isRefusingText() const { return m_refusing; }
    // The field's undo history.
    QUndoStack* history() const { return m_history; }

signals:
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NoteFieldEdit;

    void onUserEdit(const QString& text);
    void report(const QString& text);
    void setRefusing(bool refusing);
    // Puts a text of the history in, with the caret or selection the step leaves.
    void showHistoryText(const QString& text, int anchor, int position);
    bool handleHistoryKey(QEvent* event);
    void showContextMenu(QPoint position);

    int m_lines;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_settingText = false;
    bool m_refusing = false;
    QUndoStack* m_history = nullptr;
    // The text as the history last saw it: the start of the next step.
    QString m_historyText;
};
