#include "play_chip.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 7;
constexpr int kChipBoxGap = 6;
constexpr int kEmptyTextSize = 13;

// The text laid out in at most two lines of `width`, the second cut with an ellipsis.
QStringList chipTwoLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {text};
    }
    first.setLineWidth(width);
    lines.append(text.mid(first.textStart(), first.textLength()).trimmed());
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(width);
        const QString rest = text.mid(second.textStart()).trimmed();
        lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines;
}

} // namespace

PlayChip::PlayChip(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlayChip::setContent(const std::optional<SlotEntry>& entry, const std::optional<ColorConcept>& concept_,
                          bool hasCalledColumn)
{
    if (entry == m_entry && concept_ == m_concept && hasCalledColumn == m_hasCalledColumn) {
        return;
    }
    const bool reshape = shownText() != (entry && !entry->isEmpty() ? entry->playName : u"Add play"_s)
                         || hasCalledColumn != m_hasCalledColumn;
    m_entry = entry;
    m_concept = concept_;
    m_hasCalledColumn = hasCalledColumn;
    m_shapes.clear();
    if (reshape) {
        updateGeometry();
    }
    update();
}

QString PlayChip::shownText() const
{
    return isFilled() ? m_entry->playName : u"Add play"_s;
}

QFont PlayChip::nameFont() const
{
    QFont font = AppTheme::of(this).text.bodyMedium;
    if (isFilled()) {
        font.setWeight(QFont::Medium);
        font.setStrikeOut(m_entry->called);
    } else {
        font.setPixelSize(kEmptyTextSize);
    }
    return font;
}

QRect PlayChip::calledBoxRect() const
{
    if (!m_hasCalledColumn) {
        return {};
    }
    return QRect(kChipPaddingX, (height() - kCalledBoxSize) / 2, kCalledBoxSize, kCalledBoxSize);
}

QRect PlayChip::textRect(int width) const
{
    int left = kChipPaddingX;
    if (m_hasCalledColumn) {
        left += kCalledBoxSize + kChipBoxGap;
    }
    if (!isFilled()) {
        left += 18;
    }
    return QRect(left, kChipPaddingY, qMax(10, width - left - kChipPaddingX), 0);
}

const PlayChip::Shape& PlayChip::shapeAt(int width) const
{
    for (const Shape& shape : m_shapes) {
        if (shape.width == width) {
            return shape;
        }
    }
    // A few widths at most are asked for (the size hint's and the one the chip has).
    constexpr qsizetype kKeptShapes = 3;
    if (m_shapes.size() >= kKeptShapes) {
        m_shapes.removeFirst();
    }
    const QFont font = nameFont();
    Shape shape;
    shape.width = width;
    shape.lines = isFilled() ? chipTwoLines(shownText(), font, textRect(width).width()) : QStringList{shownText()};
    shape.height = qMax(kMinHeight, int(shape.lines.size()) * QFontMetrics(font).lineSpacing() + 2 * kChipPaddingY);
    m_shapes.append(std::move(shape));
    return m_shapes.constLast();
}

int PlayChip::heightForWidth(int width) const
{
    return shapeAt(width).height;
}

QSize PlayChip::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize PlayChip::minimumSizeHint() const
{
    return {80, kMinHeight};
}

QColor PlayChip::fillColor() const
{
    if (!isFilled()) {
        return Qt::transparent;
    }
    if (m_concept) {
        return m_concept->color();
    }
    return AppTheme::of(this).colors.surfaceContainerHighest;
}

QColor PlayChip::textColor() const
{
    const ColorScheme& colors = AppTheme::of(this).colors;
    if (!isFilled()) {
        return colors.outline;
    }
    return m_concept ? QColor(Qt::white) : colors.onSurface;
}

void PlayChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colors = AppTheme::of(this).colors;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isFilled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor());
    } else {
        painter.setPen(QPen(AppTheme::withOpacity(colors.outline, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);

    if (m_hasCalledColumn) {
        const bool called = m_entry && m_entry->called;
        const QColor boxColor = called ? QColor(Qt::white) : AppTheme::withOpacity(Qt::white, 0.7);
        // On a light or empty chip white would vanish: the box takes the text colour there.
        const QColor shown = (isFilled() && m_concept) ? boxColor
                                                         : AppTheme::withOpacity(textColor(), called ? 1.0 : 0.7);
        MaterialIcons::paint(&painter, calledBoxRect(), called ? u"check_box"_s : u"check_box_outline_blank"_s,
                             shown);
    }

    const QFont font = nameFont();
    painter.setFont(font);
    painter.setPen(textColor());
    QRect area = textRect(width());
    area.setHeight(height() - 2 * kChipPaddingY);
    if (!isFilled()) {
        const QRect plus(area.left() - 18, (height() - 16) / 2, 16, 16);
        MaterialIcons::paint(&painter, plus, u"add"_s, textColor());
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, shownText());
        return;
    }
    const QStringList lines = shapeAt(width()).lines;
    const QFontMetrics metrics(font);
    const int total = int(lines.size()) * metrics.lineSpacing();
    int y = (height() - total) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignVCenter | Qt::AlignLeft,
                         line);
        y += metrics.lineSpacing();
    }
}

void PlayChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    m_pressedOnBox = m_hasCalledColumn && calledBoxRect().adjusted(-4, -4, 4, 4).contains(m_pressPos);
    event->accept();
}

void PlayChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        return;
    }
    if (!m_dragging && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
    }
    if (m_dragging) {
        emit dragMoved(event->globalPosition().toPoint());
    }
}

void PlayChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        emit dragFinished(event->globalPosition().toPoint());
        return;
    }
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    if (m_pressedOnBox) {
        if (isFilled()) {
            emit calledToggled();
        }
        return;
    }
    emit tapped();
}

void PlayChip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::FontChange) {
        m_shapes.clear();
        update();
    }
}
