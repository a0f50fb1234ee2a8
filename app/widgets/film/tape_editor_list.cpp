/*
 * Paints the editor's rows and turns mouse input on them into signals. tapeRowPart holds the
 * geometry of handles, chips, titles and menu buttons, and painting and hit testing share it so
 * that what is drawn is what is hit. A left press records the row and part under the pointer,
 * moves turn a press on a play's handle into a drop index, and the release emits a move or at most
 * one click. The list reorders nothing itself: whoever receives moveRequested has to change the
 * model.
 */
#include <app/widgets/film/tape_editor_list.h>

#include <app/controllers/film/tape_editor_controller.h>
#include <app/models/film/film_status_rgb.h>
#include <app/models/film/tape_editor_texts.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kListHandleWidth = 40;
constexpr int kListChipHeight = 24;
constexpr int kListTagChipHeight = 20;
constexpr int kListMenuSize = 40;
constexpr int kListDragSlop = 4;

using Readiness = tape_editor_texts::TakeReadiness;

// The three readiness values that share amber are listed without a default, so a compiler can warn
// when a new value is added to the enum.
QColor tapeChipColor(tape_editor_texts::TakeReadiness readiness)
{
    switch (readiness) {
    case Readiness::ready:
        return QColor::fromRgb(film_status_rgb::kGreen);
    case Readiness::failed:
        return QColor::fromRgb(film_status_rgb::kRed);
    case Readiness::none:
        return QColor(255, 255, 255, 110);
    case Readiness::local:
    case Readiness::processing:
    case Readiness::uploading:
        break;
    }
    return QColor::fromRgb(film_status_rgb::kAmber);
}

QFont tapeChipFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// The 20 pixels are the 10 of padding that paint takes off each side, and the 16 are the shift it
// gives the word to make room for the play icon. A 40-pixel word with an icon gives 76. Change
// these numbers together with paint.
int tapeChipWidth(const TapeEditorRow& row, const QFont& font)
{
    const QString word = tape_editor_texts::readinessWord(row.readiness);
    return QFontMetrics(tapeChipFont(font)).horizontalAdvance(word) + 20 + (row.chipPlayIcon ? 16 : 0);
}

// Gives an empty rectangle for a part the row does not have; such a rectangle contains no point,
// so hit testing passes over it. The rect passed in must not include the bottom space of the last
// row.
QRect tapeRowPart(const QRect& rect, const TapeEditorRow& row, TapeEditorList::Part part, const QFont& font)
{
    using Part = TapeEditorList::Part;
    if (part == Part::row) {
        return rect;
    }
    if (row.isHeader()) {
        switch (part) {
        case Part::menu:
            return QRect(rect.right() - kListMenuSize - 8, rect.top() + (rect.height() - kListMenuSize) / 2, kListMenuSize,
                         kListMenuSize);
        case Part::title:
            // The 48 pixels keep the title clear of the microphone. In a header 400 wide starting
            // at x 0, the title covers 16 to 311, the microphone 323 to 342, and the menu button
            // starts at 351.
            return QRect(rect.left() + 16, rect.top() + 8, std::max(0, rect.width() - 16 - kListMenuSize - 48), 24);
        default:
            return {};
        }
    }
    switch (part) {
    case Part::handle:
        return QRect(rect.left(), rect.top(), kListHandleWidth, rect.height());
    case Part::chip:
        if (!row.showsChip) {
            return {};
        }
        // Centred within kPlayHeight, not the row's real height, so the chip sits 18 pixels from
        // the top in both 60 and 84 pixel rows, level with the name.
        return QRect(rect.right() - 16 - tapeChipWidth(row, font), rect.top() + (TapeEditorList::kPlayHeight - kListChipHeight) / 2,
                     tapeChipWidth(row, font), kListChipHeight);
    default:
        return {};
    }
}

