/*
 * Measures, lays out and paints the rows straight from the model's row data. One static function
 * works out where the parts lie, and both painting and tool tips call it with the same rectangle
 * and font, so the areas that react match what is drawn. Row heights are added up from the same
 * font measurements, so the rectangle a view hands back has room for the text column. The const
 * methods fill mutable caches as they go: heights for one font, the height last given for each
 * cut, and pixmaps for one device pixel ratio.
 */
#include "cut_row_delegate.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/film/clip_count_badge.h>
#include <app/widgets/kit_paint.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTitlePixels = 14;
constexpr int kSubtitlePixels = 11;
constexpr int kChipPixels = 10;
constexpr int kViewersPixels = 12;
constexpr int kLineGap = 2;
constexpr int kViewersGap = 3;

QFont sized(const QFont& base, int pixels, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Null for an index of another kind of model or with a row out of range, and for an invalid index,
// whose model is null; callers test for it first. The pointer leads to what the model's at()
// refers to, so use it at once and do not keep it across a model change.
const GameCutRow* rowOf(const QModelIndex& index)
{
    const auto* model = dynamic_cast<const GameCutsModel*>(index.model());
    if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) {
        return nullptr;
    }
    return &model->at(index.row());
}

// The 2 extra pixels leave one above and one below the text, which is drawn centred in the chip.
int chipHeight(const QFont& base)
{
    return QFontMetrics(sized(base, kChipPixels, true)).height() + 2;
}

// Has to add up the same pieces that layout() stacks, or the column would sit off centre or run
// out of its row. With a title 17 high, a subtitle 13 and a chip 14, it gives 17 + 2 + 13 = 32,
// and 32 + 4 + 14 = 50 with chips.
int columnHeight(bool chips, const QFont& base)
{
    const int text = QFontMetrics(sized(base, kTitlePixels, true)).height() + kLineGap
        + QFontMetrics(sized(base, kSubtitlePixels, false)).height();
    return chips ? text + 2 * kLineGap + chipHeight(base) : text;
}

QColor onSurface(qreal opacity)
{
    return AppTheme::withOpacity(AppTheme::dark().colors.onSurface, opacity);
}

} // namespace

CutRowDelegate::CutRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// layout() measures this string and stores it with the chip, so the pin's width is part of the
// chip's rectangle.
QString CutRowDelegate::chipText(const CutRowChip& chip)
{
    return chip.pinned ? u"📌 "_s + chip.text : chip.text;
}

// The tallest part decides. A 32-pixel column gives 32 + 16 = 48 for a member who does not edit
// and 40 + 16 = 56 for an editor; a 50-pixel column gives 66 for both.
int CutRowDelegate::rowHeight(const GameCutRow& row, const QFont& base)
{
    int content = std::max(kIconSize, columnHeight(!row.chips.isEmpty(), base));
    if (row.editor) {
        content = std::max(content, kMenuButtonSize);
    }
    return content + 2 * kVerticalMargin;
}

