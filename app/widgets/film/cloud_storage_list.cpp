/*
 * Draws the headings and films of a model as stacked lines in one widget and turns clicks and keys
 * into menu requests. Structural signals from the model lead to _relayout, which rebuilds m_tops,
 * the running sum of line heights. Hit testing, painting and the rectangles handed to callers are
 * all read from m_tops, so it has to match the model before any of them runs. The current row and
 * the hovered button are kept as line numbers and checked again at each relayout. Mouse and
 * keyboard both end in _requestMenu, which turns a line into a video id.
 */
#include "cloud_storage_list.h"

#include <app/controllers/film/cloud_storage_model.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStorageRowPadX = 16;
constexpr int kStorageRowIcon = 24;
// Padding 16, icon 24 and a gap of 16 put the texts at x = 56.
constexpr int kStorageRowTextLeft = kStorageRowPadX + kStorageRowIcon + 16;
constexpr int kStorageRowMenuIcon = 20;

const QString kStorageRowKey = u"storage-"_s;
const QString kStorageMenuKey = u"storage-row-menu-"_s;

} // namespace

CloudStorageList::CloudStorageList(CloudStorageModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"storage-rows"_s);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the menu button's hover
    // circle would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const auto relayout = [this] { _relayout(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, relayout);
    connect(model, &QAbstractItemModel::rowsMoved, this, relayout);
    connect(model, &QAbstractItemModel::modelReset, this, relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, relayout);
    // Changed data is repainted in place without measuring again, so a change that turns a heading
    // into a film or back has to arrive through one of the structural signals above.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) { _repaintRows(first.row(), last.row()); });
    // The model may already hold rows when the list is made. Even for an empty model this leaves
    // m_tops with its single closing entry, 0, which the size checks below count on.
    _relayout();
}

// Fills m_tops with one entry more than there are lines, so that the height of line n is m_tops[n
// + 1] - m_tops[n]. A heading followed by two films gives 0, 36, 100, 164, and the widget becomes
// 164 px high.
void CloudStorageList::_relayout()
{
    const int count = m_model ? m_model->rowCount() : 0;
    m_tops.resize(count + 1);
    int top = 0;
    for (int row = 0; row < count; ++row) {
        m_tops[row] = top;
        top += m_model->at(row).kind == cloud_storage::Entry::Kind::heading ? kHeadingHeight : kRowHeight;
    }
    m_tops[count] = top;
    // The current row is dropped when its number now lies past the end or on a heading, since only
    // films can be current.
    if (m_current >= count || (m_current >= 0 && !_isFilm(m_current))) {
        m_current = -1;
    }
    // Another line may now lie under the pointer; the next mouse move finds the hovered button
    // again.
    m_hoveredButton = -1;
    setFixedHeight(top);
    updateGeometry();
    update();
}

// Repaints the band from the top of `first` to the bottom of `last`, both included. A range
// outside the laid out lines, such as the -1 of an invalid index, is dropped because m_tops has no
// entry for it.
void CloudStorageList::_repaintRows(int first, int last)
{
    if (first < 0 || last >= m_tops.size() - 1) {
        return;
    }
    update(QRect(0, m_tops[first], width(), m_tops[last + 1] - m_tops[first]));
}

// Accepts any number, -1 included, so callers can pass the result of rowAt or m_current unchecked.
bool CloudStorageList::_isFilm(int row) const
{
    return m_model && row >= 0 && row < m_model->rowCount()
           && m_model->at(row).kind == cloud_storage::Entry::Kind::film;
}

QString CloudStorageList::_videoId(int row) const
{
    return _isFilm(row) ? m_model->at(row).film.id : QString();
}