class TapeEditorRowDelegate final : public QStyledItemDelegate {
public:
    TapeEditorRowDelegate(TapeEditorRowsModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TapeEditorRow& row = m_model->at(index.row());
        // The height follows tagIds while paint draws tagLabels, so the model must fill both or
        // neither: pills end 75 pixels below the row's top and need the taller row.
        int height = row.isHeader() ? TapeEditorList::kHeaderHeight
                                    : (row.tagIds.isEmpty() ? TapeEditorList::kPlayHeight : TapeEditorList::kPlayWithTagsHeight);
        // The last row carries the empty space below the list, so a last play without tags is 84
        // high instead of 60. Code that works from a row's rectangle has to take this space off
        // again, as paint, partRect, partAt and paintEvent do.
        if (index.row() == m_model->rowCount() - 1) {
            height += TapeEditorList::kBottomSpace;
        }
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TapeEditorRow& row = m_model->at(index.row());
        // The dark theme is used whatever theme the surrounding widget has; the drop line in
        // paintEvent does the same.
        const AppTheme& theme = AppTheme::dark();
        const QColor ink = theme.colors.onSurface;
        const QColor dim = theme.colors.onSurfaceVariant;
        QRect rect = option.rect;
        if (index.row() == m_model->rowCount() - 1) {
            rect.setHeight(rect.height() - TapeEditorList::kBottomSpace);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.isHeader()) {
            // The top 4 pixels stay unfilled, which leaves a gap between a header and the row
            // above it.
            painter->fillRect(rect.adjusted(0, 4, 0, 0), theme.colors.surfaceContainerHigh);
            QFont title = theme.text.titleMedium;
            painter->setFont(title);
            painter->setPen(row.titleDimmed ? dim : ink);
            const QRect titleRect = tapeRowPart(rect, row, TapeEditorList::Part::title, option.font);
            painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(title).elidedText(row.title, Qt::ElideRight, titleRect.width()));
            painter->setFont(theme.text.bodySmall);
            painter->setPen(dim);
            painter->drawText(QRect(titleRect.left(), titleRect.bottom() + 2, titleRect.width(), 18),
                              Qt::AlignLeft | Qt::AlignVCenter, row.subtitle);
            const QRect menu = tapeRowPart(rect, row, TapeEditorList::Part::menu, option.font);
            MaterialIcons::paint(painter, QRectF(menu).adjusted(8, 8, -8, -8), u"more_vert"_s, ink);
            if (row.showsMicrophone) {
                MaterialIcons::paint(painter, QRectF(menu.left() - 28, menu.top() + 10, 20, 20), u"mic"_s,
                                     QColor::fromRgb(film_status_rgb::kGreen));
            }
        } else {
            const QRect handle = tapeRowPart(rect, row, TapeEditorList::Part::handle, option.font);
            MaterialIcons::paint(painter, QRectF(handle.left() + 10, handle.top() + 18, 22, 22), u"drag_indicator"_s, dim);
            const QRect chip = tapeRowPart(rect, row, TapeEditorList::Part::chip, option.font);
            // The name runs up to the chip, or to the right margin when there is none. In a row
            // 400 wide with a 60-pixel chip, the chip starts at 323, so the text spans from 43 to
            // 8 pixels before it.
            const int textRight = chip.isNull() ? rect.right() - 16 : chip.left() - 8;
            const QRect text(handle.right() + 4, rect.top() + 10, std::max(0, textRight - handle.right() - 4), 22);
            QFont name = theme.text.bodyLarge;
            painter->setFont(name);
            painter->setPen(row.loaded ? ink : dim);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(name).elidedText(row.title, Qt::ElideRight, text.width()));
            if (row.loaded) {
                painter->setFont(theme.text.bodySmall);
                painter->setPen(dim);
                painter->drawText(QRect(text.left(), text.bottom() + 2, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                                  row.subtitle);
            }
            if (!row.tagLabels.isEmpty()) {
                QFont tagFont = theme.text.labelSmall;
                painter->setFont(tagFont);
                const QFontMetrics metrics(tagFont);
                int x = text.left();
                const int y = text.bottom() + 24;
                // Pills that do not fit are cut off at the right margin, neither wrapped nor
                // elided. The inner save and restore confine the clip to them; left in place it
                // would hide the take chip, which is drawn next and lies higher up.
                painter->save();
                painter->setClipRect(QRect(text.left(), y, rect.right() - 16 - text.left(), kListTagChipHeight));
                for (const QString& label : row.tagLabels) {
                    const int width = metrics.horizontalAdvance(label) + 16;
                    const QRectF pill(x, y, width, kListTagChipHeight);
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(theme.colors.surfaceContainerHighest);
                    painter->drawRoundedRect(pill, 10, 10);
                    painter->setPen(ink);
                    painter->drawText(pill, Qt::AlignCenter, label);
                    x += width + 6;
                }
                painter->restore();
            }
            if (!chip.isNull()) {
                const QColor colour = tapeChipColor(row.readiness);
                painter->setPen(QPen(colour, 1.2));
                painter->setBrush(Qt::NoBrush);
                // Moving in by half a pixel centres the outline on whole pixels and keeps it from
                // spilling out of the chip's rectangle.
                painter->drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                QRect word = chip.adjusted(10, 0, -10, 0);
                if (row.chipPlayIcon) {
                    MaterialIcons::paint(painter, QRectF(word.left() - 2, chip.top() + 5, 14, 14), u"play_arrow"_s, colour);
                    word.setLeft(word.left() + 16);
                }
                painter->setFont(tapeChipFont(option.font));
                painter->setPen(colour);
                painter->drawText(word, Qt::AlignCenter, tape_editor_texts::readinessWord(row.readiness));
            }
        }
        painter->restore();
    }

