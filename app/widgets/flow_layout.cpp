/*
 * Breaks the items into rows by their preferred widths and stacks the rows. arrange() does the
 * work for both questions a layout is asked: heightForWidth() runs it without moving anything,
 * setGeometry() runs it and places the items, so the height announced agrees with the height used.
 * The layout owns its items until takeAt() hands one out.
 */
#include "flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
    m_items.clear();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    // The height for a width changes with every item: the layouts above must ask again, and the
    // items be placed again, also when nothing else changes (the chips of a list that arrives late).
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Null past the end is how QLayout's own loops over the items know where to stop.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    // The height of 0 does no harm, as arrange() reads only the position and width of the area.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items) {
        // The widest and the tallest item decide, not their sum: one item per row is the narrowest
        // arrangement.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Row {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    // Starting with one empty row keeps last() valid; without items the result is just the
    // margins.
    QList<Row> rows(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        Row* row = &rows.last();
        // The first item of a row is taken even when it is too wide, so no row stays empty. With
        // width 100 and spacing 10, items of 40, 40 and 20 give 90 for the first two, and 120 with
        // the third, which wraps.
        if (!row->items.isEmpty() && row->width + m_horizontalSpacing + size.width() > area.width()) {
            rows.append(Row());
            row = &rows.last();
        }
        row->width += (row->items.isEmpty() ? 0 : m_horizontalSpacing) + size.width();
        row->height = std::max(row->height, size.height());
        row->items.append(item);
    }
    int y = area.y();
    for (const Row& row : rows) {
        int x = area.x();
        if ((m_rowAlignment & Qt::AlignHCenter) != 0) {
            // A row of 90 in 100 moves right by 5; a row wider than the area stays at the left
            // edge.
            x += std::max(0, (area.width() - row.width) / 2);
        }
        for (QLayoutItem* item : row.items) {
            const QSize size = item->sizeHint();
            if (apply) {
                item->setGeometry(QRect(QPoint(x, y), size));
            }
            x += size.width() + m_horizontalSpacing;
        }
        y += row.height + (&row == &rows.last() ? 0 : m_verticalSpacing);
    }
    // y already includes the top margin: with margins of 4 and one row of 20 it is 24 below the
    // top, and the answer 28.
    return y - rect.y() + contentsMargins().bottom();
}