int CloudStorageList::rowOfKey(const QString& key) const
{
    if (!m_model) {
        return -1;
    }
    // The longer prefix is tested first because it also starts with the shorter one:
    // "storage-row-menu-abc" would otherwise be read as a row with the id "row-menu-abc".
    const QString id = key.startsWith(kStorageMenuKey)  ? key.mid(kStorageMenuKey.size())
                       : key.startsWith(kStorageRowKey) ? key.mid(kStorageRowKey.size())
                                                        : QString();
    return id.isEmpty() ? -1 : m_model->rowOf(u"film:"_s + id);
}

QRect CloudStorageList::rowRect(int row) const
{
    if (row < 0 || row >= m_tops.size() - 1) {
        return {};
    }
    return QRect(0, m_tops[row], width(), m_tops[row + 1] - m_tops[row]);
}

// Empty for headings and for -1, so contains() is then false for every point. In a 360 px wide
// list, a film line at y = 36 has its button at x = 359 - 8 - 40 + 1 = 312 and y = 36 + 12 = 48,
// which leaves 8 px free at the right.
QRect CloudStorageList::menuButtonRect(int row) const
{
    if (!_isFilm(row)) {
        return {};
    }
    const QRect line = rowRect(row);
    return QRect(line.right() - 8 - kMenuButtonSize + 1, line.top() + (line.height() - kMenuButtonSize) / 2,
                 kMenuButtonSize, kMenuButtonSize);
}

int CloudStorageList::rowAt(int y) const
{
    if (m_tops.size() < 2 || y < 0 || y >= m_tops.back()) {
        return -1;
    }
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    return int(after - m_tops.cbegin()) - 1;
}

QSize CloudStorageList::sizeHint() const
{
    return {360, m_tops.isEmpty() ? 0 : m_tops.back()};
}

void CloudStorageList::paintEvent(QPaintEvent* event)
{
    m_paintedLines = 0;
    if (!m_model || m_model->rowCount() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    QFont headingFont = theme.text.labelLarge;
    headingFont.setBold(true);
    QFont titleFont = theme.text.bodyLarge;
    titleFont.setWeight(QFont::DemiBold);
    const QFont detailFont = theme.text.bodySmall;
    const QColor dim = AppTheme::withOpacity(c.onSurface, 0.7);

    const QRect exposed = event->rect();
    // rowAt answers -1 when the exposed area starts outside the lines; painting then starts at the
    // first one.
    const int first = std::max(0, rowAt(exposed.top()));
    for (int row = first; row < m_model->rowCount() && m_tops[row] <= exposed.bottom(); ++row) {
        ++m_paintedLines;
        const cloud_storage::Entry& entry = m_model->at(row);
        const QRect line = rowRect(row);
        if (entry.kind == cloud_storage::Entry::Kind::heading) {
            painter.setFont(headingFont);
            painter.setPen(dim);
            painter.drawText(line.adjusted(kStorageRowPadX, 0, -kStorageRowPadX, -6), Qt::AlignLeft | Qt::AlignBottom,
                             entry.title);
            continue;
        }
        // The tint needs the focus as well as the current row. QWidget repaints on focus changes,
        // so it comes and goes with the focus while m_current stays.
        if (row == m_current && hasFocus()) {
            painter.fillRect(line, AppTheme::withOpacity(c.onSurface, theme.state.focus));
        }
        MaterialIcons::paint(&painter,
                             QRectF(kStorageRowPadX, line.top() + (line.height() - kStorageRowIcon) / 2.0,
                                    kStorageRowIcon, kStorageRowIcon),
                             entry.icon.iconName, entry.icon.color);
        const QRect button = menuButtonRect(row);
        // At a width of 360 the button starts at 312, which leaves 312 - 8 - 56 = 248 px for the
        // texts. A very narrow list gives 0 instead of a negative width.
        const int textWidth = std::max(0, button.left() - 8 - kStorageRowTextLeft);
        // The title sits on the bottom of the upper half and the detail hangs from the top of the
        // lower half, so the two lines meet around the middle whatever the font sizes.
        const int half = line.height() / 2;
        painter.setFont(titleFont);
        painter.setPen(c.onSurface);
        painter.drawText(QRect(kStorageRowTextLeft, line.top(), textWidth, half - 1), Qt::AlignLeft | Qt::AlignBottom,
                         painter.fontMetrics().elidedText(entry.title, Qt::ElideRight, textWidth));
        painter.setFont(detailFont);
        painter.setPen(dim);
        painter.drawText(QRect(kStorageRowTextLeft, line.top() + half + 2, textWidth, half - 2),
                         Qt::AlignLeft | Qt::AlignTop,
                         painter.fontMetrics().elidedText(entry.detail, Qt::ElideRight, textWidth));
        if (row == m_hoveredButton) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTheme::withOpacity(c.onSurface, theme.state.hover));
            painter.drawEllipse(button);
        }
        const qreal inset = (kMenuButtonSize - kStorageRowMenuIcon) / 2.0;
        MaterialIcons::paint(&painter, QRectF(button).adjusted(inset, inset, -inset, -inset), u"more_vert"_s, dim);
    }
}