private:
    TapeEditorRowsModel* m_model;
};

} // namespace

TapeEditorList::TapeEditorList(TapeEditorRowsModel* model, QWidget* parent) : QListView(parent), m_model(model)
{
    setObjectName(u"tape-editor-list"_s);
    setModel(model);
    setItemDelegate(new TapeEditorRowDelegate(model, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // autoScroll adds pixels to the scroll bar's value. With scrolling per item that value would
    // count rows, and a step of 18 would jump 18 rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(kAutoScrollIntervalMs);
    connect(m_autoScroll, &QTimer::timeout, this, &TapeEditorList::autoScroll);
}

// The speed grows with the depth into the edge zone, in whole pixels. In a viewport 600 high, y 24
// gives 24 * 18 / 48 = 9, so -9, and y 596 lies 44 deep and gives 16. Depth is clamped, so a
// pointer far outside still gives 18, and the minimum of 1 keeps the outermost pixels from
// rounding to no movement. Viewports under 144 pixels do not scroll by themselves, as the two
// zones would leave too little between them.
int TapeEditorList::autoScrollStep(int y) const
{
    const int height = viewport()->height();
    if (height < 3 * kAutoScrollEdge) {
        return 0;
    }
    const auto stepFor = [](int depth) {
        const int clamped = std::clamp(depth, 0, kAutoScrollEdge);
        return std::max(1, clamped * kAutoScrollMaxStep / kAutoScrollEdge);
    };
    if (y < kAutoScrollEdge) {
        return -stepFor(kAutoScrollEdge - y);
    }
    if (y > height - kAutoScrollEdge) {
        return stepFor(y - (height - kAutoScrollEdge));
    }
    return 0;
}

// Needs a drop index as well as a drag row, so merely pressing a handle near an edge does not
// scroll. A running timer is left alone, because restarting it on each mouse move would keep
// postponing its timeout.
void TapeEditorList::updateAutoScroll()
{
    const bool wanted = m_dragRow >= 0 && m_dropIndex >= 0 && autoScrollStep(m_dragPoint.y()) != 0;
    if (wanted && !m_autoScroll->isActive()) {
        m_autoScroll->start();
    } else if (!wanted) {
        m_autoScroll->stop();
    }
}

void TapeEditorList::autoScroll()
{
    QScrollBar* bar = verticalScrollBar();
    const int step = autoScrollStep(m_dragPoint.y());
    const int before = bar->value();
    bar->setValue(before + step);
    // The scroll bar clamps its value, so an unchanged value means the end is reached. The next
    // mouse move inside the edge zone starts the timer again.
    if (m_dragRow < 0 || step == 0 || bar->value() == before) {
        m_autoScroll->stop();
    }
    if (m_dragRow >= 0) {
        // Rows slide under a pointer that may be at rest and send no move events, so the drop
        // index is worked out again from the last known point.
        m_dropIndex = dropIndexAt(m_dragPoint);
        viewport()->update();
    }
}

void TapeEditorList::setActionsEnabled(bool enabled)
{
    m_actionsEnabled = enabled;
}

QRect TapeEditorList::partRect(const QString& key, Part part) const
{
    const int row = m_model->rowOf(key);
    if (row < 0) {
        return {};
    }
    const QModelIndex index = m_model->index(row);
    QRect rect = visualRect(index);
    if (row == m_model->rowCount() - 1) {
        rect.setHeight(rect.height() - kBottomSpace);
    }
    return tapeRowPart(rect, m_model->at(row), part, font());
}

std::optional<TapeEditorList::Part> TapeEditorList::partAt(const QModelIndex& index, const QPoint& point) const
{
    if (!index.isValid()) {
        return std::nullopt;
    }
    const TapeEditorRow& row = m_model->at(index.row());
    QRect rect = visualRect(index);
    if (index.row() == m_model->rowCount() - 1) {
        rect.setHeight(rect.height() - kBottomSpace);
    }
    if (!rect.contains(point)) {
        return std::nullopt;
    }
    // A point on none of these parts counts as the row itself. That includes a play's name, since
    // title is a part of headers only.
    for (Part part : {Part::handle, Part::menu, Part::title, Part::chip}) {
        if (tapeRowPart(rect, row, part, font()).contains(point)) {
            return part;
        }
    }
    return Part::row;
}

// The result names a gap between rows, counted with the dragged row still in place: the upper half
// of row 3 gives 3, the lower half 4. Dragging row 2 onto the lower half of row 5 therefore
// reports a move from 2 to 6. A point over no row gives 0 when it is above the viewport and the
// row count otherwise.
int TapeEditorList::dropIndexAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return point.y() < 0 ? 0 : m_model->rowCount();
    }
    const QRect rect = visualRect(index);
    return point.y() < rect.center().y() ? index.row() : index.row() + 1;
}

