/*
 * Wraps a one-line or multi-line editor in an outlined field with its own undo history and a check
 * on whether the text can be saved. A user's edit reaches onUserEdit(), which pushes the
 * difference from m_historyText as a step, and then report(), which either emits edited() or marks
 * the text as refused. Undo and redo, by key or menu, run through the stack to showHistoryText()
 * and end in report() as well. m_historyText must match the text on screen after each change, and
 * m_settingText keeps the field's own changes from being recorded as typing.
 */
#include "note_field.h"

#include <app/models/note_edit_step.h>
#include <app/models/savable_text.h>
#include <app/theme/app_theme.h>

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFontPx = 13;
constexpr int kNoteFieldPaddingX = 8;
constexpr int kPaddingY = 6;
constexpr double kRadius = 6.0;

// The keys of the field's history. The platform's own keys for undo and redo count too.
enum class HistoryKey { none, undo, redo };

HistoryKey historyKeyOf(const QKeyEvent& event)
{
    // The keypad flag is dropped because the match below must be exact, and the flag would make
    // the same key count as another combination. Exactness also keeps Ctrl+Shift+Z, a redo, from
    // being taken for Ctrl+Z.
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    const auto isOneOf = [&pressed](std::initializer_list<QKeyCombination> keys) {
        return std::any_of(keys.begin(), keys.end(), [&pressed](QKeyCombination key) {
            return QKeySequence(key).matches(pressed) == QKeySequence::ExactMatch;
        });
    };
    if (isOneOf({Qt::CTRL | Qt::Key_Z}) || event.matches(QKeySequence::Undo)) {
        return HistoryKey::undo;
    }
    if (isOneOf({Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}) || event.matches(QKeySequence::Redo)) {
        return HistoryKey::redo;
    }
    return HistoryKey::none;
}

// Whether an action of an editor's standard context menu is its Undo (or Redo): named so by the
// multi-line editor, and shown with the key's text by the one-line editor, which names nothing.
bool isEditorMenuAction(const QAction& action, const QString& name, QKeySequence::StandardKey key)
{
    return action.objectName() == name
           || action.text().endsWith(u'\t' + QKeySequence(key).toString(QKeySequence::NativeText));
}

} // namespace

// A step of a field's history. It is pushed once the edit is on screen, so its first redo does
// nothing; later ones put the step's text back in.
class NoteFieldEdit : public QUndoCommand {
public:
    NoteFieldEdit(NoteField* field, NoteEditStep step) : m_field(field), m_step(std::move(step)) {}

    // The stack offers a new command to the previous one for merging only when both have the same
    // id and it is not -1.
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The cast relies on the equal ids, as this class is what the field pushes. When the step
        // absorbs the newer one, the stack drops the newer command and a single undo takes back
        // both.
        return m_step.absorb(static_cast<const NoteFieldEdit*>(other)->m_step);
    }
    void undo() override
    {
        // Undo selects the text it brings back: if "cat" was removed at 4, the selection runs from
        // 4 to 7. If nothing had been removed, it is just a cursor at the step's position.
        const int end = m_step.position + int(m_step.removed.size());
        m_field->showHistoryText(m_step.undone(m_field->text()), m_step.position, end);
    }
    void redo() override
    {
        // QUndoStack::push() calls redo() straight away, when the edit is already in the editor;
        // applying it again would insert it twice.
        if (m_pushing) {
            m_pushing = false;
            return;
        }
        // Redo leaves a plain cursor behind the inserted text: "cat" put in at 4 leaves it at 7.
        const int end = m_step.position + int(m_step.inserted.size());
        m_field->showHistoryText(m_step.redone(m_field->text()), end, end);
    }

private:
    NoteField* m_field;
    NoteEditStep m_step;
    bool m_pushing = true;
};