// Common end of every way to open a menu. Headings and -1 stop here; a film becomes the current
// row first, so the arrow keys go on from the row whose menu was opened.
void CloudStorageList::_requestMenu(int row, bool fromButton, QPoint globalAt)
{
    if (!_isFilm(row)) {
        return;
    }
    m_current = row;
    update();
    emit menuRequested(_videoId(row), globalAt, fromButton);
}

void CloudStorageList::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    // The button is tested before the row, and the menu opens on the press, not on the release.
    // The point passed on is the button's lower left corner.
    if (event->button() == Qt::LeftButton && menuButtonRect(row).contains(at)) {
        _requestMenu(row, true, mapToGlobal(menuButtonRect(row).bottomLeft()));
        return;
    }
    if (event->button() == Qt::LeftButton && _isFilm(row)) {
        m_current = row;
        update();
    }
    QWidget::mousePressEvent(event);
}

void CloudStorageList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int hovered = menuButtonRect(row).contains(at) ? row : -1;
    // Most moves stay on the same button or off all of them, so only a change repaints, and then
    // just the row left and the row entered.
    if (hovered != m_hoveredButton) {
        const int before = m_hoveredButton;
        m_hoveredButton = hovered;
        if (before >= 0) {
            _repaintRows(before, before);
        }
        if (hovered >= 0) {
            _repaintRows(hovered, hovered);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CloudStorageList::leaveEvent(QEvent* event)
{
    if (m_hoveredButton >= 0) {
        const int before = m_hoveredButton;
        m_hoveredButton = -1;
        _repaintRows(before, before);
    }
    QWidget::leaveEvent(event);
}

void CloudStorageList::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click means the line under the pointer; a request from the keyboard means the
    // current row, wherever the pointer is.
    if (event->reason() == QContextMenuEvent::Mouse) {
        _requestMenu(rowAt(event->pos().y()), false, event->globalPos());
    } else if (_isFilm(m_current)) {
        _requestMenu(m_current, true, mapToGlobal(menuButtonRect(m_current).bottomLeft()));
    }
    event->accept();
}

void CloudStorageList::_moveCurrent(int step)
{
    if (!m_model) {
        return;
    }
    int row = m_current < 0 && step < 0 ? m_model->rowCount() : m_current;
    do {
        row += step;
    } while (row >= 0 && row < m_model->rowCount() && !_isFilm(row));
    // Running off either end finds no film, so the current row stays and no signal is sent.
    if (_isFilm(row)) {
        m_current = row;
        update();
        emit currentRowMoved(rowRect(row));
    }
}

void CloudStorageList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        _moveCurrent(1);
        return;
    case Qt::Key_Up:
        _moveCurrent(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu:
        if (_isFilm(m_current)) {
            _requestMenu(m_current, true, mapToGlobal(menuButtonRect(m_current).bottomLeft()));
            return;
        }
        // With no current film the key goes on to QWidget, which ignores it and so lets the parent
        // have it.
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
