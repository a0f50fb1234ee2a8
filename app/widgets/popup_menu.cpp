/*
 * Shows a list of items in an overlay panel and closes with the id of the chosen one. PopupMenu
 * holds the items, the look, the highlight and the placement, while the MenuList inside its panel
 * paints them and feeds mouse moves and releases back through setHighlightedIndex and choose.
 * Painting, hit testing and measuring share itemTop, itemFont and the same paddings, so a change
 * to one of these must suit all three. Changes to items, look or placement call relayout, and
 * panelGeometry works out the panel's place from the anchor or point.
 */
#include "popup_menu.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSeparatorHeight = 17;
constexpr int kVerticalPadding = 8;
constexpr int kMenuMinWidth = 112;
constexpr int kMenuMaxWidth = 280;
// A menu whose items have second lines may grow wider, so that those read whole.
constexpr int kMenuMaxWidthWithSubtitles = 400;
// Room kept between the panel and the edges of the area it is placed in.
constexpr int kEdgeMargin = 8;
// Used both for painting the rows and for measuring the panel's width; the two must agree or texts
// get cut.
constexpr int kMenuSidePadding = 12;

// Top of a row in the list. A divider's height counts for the item below it, including the asked
// one, but not for the first item. With 48 px rows and a divider before the second item, that item
// starts at 8 + 48 + 17 = 73.
int itemTop(const QList<PopupMenu::Item>& items, int index, int itemHeight)
{
    int y = kVerticalPadding;
    for (int i = 0; i <= index && i < items.size(); ++i) {
        if (i > 0 && items[i].separatorBefore) {
            y += kSeparatorHeight;
        }
        if (i < index) {
            y += itemHeight;
        }
    }
    return y;
}

// The last row's bottom plus the lower padding: in the two-item example of itemTop, 73 + 48 + 8 =
// 129. An empty menu is just its paddings, 16.
int contentHeight(const QList<PopupMenu::Item>& items, int itemHeight)
{
    if (items.isEmpty()) {
        return 2 * kVerticalPadding;
    }
    return itemTop(items, static_cast<int>(items.size()) - 1, itemHeight) + itemHeight + kVerticalPadding;
}

// The row under a height in the list, or -1 over the paddings and dividers, which belong to no
// item.
int itemAt(const QList<PopupMenu::Item>& items, int y, int itemHeight)
{
    for (int i = 0; i < items.size(); ++i) {
        const int top = itemTop(items, i, itemHeight);
        if (y >= top && y < top + itemHeight) {
            return i;
        }
    }
    return -1;
}

bool hasIcons(const QList<PopupMenu::Item>& items)
{
    return std::any_of(items.begin(), items.end(), [](const PopupMenu::Item& item) { return !item.iconName.isEmpty(); });
}

// An item's subtitle: the item font, two pixels smaller.
QFont subtitleFont(QFont font)
{
    // A font set in points reports a pixel size of -1, so it is reduced in points instead; 1.5
    // points are 2 pixels at 96 dpi.
    if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() - 2);
    } else {
        font.setPointSizeF(font.pointSizeF() - 1.5);
    }
    return font;
}

// The painted list of items inside the menu's panel.
class MenuList final : public QWidget {
public:
    explicit MenuList(PopupMenu* menu) : QWidget(menu->panel()), m_menu(menu)
    {
        // Without tracking, moves would arrive only while a button is held and hovering would not
        // highlight.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme& theme = AppTheme::of(this);
        const ColorScheme& c = theme.colors;
        const auto& items = m_menu->items();
        const PopupMenu::Look& look = m_menu->look();
        const bool icons = hasIcons(items);
        painter.setFont(m_menu->itemFont());
        for (int i = 0; i < items.size(); ++i) {
            const PopupMenu::Item& item = items[i];
            const int top = itemTop(items, i, look.itemHeight);
            if (item.separatorBefore && i > 0) {
                painter.setPen(QPen(c.outlineVariant, 1.0));
                // The line runs inside the gap that itemTop left above the row: for a row at 73
                // the gap spans 56 to 73 and the line lies at 64.
                const qreal y = top - kSeparatorHeight / 2.0 - 0.5;
                painter.drawLine(QPointF(0, y), QPointF(width(), y));
            }
            const QRect row(0, top, width(), look.itemHeight);
            // The mouse can put the highlight on a disabled item, which must not look as if it
            // could be chosen.
            if (i == m_menu->highlightedIndex() && item.enabled) {
                painter.fillRect(row, AppTheme::withOpacity(c.onSurface, theme.state.focus));
            }
            QColor text = item.destructive ? c.error : c.onSurface;
            QColor icon = item.destructive ? c.error : c.onSurfaceVariant;
            if (!item.enabled) {
                // Comes after the destructive colours, so that a disabled destructive item is
                // greyed and not red.
                text = icon = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
            }
            int x = kMenuSidePadding;
            // One item with an icon makes every row leave room for one, so that the texts line up.
            if (icons) {
                MaterialIcons::paint(&painter,
                                     QRectF(x, top + (look.itemHeight - look.iconSize) / 2.0, look.iconSize, look.iconSize),
                                     item.iconName, icon);
                x += look.iconSize + look.iconGap;
            }
            painter.setPen(text);
            const int available = width() - x - kMenuSidePadding;
            if (item.subtitle.isEmpty()) {
                painter.drawText(QRect(x, top, available, look.itemHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 painter.fontMetrics().elidedText(item.text, Qt::ElideRight, available));
                continue;
            }
            // Text sits at the bottom of the upper half and the subtitle at the top of the lower
            // half, so the two lines meet in the middle of the row.
            const int half = look.itemHeight / 2;
            painter.drawText(QRect(x, top, available, half), Qt::AlignLeft | Qt::AlignBottom,
                             painter.fontMetrics().elidedText(item.text, Qt::ElideRight, available));
            // The item font is set once before the loop, so it has to be restored or the following
            // rows would be drawn in the subtitle font.
            painter.save();
            painter.setFont(subtitleFont(m_menu->itemFont()));
            painter.setPen(item.enabled ? c.onSurfaceVariant : text);
            painter.drawText(QRect(x, top + half, available, half), Qt::AlignLeft | Qt::AlignTop,
                             painter.fontMetrics().elidedText(item.subtitle, Qt::ElideRight, available));
            painter.restore();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_menu->setHighlightedIndex(itemAt(m_menu->items(), qRound(event->position().y()), m_menu->look().itemHeight));
    }

    void leaveEvent(QEvent*) override { m_menu->setHighlightedIndex(-1); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Found afresh from the release point, not taken from the highlight, which the
            // keyboard may have moved. A disabled item is turned down by choose, and the menu
            // stays open.
            const int index = itemAt(m_menu->items(), qRound(event->position().y()), m_menu->look().itemHeight);
            if (index >= 0) {
                m_menu->choose(index);
            }
        }
    }

    // Accepting keeps the press from travelling up to the panel and the route behind the list.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    PopupMenu* m_menu;
};

} // namespace

