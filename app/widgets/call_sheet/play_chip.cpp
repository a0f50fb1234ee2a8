/*
 * Shows one play slot as a rounded chip and turns the left mouse button into taps, toggles of the
 * called box and drags. The text is measured through two caches: nameLayoutAt() holds the name
 * laid out at one width, and shapeAt() keeps the resulting lines and height for a few widths.
 * heightForWidth() and paintEvent() both read shapeAt(), so the measured and the painted lines
 * agree. The caches compare nothing but the width, so a change of text or font has to go through
 * forgetShapes().
 */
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

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 7;
constexpr int kChipBoxGap = 6;
constexpr int kEmptyTextSize = 13;

// Whether the text breaks into lines by itself (line and paragraph breaks): such a name is
// measured and drawn line by line as texts, never from its layout.
bool chipHasBreaks(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace

PlayChip::PlayChip(QWidget* parent) : QWidget(parent)
{
    // Rounded corners and an empty chip leave pixels unpainted, so what lies behind must be drawn
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PlayChip::~PlayChip() = default;

// Drops everything measured, including shapes that shapeAt() returned by reference. The width -1
// can match no request, since textRect() is never narrower than 10.
void PlayChip::forgetShapes()
{
    m_shapes.clear();
    m_nameLayout.reset();
    m_nameLayoutWidth = -1;
}

void PlayChip::setContent(const std::optional<SlotEntry>& entry, const std::optional<ColorConcept>& concept_,
                          bool hasCalledColumn)
{
    if (entry == m_entry && concept_ == m_concept && hasCalledColumn == m_hasCalledColumn) {
        return;
    }
    // Compares with the old content, so it must run before the members are assigned. Setting only
    // the called mark changes the strike-out but not the size: the caches are dropped and the chip
    // repainted, without a new layout pass.
    const bool reshape = shownText() != (entry && !entry->isEmpty() ? entry->playName : u"Add play"_s)
                         || hasCalledColumn != m_hasCalledColumn;
    m_entry = entry;
    m_concept = concept_;
    m_hasCalledColumn = hasCalledColumn;
    forgetShapes();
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
    return nameFont(AppTheme::of(this));
}

// Takes the theme as an argument so that paintEvent() looks it up once for font and colours. The
// result depends on the entry, as a called play is struck out.
QFont PlayChip::nameFont(const AppTheme& theme) const
{
    QFont font = theme.text.bodyMedium;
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

// Gives the left edge and width of the text; the height is 0 and paintEvent() fills it in. An
// empty chip moves the text by 18 for the 16-pixel plus icon and a gap of 2. At a width of 200
// without the called box, a filled chip has 10 and 180, an empty one 28 and 162.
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

// Returns the lines and height for a width, measuring them on the first request. The reference
// points into m_shapes and holds only until a call adds another width or forgetShapes() runs.
const PlayChip::Shape& PlayChip::shapeAt(int width) const
{
    for (const Shape& shape : m_shapes) {
        if (shape.width == width) {
            return shape;
        }
    }
    // A few widths at most are asked for (the size hint's and the one the chip has).
    constexpr qsizetype kKeptShapes = 3;
    // The list is in order of creation, so the oldest shape makes room.
    if (m_shapes.size() >= kKeptShapes) {
        m_shapes.removeFirst();
    }
    const QFont font = nameFont();
    Shape shape;
    shape.width = width;
    if (!isFilled()) {
        shape.lines = QStringList{shownText()};
    } else {
        const QString name = shownText();
        const int textWidth = textRect(width).width();
        QTextLayout& layout = nameLayoutAt(textWidth);
        const QTextLine first = layout.lineAt(0);
        shape.lines.append(name.mid(first.textStart(), first.textLength()).trimmed());
        // A leading space is trimmed from the text but is still in the laid-out line, which would
        // be drawn shifted.
        shape.fromLayout = !chipHasBreaks(name) && !name.front().isSpace();
        if (layout.lineCount() > 1) {
            // The second line takes the rest, cut with an ellipsis where it does not fit.
            const QString rest = name.mid(layout.lineAt(1).textStart()).trimmed();
            const QString shown = QFontMetrics(font).elidedText(rest, Qt::ElideRight, textWidth);
            shape.lines.append(shown);
            // The layout can be drawn only if it has exactly the lines shown. With three lines,
            // the second one shown is an elided join of lines two and three, which the layout does
            // not contain.
            shape.fromLayout = shape.fromLayout && layout.lineCount() == 2 && shown == rest;
        }
    }
    // With a line spacing of 20, two lines need 2 * 20 + 2 * 7 = 54, unless kMinHeight is larger.
    shape.height = qMax(kMinHeight, int(shape.lines.size()) * QFontMetrics(font).lineSpacing() + 2 * kChipPaddingY);
    m_shapes.append(std::move(shape));
    return m_shapes.constLast();
}

// There is one layout for all widths: a call with another width breaks the lines anew in place, so
// a QTextLine taken earlier must not be used after it.
QTextLayout& PlayChip::nameLayoutAt(int textWidth) const
{
    if (!m_nameLayout) {
        m_nameLayout = std::make_unique<QTextLayout>(shownText(), nameFont());
        // Keeps the shaped glyphs after a draw, so that another width or the next paint does not
        // shape the name again.
        m_nameLayout->setCacheEnabled(true);
        m_nameLayoutWidth = -1;
    }
    if (m_nameLayoutWidth != textWidth) {
        // Two lines are shown; a third tells that the second must be cut.
        constexpr int kLinesLaidOut = 3;
        m_nameLayout->beginLayout();
        qreal y = 0;
        for (int i = 0; i < kLinesLaidOut; ++i) {
            QTextLine line = m_nameLayout->createLine();
            if (!line.isValid()) {
                break;
            }
            // The width decides how much text the line takes, so it is set before the height is
            // read and the next line is created.
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_nameLayout->endLayout();
        m_nameLayoutWidth = textWidth;
    }
    return *m_nameLayout;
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
    return fillColor(AppTheme::of(this));
}

QColor PlayChip::fillColor(const AppTheme& theme) const
{
    if (!isFilled()) {
        return Qt::transparent;
    }
    if (m_concept) {
        return m_concept->color();
    }
    return theme.colors.surfaceContainerHighest;
}

QColor PlayChip::textColor() const
{
    return textColor(AppTheme::of(this));
}

QColor PlayChip::textColor(const AppTheme& theme) const
{
    const ColorScheme& colors = theme.colors;
    if (!isFilled()) {
        return colors.outline;
    }
    // Text on a concept's colour is white, however light that colour is.
    return m_concept ? QColor(Qt::white) : colors.onSurface;
}

void PlayChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& colors = theme.colors;
    const QColor text = textColor(theme);
    // Half a pixel in, the 1-pixel outline falls on whole pixels and stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isFilled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor(theme));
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
                                                         : AppTheme::withOpacity(text, called ? 1.0 : 0.7);
        MaterialIcons::paint(&painter, calledBoxRect(), called ? u"check_box"_s : u"check_box_outline_blank"_s,
                             shown);
    }

    const QFont font = nameFont(theme);
    painter.setFont(font);
    painter.setPen(text);
    QRect area = textRect(width());
    area.setHeight(height() - 2 * kChipPaddingY);
    if (!isFilled()) {
        const QRect plus(area.left() - 18, (height() - 16) / 2, 16, 16);
        MaterialIcons::paint(&painter, plus, u"add"_s, text);
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, shownText());
        return;
    }
    const Shape& shape = shapeAt(width());
    const QFontMetrics metrics(font);
    const int total = int(shape.lines.size()) * metrics.lineSpacing();
    int y = (height() - total) / 2;
    if (shape.fromLayout) {
        // The lines as laid out, drawn from their shaped glyphs where drawText would shape them
        // again, each centred in its line spacing as drawText centres a line.
        const QTextLayout& layout = nameLayoutAt(area.width());
        for (int i = 0; i < shape.lines.size(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qreal top = y + (metrics.lineSpacing() - metrics.height()) / 2.0;
            // draw() adds the line's own position to the point given, so it is subtracted here.
            line.draw(&painter, QPointF(area.left() - line.x(), top - line.y()));
            y += metrics.lineSpacing();
        }
        return;
    }
    for (const QString& line : shape.lines) {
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
    // The box reacts 4 pixels beyond its edges. Where the press began decides, not where the
    // button is released.
    m_pressedOnBox = m_hasCalledColumn && calledBoxRect().adjusted(-4, -4, 4, 4).contains(m_pressPos);
    event->accept();
}

void PlayChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        return;
    }
    // Once passed, the threshold is not tested again, so moving back to the start does not turn a
    // drag into a click. The distance is the sum of both axes: 6 across and 5 down count as 11.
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
    // The press state is cleared before a signal goes out, so handlers find the chip at rest. A
    // drag is settled first, and so never ends in a tap or a toggle as well.
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        emit dragFinished(event->globalPosition().toPoint());
        return;
    }
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    // A press on the box of an empty chip does nothing; it does not fall through to tapped().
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
    // These changes can alter the font, and the cached lines and glyphs were made with the old
    // one.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::FontChange) {
        forgetShapes();
        update();
    }
}