// Places the trailing parts from the right edge inwards and leaves the rest to the text. In an
// editor's row 300 wide at x 0 without viewers, right starts at 288, the menu begins at 248, and
// the text runs from 48 to 236, so it is 188 wide.
CutRowLayout CutRowDelegate::layout(const GameCutRow& row, const QRect& rect, const QFont& base)
{
    CutRowLayout parts;
    const int top = rect.top() + kVerticalMargin;
    const int contentHeight = rect.height() - 2 * kVerticalMargin;
    const auto centred = [&](int height) { return top + (contentHeight - height) / 2; };
    parts.icon = QRect(rect.left() + kSideMargin, top, kIconSize, kIconSize);

    // QRect::right() is the last pixel inside, so 1 is added to get the edge just past it; right()
    // and bottom() are corrected the same way below.
    int right = rect.right() + 1 - kSideMargin;
    if (row.editor) {
        parts.menu = QRect(right - kMenuButtonSize, centred(kMenuButtonSize), kMenuButtonSize, kMenuButtonSize);
        right = parts.menu.left() - kGap;
    }
    // The width follows the digits, so going from 9 to 10 viewers moves the eye and the end of the
    // text to the left.
    if (row.viewerCount > 0) {
        const QFontMetrics metrics(sized(base, kViewersPixels, false));
        const int width = metrics.horizontalAdvance(QString::number(row.viewerCount));
        parts.viewers = QRect(right - width, centred(metrics.height()), width, metrics.height());
        parts.eye = QRect(parts.viewers.left() - kViewersGap - kEyeSize, centred(kEyeSize), kEyeSize, kEyeSize);
        right = parts.eye.left() - kGap;
    }
    const int left = parts.icon.right() + 1 + kGap;
    // Keeps the width from going negative in a very narrow row: with left at 48 and right at 30,
    // textRight becomes 48, the width 0, and no chip is placed.
    parts.textRight = std::max(left, right);
    const int width = parts.textRight - left;

    const int titleHeight = QFontMetrics(sized(base, kTitlePixels, true)).height();
    const int subtitleHeight = QFontMetrics(sized(base, kSubtitlePixels, false)).height();
    const int columnTop = centred(columnHeight(!row.chips.isEmpty(), base));
    parts.title = QRect(left, columnTop, width, titleHeight);
    parts.subtitle = QRect(left, parts.title.bottom() + 1 + kLineGap, width, subtitleHeight);
    if (!row.chips.isEmpty()) {
        const QFontMetrics chipMetrics(sized(base, kChipPixels, true));
        const int chipTop = parts.subtitle.bottom() + 1 + 2 * kLineGap;
        const int height = chipHeight(base);
        int x = left;
        for (const CutRowChip& chip : row.chips) {
            // Only chips that start at or past the edge are left out. One that starts before it
            // keeps its full width, so whoever uses its rectangle must cut it at textRight.
            if (x >= parts.textRight) {
                break;
            }
            const QString text = chipText(chip);
            const int chipWidth = chipMetrics.horizontalAdvance(text) + 2 * kChipPadding;
            parts.chips.append({QRect(x, chipTop, chipWidth, height), text, chip.kind, chip.pinned});
            x += chipWidth + kChipGap;
        }
    }
    return parts;
}

QSize CutRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GameCutRow* row = rowOf(index);
    if (row == nullptr) {
        return {option.rect.width(), 0};
    }
    // A row's height depends only on the font, whether it has chips and whether it has the menu:
    // measured once per font, since a view asks for every row of a season when it lays them out.
    if (m_heightsFont != option.font || m_heights[0][0] == 0) {
        // A measured height is at least 24 + 16 = 40, so a 0 in the table can only mean that
        // nothing was measured yet; that makes the first call measure even when the view's font
        // equals a default QFont.
        m_heightsFont = option.font;
        for (int chips = 0; chips < 2; ++chips) {
            for (int editor = 0; editor < 2; ++editor) {
                GameCutRow sample;
                sample.editor = editor == 1;
                // One blank chip will do, since neither the text nor the number of chips affects
                // the height.
                if (chips == 1) {
                    sample.chips.append(CutRowChip{});
                }
                m_heights[chips][editor] = rowHeight(sample, option.font);
            }
        }
    }
    const int height = m_heights[row->chips.isEmpty() ? 0 : 1][row->editor ? 1 : 0];
    // Kept by cut id and not by row number, so the entry stays with the cut when its row moves.
    m_given.insert(row->cut.id, height);
    return {option.rect.width(), height};
}

bool CutRowDelegate::heightChanged(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GameCutRow* row = rowOf(index);
    if (row == nullptr) {
        return false;
    }
    const auto given = m_given.constFind(row->cut.id);
    if (given == m_given.cend()) {
        return false;
    }
    return sizeHint(option, index).height() != given.value();
}

// The colours are fixed, so the ratio alone decides when to make the icons again. m_pixmapRatio
// starts at 0, which qFuzzyCompare does not take as equal to a real ratio, so the first paint
// makes them.
void CutRowDelegate::preparePixmaps(qreal ratio) const
{
    if (qFuzzyCompare(m_pixmapRatio, ratio)) {
        return;
    }
    m_pixmapRatio = ratio;
    m_selectedIcon = MaterialIcons::pixmap(u"play_circle"_s, QColor::fromRgb(kSelectedBlue), kIconSize, ratio);
    m_icon = MaterialIcons::pixmap(u"play_circle_outline"_s, onSurface(0.54), kIconSize, ratio);
    m_eye = MaterialIcons::pixmap(u"visibility"_s, onSurface(0.7), kEyeSize, ratio);
}

void CutRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GameCutRow* row = rowOf(index);
    if (row == nullptr) {
        return;
    }
    const QRect rect = option.rect;
    const CutRowLayout parts = layout(*row, rect, option.font);
    const bool hovered = m_hoverRow.isValid() && index == m_hoverRow;
    // A view paints its rows with one painter, so the fonts, pens and hints set below must not
    // leak into the next row.
    painter->save();
    // Selection wins over hover: a selected row under the pointer stays blue, but its menu button
    // still gets the hover circle, which tests hovered by itself.
    if (row->selected) {
        painter->fillRect(rect, AppTheme::withOpacity(QColor::fromRgb(kSelectedBlue), 0.18));
    } else if (hovered) {
        painter->fillRect(rect, onSurface(0.06));
    }
    preparePixmaps(painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(parts.icon.topLeft(), row->selected ? m_selectedIcon : m_icon);

    // The font must be set before the text is elided, since painter->fontMetrics() measures with
    // the painter's current font.
    painter->setFont(sized(option.font, kTitlePixels, true));
    painter->setPen(onSurface(0.95));
    painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(row->title(), Qt::ElideRight, parts.title.width()));
    painter->setFont(sized(option.font, kSubtitlePixels, false));
    painter->setPen(onSurface(0.6));
    painter->drawText(parts.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(row->subtitle, Qt::ElideRight, parts.subtitle.width()));

    if (!parts.chips.isEmpty()) {
        // Limits the clip to the chips: the eye, the count and the menu lie to the right of
        // textRight and would vanish if it stayed on.
        painter->save();
        painter->setClipRect(QRect(QPoint(parts.title.left(), rect.top()), QPoint(parts.textRight - 1, rect.bottom())));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(sized(option.font, kChipPixels, true));
        for (const CutRowLayout::Chip& chip : parts.chips) {
            QColor background = onSurface(0.12);
            QColor ink = Qt::white;
            switch (chip.kind) {
            case CutRowChip::Kind::side:
                background = AppTheme::withOpacity(QColor::fromRgb(kSelectedBlue), 0.25);
                break;
            case CutRowChip::Kind::down:
                if (chip.pinned) {
                    background = AppTheme::withOpacity(QColor::fromRgb(kSelectedBlue), 0.35);
                }
                break;
            case CutRowChip::Kind::gained:
                background = QColor::fromRgba(kGainedGreen);
                break;
            case CutRowChip::Kind::play:
                // The playbook play the cut shows, in the colours of the playbook's clip badges.
                background = QColor::fromRgba(ClipCountBadge::kFill);
                ink = QColor::fromRgb(ClipCountBadge::kInk);
                break;
            case CutRowChip::Kind::tag:
                break;
            }
            // Without a pen the chip gets no outline; the text needs one, so the ink is set right
            // after.
            painter->setPen(Qt::NoPen);
            painter->setBrush(background);
            painter->drawRoundedRect(QRectF(chip.rect), kChipRadius, kChipRadius);
            painter->setPen(ink);
            painter->drawText(chip.rect, Qt::AlignCenter, chip.text);
        }
        painter->restore();
    }

    // layout() sets the eye and the count together, so one test covers both.
    if (!parts.eye.isEmpty()) {
        painter->drawPixmap(parts.eye.topLeft(), m_eye);
        painter->setFont(sized(option.font, kViewersPixels, false));
        painter->setPen(onSurface(0.7));
        painter->drawText(parts.viewers, Qt::AlignCenter, QString::number(row->viewerCount));
    }
    if (!parts.menu.isEmpty()) {
        const ColorScheme& colors = AppTheme::dark().colors;
        if (hovered && m_hoverOnMenu) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppTheme::withOpacity(colors.onSurfaceVariant, kit_paint::stateLayerOpacity(true, false, false)));
            painter->drawEllipse(QRectF(parts.menu));
        }
        const QRectF icon(parts.menu.center().x() + 0.5 - kIconSize / 2.0, parts.menu.center().y() + 0.5 - kIconSize / 2.0,
                          kIconSize, kIconSize);
        MaterialIcons::paint(painter, icon, u"more_vert"_s, colors.onSurfaceVariant);
    }
    painter->restore();
}

bool CutRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const GameCutRow* row = rowOf(index);
    if (event == nullptr || view == nullptr || row == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const CutRowLayout parts = layout(*row, option.rect, option.font);
    QString tip;
    if (parts.menu.contains(event->pos())) {
        tip = u"Play menu"_s;
    }
    for (const CutRowLayout::Chip& chip : parts.chips) {
        // A chip's rectangle can reach under the trailing parts, where it is not painted. With
        // textRight at 236 and the menu from 248, a chip spanning 200 to 260 does not take the tip
        // at x 250, which stays "Play menu".
        if (chip.kind == CutRowChip::Kind::play && chip.rect.contains(event->pos()) && event->pos().x() < parts.textRight) {
            tip = u"Linked to this playbook play"_s;
        }
    }
    // Takes away a tip left from a part the pointer has moved off, and returns true so that the
    // event counts as handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}