// A line count below one is treated as one. Exactly one of m_line and m_text is created, and the
// other methods find out which by testing for null.
NoteField::NoteField(int lines, QWidget* parent) : QWidget(parent), m_lines(std::max(1, lines))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kNoteFieldPaddingX, kPaddingY, kNoteFieldPaddingX, kPaddingY);
    layout->setSpacing(0);
    QFont font = AppTheme::of(this).text.bodyMedium;
    font.setPixelSize(kFontPx);
    QWidget* editorWidget = nullptr;
    if (m_lines == 1) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setFont(font);
        m_line->setTextMargins(0, 0, 0, 0);
        m_line->setInputMethodHints(Qt::ImhNone);
        // textEdited comes only from the user's edits and not from setText(), so this editor needs
        // no m_settingText test.
        connect(m_line, &QLineEdit::textEdited, this, &NoteField::onUserEdit);
        editorWidget = m_line;
    } else {
        m_text = new QPlainTextEdit(this);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setFont(font);
        m_text->setTabChangesFocus(true);
        // The field keeps the history (its steps are words, not the editor's runs of typing).
        m_text->setUndoRedoEnabled(false);
        m_text->setInputMethodHints(Qt::ImhMultiLine);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->document()->setDocumentMargin(0);
        const int height = QFontMetrics(font).lineSpacing() * m_lines + 2;
        m_text->setFixedHeight(height);
        // textChanged also fires when the program changes the text, so the flag tells such changes
        // from typing.
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_settingText) {
                onUserEdit(m_text->toPlainText());
            }
        });
        editorWidget = m_text;
    }
    // The outline is painted by the field; the editor lies on it transparently.
    editorWidget->setAutoFillBackground(false);
    QPalette palette = editorWidget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editorWidget->setPalette(palette);
    if (m_text != nullptr) {
        m_text->viewport()->setAutoFillBackground(false);
    }
    // The filter sees keys before the editor does, which lets the field's history take undo and
    // redo ahead of the editor's own handling.
    editorWidget->installEventFilter(this);
    editorWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editorWidget, &QWidget::customContextMenuRequested, this, &NoteField::showContextMenu);
    layout->addWidget(editorWidget);
    m_history = new QUndoStack(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* NoteField::editor() const
{
    return m_line != nullptr ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_text);
}

QString NoteField::text() const
{
    return m_line != nullptr ? m_line->text() : m_text->toPlainText();
}

int NoteField::cursorPosition() const
{
    return m_line != nullptr ? m_line->cursorPosition() : m_text->textCursor().position();
}

int NoteField::anchorPosition() const
{
    if (m_line != nullptr) {
        if (!m_line->hasSelectedText()) {
            return m_line->cursorPosition();
        }
        // QLineEdit does not report its anchor, so it is taken as the end of the selection where
        // the cursor is not: with 2 to 5 selected and the cursor at 2, the anchor is 5.
        const int start = m_line->selectionStart();
        const int end = m_line->selectionEnd();
        return m_line->cursorPosition() == start ? end : start;
    }
    return m_text->textCursor().anchor();
}

void NoteField::setSelection(int anchor, int position)
{
    if (m_line != nullptr) {
        if (anchor == position) {
            m_line->setCursorPosition(position);
        } else {
            // A negative length selects backwards and keeps the cursor at the front: anchor 5 and
            // position 2 give a length of -3.
            m_line->setSelection(anchor, position - anchor);
        }
        return;
    }
    QTextCursor cursor = m_text->textCursor();
    // The first move drops any old selection and sets the anchor; the second moves only the
    // cursor.
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
}

void NoteField::setTextKeepingSelection(const QString& text)
{
    // Text that is already shown changes nothing, so handing the field its own edit back keeps the
    // history and the cursor.
    if (this->text() == text) {
        return;
    }
    // Read before the text is set, because setting it moves the cursor.
    const int anchor = anchorPosition();
    const int position = cursorPosition();
    // The text set is the play's own, which was saved.
    setRefusing(false);
    m_settingText = true;
    if (m_line != nullptr) {
        m_line->setText(text);
    } else {
        m_text->setPlainText(text);
    }
    m_settingText = false;
    // The steps hold positions in the old text and could not be applied to the new one. This path
    // does not emit edited().
    m_history->clear();
    m_historyText = text;
    const qsizetype length = text.size();
    // If the new text is too short for either end, the cursor stays where the editor put it.
    if (anchor <= length && position <= length) {
        setSelection(anchor, position);
    }
}

