/*
 * Measures and paints wrapped plain text through one shared QTextLayout. shape() rebuilds that
 * layout when the text differs or the layout was dropped, layOut() breaks it into lines for a
 * width, and measure() keeps the resulting sizes for the size hints and heightForWidth(). The
 * layout holds the lines of one width at a time, so whoever reads lines must call layOut() for
 * that width first.
 */
#include "wrapping_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Widths are handed to the layout in whole pixels; "no limit" is this wide.
constexpr int kUnlimitedWidth = 1 << 20;

} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::~WrappingLabel() = default;

void WrappingLabel::shape() const
{
    const QString shown = text();
    // A missing layout also stands for a changed font or style, because changeEvent() drops it
    // then.
    if (!m_layout || shown != m_laidText) {
        // Line breaks in the text break the lines, as QLabel's wrapped text does.
        QString laid = shown;
        laid.replace(u'\n', QChar::LineSeparator);
        m_layout = std::make_unique<QTextLayout>(laid, font());
        m_layout->setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        m_layout->setTextOption(option);
        m_laidText = shown;
        // Line widths are never negative here, since a negative request becomes kUnlimitedWidth;
        // -2 therefore matches none and forces new line breaking. The cleared measures hold -2 for
        // the same reason.
        m_laidWidth = -2;
        m_measures.fill(Measure());
    }
}

int WrappingLabel::layOut(int width) const
{
    shape();
    const int lineWidth = width < 0 ? kUnlimitedWidth : width;
    if (m_laidWidth == lineWidth) {
        return m_laidHeight;
    }
    const QFontMetrics metrics(font());
    m_layout->beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        // With a line spacing of 20 and a leading of 2, three lines start at 0, 20 and 40, and the
        // height below is 3 * 20 - 2 = 58.
        line.setPosition(QPointF(0, lines * metrics.lineSpacing()));
        ++lines;
    }
    m_layout->endLayout();
    m_laidWidth = lineWidth;
    // Lines a line spacing apart, the last as high as the font: QLabel's height for them.
    m_laidHeight = std::max(1, lines) * metrics.lineSpacing() - metrics.leading();
    return m_laidHeight;
}

int WrappingLabel::widestLine() const
{
    qreal widest = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        widest = std::max(widest, m_layout->lineAt(i).naturalTextWidth());
    }
    return int(std::ceil(widest));
}

WrappingLabel::Measure WrappingLabel::measure(int width) const
{
    shape();
    const int lineWidth = width < 0 ? kUnlimitedWidth : width;
    for (const Measure& kept : m_measures) {
        if (kept.width == lineWidth) {
            return kept;
        }
    }
    Measure measured;
    measured.width = lineWidth;
    // Must come before widestLine(), which reads whatever lines the layout holds at that moment.
    measured.height = layOut(width);
    measured.widest = widestLine();
    m_measures.at(m_nextMeasure) = measured;
    // The oldest entry is replaced first: with four entries, the fifth new width overwrites entry
    // 0.
    m_nextMeasure = (m_nextMeasure + 1) % m_measures.size();
    return measured;
}

QSize WrappingLabel::sizeHint() const
{
    // Polishing can change the font, so it has to happen before measuring.
    ensurePolished();
    const Measure oneLine = measure(-1);
    return QSize(oneLine.widest, oneLine.height).grownBy(contentsMargins());
}

QSize WrappingLabel::minimumSizeHint() const
{
    ensurePolished();
    const int oneLine = measure(-1).height;
    // At width 0 each line still takes one whole word, as WordWrap doesn't break inside words, so
    // the widest line is the widest word. The height stays that of the unwrapped text.
    return QSize(measure(0).widest, oneLine).grownBy(contentsMargins());
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The text gets the width inside the margins: 200 with 8 on each side is measured at 184, and
    // the vertical margins are added to the height.
    return measure(std::max(0, width - margins.left() - margins.right())).height + margins.top() + margins.bottom();
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    // A size query may have left the lines of another width in the layout. If the width still
    // matches, layOut() returns without breaking lines again.
    const int height = layOut(area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Text higher than the area starts at its top instead of above it. An area 60 high with text
    // 40 high starts 10 down.
    const int top = area.top() + std::max(0, (area.height() - height) / 2);
    // Swaps left and right for right-to-left layouts unless the alignment is absolute.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // An area 200 wide with a line of 150 leaves 50: centred text moves right by 25,
        // right-aligned text by 50.
        const qreal spare = area.width() - line.naturalTextWidth();
        qreal left = area.left();
        if (horizontal & Qt::AlignHCenter) {
            left += spare / 2;
        } else if (horizontal & Qt::AlignRight) {
            left += spare;
        }
        line.draw(&painter, QPointF(left, top));
    }
}

void WrappingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The next shape() then builds a layout with the new font and forgets the kept sizes;
        // updateGeometry() makes the parent layout ask for them again.
        m_layout.reset();
        updateGeometry();
    }
}