PopupMenu::PopupMenu(QWidget* parent) : OverlayRoute(parent)
{
    setObjectName(u"PopupMenu"_s);
    setScrimOpacity(0.0);
    const int radius = AppTheme::of(this).shape.menu;
    setPanelRadii(radius, radius, radius, radius);
    auto* layout = new QVBoxLayout(panel());
    // With no margins the list fills the panel, so row positions in the list are also panel
    // coordinates, as itemRect assumes.
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new MenuList(this);
    layout->addWidget(m_list);
}

void PopupMenu::addItem(const Item& item)
{
    Item added = item;
    // A divider can come from the item itself or from an earlier addSeparator; either way there is
    // one, and the request is used up by this item.
    added.separatorBefore = added.separatorBefore || m_pendingSeparator;
    m_pendingSeparator = false;
    m_items.append(added);
    relayout();
}

void PopupMenu::addItem(const QString& id, const QString& text, const QString& iconName)
{
    addItem(Item{id, text, iconName});
}

void PopupMenu::setLook(const Look& look)
{
    m_look = look;
    const int radius = look.cornerRadius > 0 ? look.cornerRadius : AppTheme::of(this).shape.menu;
    setPanelRadii(radius, radius, radius, radius);
    relayout();
    // The panel may keep its size under the new look, so the list is repainted explicitly.
    m_list->update();
}

QFont PopupMenu::itemFont() const
{
    QFont font = AppTheme::of(this).text.bodyLarge;
    if (m_look.textPixels > 0) {
        font.setPixelSize(m_look.textPixels);
    }
    return font;
}

QRect PopupMenu::itemRect(int index) const
{
    if (index < 0 || index >= m_items.size()) {
        return {};
    }
    return QRect(0, itemTop(m_items, index, m_look.itemHeight), panel()->width(), m_look.itemHeight);
}

void PopupMenu::addSeparator()
{
    // Ignored while the menu is empty. Repeated calls still give a single divider, and one asked
    // for after the last item does not show.
    m_pendingSeparator = !m_items.isEmpty();
}

void PopupMenu::setAnchor(QWidget* anchor)
{
    m_anchor = anchor;
    // Anchor and point exclude each other: the later of setAnchor and setPosition wins.
    m_position.reset();
    relayout();
}

void PopupMenu::setPosition(const QPoint& pointInWindow)
{
    m_position = pointInWindow;
    m_anchor = nullptr;
    relayout();
}

void PopupMenu::setHighlightedIndex(int index)
{
    // An index outside the items clears the highlight. The repaint below is limited to real
    // changes, so moving the mouse within one row costs nothing.
    if (index >= m_items.size() || index < -1) {
        index = -1;
    }
    if (index != m_highlighted) {
        m_highlighted = index;
        m_list->update();
    }
}

void PopupMenu::choose(int index)
{
    // A menu that is already leaving has its answer, so a second click or key must not give
    // another.
    if (index < 0 || index >= m_items.size() || !m_items[index].enabled || isLeaving()) {
        return;
    }
    finish(m_items[index].id);
}