// Shows the text an undo or redo arrived at. It is reported like typing, so listeners follow the
// history too.
void NoteField::showHistoryText(const QString& text, int anchor, int position)
{
    m_settingText = true;
    if (m_line != nullptr) {
        m_line->setText(text);
    } else {
        // Only the changed part is replaced, so that the editor keeps its scroll position.
        const std::optional<NoteEditStep> change = NoteEditStep::between(m_text->toPlainText(), text, position);
        // No value means the editor already shows this text. Otherwise the removed part is
        // selected and insertText() replaces it.
        if (change) {
            QTextCursor cursor(m_text->document());
            cursor.setPosition(change->position);
            cursor.setPosition(change->position + int(change->removed.size()), QTextCursor::KeepAnchor);
            cursor.insertText(change->inserted);
        }
    }
    m_settingText = false;
    // Set before the next edit can come, so that its step is measured from the text now shown.
    m_historyText = text;
    setSelection(anchor, position);
    report(text);
}

bool NoteField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor()) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The outline's colour and width depend on the editor's focus, and the field itself
            // gets no focus event to repaint on.
            update();
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (handleHistoryKey(event)) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool NoteField::handleHistoryKey(QEvent* event)
{
    const HistoryKey key = historyKeyOf(*static_cast<QKeyEvent*>(event));
    if (key == HistoryKey::none) {
        return false;
    }
    // Claimed before any shortcut of the window can take it; the press follows.
    event->accept();
    // One key stroke can arrive twice, first as ShortcutOverride and then as KeyPress. Only the
    // press moves the history, or a stroke would undo two steps. The key is consumed even when the
    // stack has nothing left, so it goes no further.
    if (event->type() == QEvent::KeyPress) {
        if (key == HistoryKey::undo) {
            m_history->undo();
        } else {
            m_history->redo();
        }
    }
    return true;
}

void NoteField::showContextMenu(QPoint position)
{
    // A multi-line editor reports the position on its viewport.
    QWidget* origin = m_line != nullptr ? static_cast<QWidget*>(m_line) : m_text->viewport();
    // The caller owns a standard context menu; exec() below blocks until it closes, and then it is
    // deleted.
    std::unique_ptr<QMenu> menu(m_line != nullptr ? m_line->createStandardContextMenu()
                                                  : m_text->createStandardContextMenu(position));
    // The menu's Undo and Redo are the field's history too.
    for (QAction* action : menu->actions()) {
        const bool undo = isEditorMenuAction(*action, u"edit-undo"_s, QKeySequence::Undo);
        if (!undo && !isEditorMenuAction(*action, u"edit-redo"_s, QKeySequence::Redo)) {
            continue;
        }
        // The editor's own undo or redo is cut off first, otherwise it would run beside the
        // field's and the two histories would drift apart.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(undo ? m_history->canUndo() : m_history->canRedo());
        connect(action, &QAction::triggered, m_history, undo ? &QUndoStack::undo : &QUndoStack::redo);
    }
    menu->exec(origin->mapToGlobal(position));
}

void NoteField::onUserEdit(const QString& text)
{
    // The editor hands over only the new text, so the step is worked out against the last recorded
    // one. A text that cannot be saved becomes a step as well, which lets undo lead back out of
    // it.
    if (const std::optional<NoteEditStep> step = NoteEditStep::between(m_historyText, text, cursorPosition())) {
        m_historyText = text;
        m_history->push(new NoteFieldEdit(this, *step));
    }
    report(text);
}

// A refused text stays on screen but is not emitted, so listeners keep the last one that could be
// saved.
void NoteField::report(const QString& text)
{
    const bool refusing = !SavableText::isSavable(text);
    setRefusing(refusing);
    if (!refusing) {
        emit edited(text);
    }
}

void NoteField::setRefusing(bool refusing)
{
    // The early return avoids resetting the tool tip and repainting at each key stroke while the
    // state stays the same.
    if (refusing == m_refusing) {
        return;
    }
    m_refusing = refusing;
    const QString why = refusing ? SavableText::refusal() : QString();
    editor()->setToolTip(why);
    editor()->setAccessibleDescription(why);
    update();
}

void NoteField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = AppTheme::of(this).colors;
    const bool focused = editor()->hasFocus();
    const double width = focused ? 2.0 : 1.0;
    // The error colour wins over the focus colour, but focus still shows in the doubled width.
    painter.setPen(QPen(m_refusing ? c.error : (focused ? c.primary : c.outline), width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on the path, so the outline moves in by half its width, 1 when focused and
    // 0.5 otherwise, to avoid being cut at the widget's edge.
    const double half = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
}