// A left press is not passed to QListView, so the view's own press handling does not run beside
// this dragging and clicking.
void TapeEditorList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pressed = indexAt(point);
    m_pressedPart = partAt(m_pressed, point);
    m_dragRow = -1;
    m_dropIndex = -1;
    if (m_pressed.isValid() && m_pressedPart == Part::handle && !m_model->at(m_pressed.row()).isHeader()) {
        m_dragRow = m_pressed.row();
    }
    event->accept();
}

void TapeEditorList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragRow < 0) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QRect from = visualRect(m_model->index(m_dragRow));
    // The threshold applies only until a drop index is set; after that, moving back towards the
    // row's centre still updates the drop line.
    if (m_dropIndex < 0 && std::abs(point.y() - from.center().y()) < kListDragSlop) {
        return;
    }
    m_dragPoint = point;
    m_dropIndex = dropIndexAt(point);
    updateAutoScroll();
    viewport()->update();
    event->accept();
}

void TapeEditorList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // The press state is copied and cleared before a signal goes out, so a slot that changes the
    // model or repaints the list finds no drag in progress.
    const int dragRow = m_dragRow;
    const int dropIndex = m_dropIndex;
    const QModelIndex pressed = m_pressed;
    const std::optional<Part> pressedPart = m_pressedPart;
    m_dragRow = -1;
    m_dropIndex = -1;
    m_autoScroll->stop();
    m_pressed = QModelIndex();
    m_pressedPart.reset();
    viewport()->update();
    event->accept();
    // A started drag ends here, even while actions are disabled. The signal is also sent when the
    // drop index is the dragged row or the one after it, which are that row's own edges, so the
    // receiver must cope with a move that changes nothing.
    if (dragRow >= 0 && dropIndex >= 0) {
        emit moveRequested(dragRow, dropIndex);
        return;
    }
    const QModelIndex released = indexAt(point);
    // A click counts only when press and release hit the same part of the same row; sliding from a
    // title to the menu button does nothing. The enabled flag is read here, so disabling the list
    // during a press also cancels that click.
    if (!m_actionsEnabled || !pressed.isValid() || released != pressed || partAt(released, point) != pressedPart) {
        return;
    }
    const TapeEditorRow& row = m_model->at(released.row());
    if (row.isHeader()) {
        if (pressedPart == Part::menu) {
            emit menuClicked(static_cast<int>(row.sectionIndex));
        } else if (pressedPart == Part::title) {
            emit titleClicked(static_cast<int>(row.sectionIndex));
        }
        return;
    }
    // The chip and the rest of the row both open the play. A handle pressed without dragging does
    // nothing.
    if (row.loaded && pressedPart != Part::handle) {
        emit playClicked(row.cutId);
    }
}

void TapeEditorList::paintEvent(QPaintEvent* event)
{
    // The rows are painted first so that the drop line lies on top of them.
    QListView::paintEvent(event);
    if (m_dragRow < 0 || m_dropIndex < 0) {
        return;
    }
    int y = 0;
    if (m_dropIndex < m_model->rowCount()) {
        y = visualRect(m_model->index(m_dropIndex)).top();
    } else if (m_model->rowCount() > 0) {
        // A drop after the last row has no row whose top could be used, so the line goes to the
        // last row's bottom without the extra space. With that row at 300 and 84 high, the bottom
        // is 383 and y becomes 359.
        y = visualRect(m_model->index(m_model->rowCount() - 1)).bottom() - kBottomSpace;
    }
    QPainter painter(viewport());
    painter.fillRect(QRect(8, y - 1, viewport()->width() - 16, 3), AppTheme::dark().colors.primary);
}