// Walks from `from` in steps of 1 or -1, wrapping at the ends, and tries `from` itself last; -1
// when no item is enabled. Adding count keeps the remainder from going negative: in a menu of 4,
// going up from 0 gives (0 - 1 + 4) % 4 = 3. A `from` of -1 with step 1 begins at the first item.
int PopupMenu::nextEnabled(int from, int step) const
{
    const int count = static_cast<int>(m_items.size());
    if (count == 0) {
        return -1;
    }
    int index = from;
    for (int i = 0; i < count; ++i) {
        index = (index + step + count) % count;
        if (m_items[index].enabled) {
            return index;
        }
    }
    return -1;
}

QRect PopupMenu::anchorRect() const
{
    // Until the menu lies in the anchor's window, there is nothing to measure against.
    QWidget* window = this->window();
    if (m_anchor && m_anchor->window() == window) {
        const QPoint topLeft = mapFrom(window, m_anchor->mapTo(window, QPoint(0, 0)));
        return QRect(topLeft, m_anchor->size());
    }
    if (m_position && window != this) {
        // An empty rectangle has its bottom one above its top, so panelGeometry's bottom + 1 lands
        // exactly on the point.
        return QRect(mapFrom(window, *m_position), QSize(0, 0));
    }
    return QRect(rect().center(), QSize(0, 0));
}

QRect PopupMenu::panelGeometry(const QRect& area) const
{
    // Measured with the font and the device the list paints with, rounded up with a pixel to
    // spare: a width rounded down would cut the widest text with an ellipsis.
    const QFontMetricsF metrics(itemFont(), m_list);
    qreal widest = 0;
    const QFontMetricsF subtitleMetrics(subtitleFont(itemFont()), m_list);
    for (const Item& item : m_items) {
        widest = qMax(widest, metrics.horizontalAdvance(item.text));
        widest = qMax(widest, subtitleMetrics.horizontalAdvance(item.subtitle));
    }
    const int extra = 2 * kMenuSidePadding + (hasIcons(m_items) ? m_look.iconSize + m_look.iconGap : 0);
    const bool subtitles = std::any_of(m_items.cbegin(), m_items.cend(),
                                       [](const Item& item) { return !item.subtitle.isEmpty(); });
    // For a widest text of 100.3 px with standard icons: 101 + 1 + 24 + 36 = 162, then held
    // between the least and greatest menu widths.
    const int width = qBound(kMenuMinWidth, static_cast<int>(std::ceil(widest)) + 1 + extra,
                             subtitles ? kMenuMaxWidthWithSubtitles : kMenuMaxWidth);
    const int height = qMin(contentHeight(m_items, m_look.itemHeight), qMax(0, area.height() - 2 * kEdgeMargin));
    const QRect anchor = anchorRect();
    // The start edge is the anchor's right side in right-to-left layouts.
    int x = layoutDirection() == Qt::RightToLeft ? anchor.right() + 1 - width : anchor.left();
    int y = anchor.bottom() + 1;
    // Opens upwards only if the menu really fits there. In an area of height 600 from 0, a 129 px
    // menu under an anchor spanning 560 to 579 would end past 591, so it moves up to 560 - 129 =
    // 431. If neither side has room it stays below and is pushed into the area, possibly over its
    // anchor.
    if (y + height > area.bottom() - kEdgeMargin && anchor.top() - height >= area.top() + kEdgeMargin) {
        y = anchor.top() - height; // no room below: open upwards
    }
    // The qMax keeps the upper bound from falling under the lower one, as qBound requires, when
    // the area is too small; the panel then starts at the margin.
    x = qBound(area.left() + kEdgeMargin, x, qMax(area.left() + kEdgeMargin, area.right() - kEdgeMargin - width));
    y = qBound(area.top() + kEdgeMargin, y, qMax(area.top() + kEdgeMargin, area.bottom() - kEdgeMargin - height));
    return QRect(x, y, width, height);
}

void PopupMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        setHighlightedIndex(nextEnabled(m_highlighted < 0 ? -1 : m_highlighted, 1));
        break;
    case Qt::Key_Up:
        // From 0 a step up wraps to the last item, so Up without a highlight begins at the bottom,
        // as End does.
        setHighlightedIndex(nextEnabled(m_highlighted < 0 ? 0 : m_highlighted, -1));
        break;
    case Qt::Key_Home:
        setHighlightedIndex(nextEnabled(-1, 1));
        break;
    case Qt::Key_End:
        setHighlightedIndex(nextEnabled(0, -1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose(m_highlighted);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        break;
    default: {
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.at(0).isLetterOrNumber()) {
            const int count = static_cast<int>(m_items.size());
            for (int i = 1; i <= count; ++i) {
                // The search starts just after the highlight and reaches the highlighted item
                // last, so pressing a letter again steps through its matches. With 4 items and the
                // highlight on 2 the order is 3, 0, 1, 2.
                const int index = (qMax(m_highlighted, -1) + i + count) % count;
                if (m_items[index].enabled && m_items[index].text.startsWith(typed, Qt::CaseInsensitive)) {
                    setHighlightedIndex(index);
                    break;
                }
            }
            // A letter or digit without a match is still used up here and does not reach the
            // route.
            break;
        }
        OverlayRoute::keyPressEvent(event);
        return;
    }
    }
    event->accept();
}
