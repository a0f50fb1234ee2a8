#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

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

signals:
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onUserEdit(const QString& text);
    void setRefusing(bool refusing);

    int m_lines;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_settingText = false;
    bool m_refusing = false;
};
