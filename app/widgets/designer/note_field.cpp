#include "note_field.h"

#include <app/models/savable_text.h>
#include <app/theme/app_theme.h>

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kFontPx = 13;
constexpr int kNoteFieldPaddingX = 8;
constexpr int kPaddingY = 6;
constexpr double kRadius = 6.0;

} // namespace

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
        connect(m_line, &QLineEdit::textEdited, this, &NoteField::onUserEdit);
        editorWidget = m_line;
    } else {
        m_text = new QPlainTextEdit(this);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setFont(font);
        m_text->setTabChangesFocus(true);
        m_text->setInputMethodHints(Qt::ImhMultiLine);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->document()->setDocumentMargin(0);
        const int height = QFontMetrics(font).lineSpacing() * m_lines + 2;
        m_text->setFixedHeight(height);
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
    editorWidget->installEventFilter(this);
    layout->addWidget(editorWidget);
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
            m_line->setSelection(anchor, position - anchor);
        }
        return;
    }
    QTextCursor cursor = m_text->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
}

void NoteField::setTextKeepingSelection(const QString& text)
{
    if (this->text() == text) {
        return;
    }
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
    const qsizetype length = text.size();
    if (anchor <= length && position <= length) {
        setSelection(anchor, position);
    }
}

bool NoteField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void NoteField::onUserEdit(const QString& text)
{
    const bool refusing = !SavableText::isSavable(text);
    setRefusing(refusing);
    if (!refusing) {
        emit edited(text);
    }
}

void NoteField::setRefusing(bool refusing)
{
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
    painter.setPen(QPen(m_refusing ? c.error : (focused ? c.primary : c.outline), width));
    painter.setBrush(Qt::NoBrush);
    const double half = width / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
}
