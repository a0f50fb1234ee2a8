/*
 * Shows one column of a call sheet as a card: a clickable header, then groups of play chips. The
 * constructor builds the fixed frame from the template; setSheet() must follow to fill in the
 * title, group labels and slot rows, and later calls bring the same widgets up to date. Taps,
 * drags, renames and the slot buttons do not alter the sheet here: they are passed to the
 * callbacks with the column, group or slot key. m_groups runs parallel to the template's groups,
 * so one index serves both, and the column type decides which controls and connections a group
 * gets.
 */
#include "call_sheet_column_widget.h"

#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/slot_count.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/call_sheet/play_chip.h>
#include <app/widgets/wrapping_label.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnPadding = 10;
constexpr int kColumnRowGap = 6;
constexpr int kColumnNumberWidth = 20;
constexpr qreal kColumnCornerRadius = 12;

// A column shows some fifty labels at once: they are laid out the light way.
QLabel* columnLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new WrappingLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

QLabel* numberLabel(int number, QWidget* parent)
{
    auto* label = new QLabel(QString::number(number) + u"."_s, parent);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

AppIconButton* groupButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new AppIconButton(icon, tooltip, parent);
    button->setButtonSize(28);
    button->setIconSize(20);
    return button;
}

// The widget that stands for the chip's row in the column: the chip, or the numbered row that
// holds it.
const QWidget* columnRowOf(PlayChip* chip, const QWidget* column)
{
    // Either way the result is a direct child of the column, so its geometry is in the column's
    // coordinates.
    return chip->parentWidget() == column ? static_cast<const QWidget*>(chip) : chip->parentWidget();
}

std::optional<SlotEntry> columnEntryAt(const CallSheet& sheet, const QString& key)
{
    const auto it = sheet.slotEntries.constFind(key);
    return it != sheet.slotEntries.cend() ? std::optional<SlotEntry>(*it) : std::nullopt;
}

} // namespace

CallSheetColumnWidget::CallSheetColumnWidget(int column, TemplateColumn templateColumn,
                                             CallSheetColumnCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_column(column), m_template(std::move(templateColumn)), m_callbacks(std::move(callbacks))
{
    setObjectName(u"callSheetColumn"_s + QString::number(column));
    setFixedWidth(kColumnWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kColumnPadding);
    layout->setSpacing(kColumnRowGap);

    m_header = new QWidget(this);
    m_header->setObjectName(u"columnHeader"_s);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(kColumnPadding + 2, 10, kColumnPadding, 10);
    m_title = columnLabel(QString(), 15, QFont::Bold, m_header);
    m_title->setObjectName(u"columnTitle"_s);
    headerRow->addWidget(m_title, 1);
    auto* editIcon = new QLabel(m_header);
    editIcon->setPixmap(MaterialIcons::pixmap(u"edit"_s, AppTheme::of(this).colors.onSurfaceVariant, 16));
    headerRow->addWidget(editIcon);
    layout->addWidget(m_header);

    // The parameter has been moved from, so m_template is read here. Groups are built in ascending
    // order because buildGroup() appends each view to m_groups.
    for (int g = 0; g < m_template.groups.size(); ++g) {
        buildGroup(g, layout);
    }
    layout->addStretch(1);

    // The line is kept out of the layout so that it can lie in the gaps between rows without
    // shifting them.
    m_dropLine = new QWidget(this);
    m_dropLine->setObjectName(u"dropLine"_s);
    m_dropLine->setAutoFillBackground(true);
    QPalette palette = m_dropLine->palette();
    palette.setColor(QPalette::Window, AppTheme::of(this).colors.primary);
    m_dropLine->setPalette(palette);
    m_dropLine->hide();
}

void CallSheetColumnWidget::buildGroup(int group, QVBoxLayout* layout)
{
    const TemplateGroup& source = m_template.groups.at(group);
    GroupView view;
    // A group is a nest of layouts, not of widgets: a column holds some two hundred widgets
    // already, and every one more costs its share of showing, laying out and painting.
    auto* column = new QVBoxLayout();
    column->setContentsMargins(kColumnPadding, 2, kColumnPadding, 2);
    column->setSpacing(4);
    // A situations group has a fixed label and one slot, so it gets no slot buttons and
    // updateGroup() leaves its label alone.
    if (m_template.type == CallSheetColumnType::situations) {
        view.label = columnLabel(source.label, 12, QFont::DemiBold, this);
        column->addWidget(view.label);
    } else {
        auto* row = new QHBoxLayout();
        row->setSpacing(2);
        view.label = columnLabel(QString(), 13, QFont::DemiBold, this);
        row->addWidget(view.label, 1);
        view.remove = groupButton(u"remove_circle_outline"_s, u"Remove slot"_s, this);
        view.add = groupButton(u"add_circle_outline"_s, u"Add slot"_s, this);
        row->addWidget(view.remove);
        row->addWidget(view.add);
        column->addLayout(row);
        // The lambdas hold the group's index rather than the view, which is a local that is copied
        // into m_groups at the end.
        connect(view.remove, &QAbstractButton::clicked, this, [this, group] {
            if (m_callbacks.onRemoveSlot) {
                m_callbacks.onRemoveSlot(m_column, group);
            }
        });
        connect(view.add, &QAbstractButton::clicked, this, [this, group] {
            if (m_callbacks.onAddSlot) {
                m_callbacks.onAddSlot(m_column, group);
            }
        });
        if (m_template.type == CallSheetColumnType::buckets) {
            view.label->setCursor(Qt::PointingHandCursor);
            view.label->installEventFilter(this);
        }
    }
    view.label->setObjectName(u"groupLabel"_s);
    view.rowsLayout = new QVBoxLayout();
    view.rowsLayout->setContentsMargins(0, 0, 0, 0);
    view.rowsLayout->setSpacing(4);
    column->addLayout(view.rowsLayout);
    layout->addLayout(column);
    m_groups.append(view);
}

QLabel* CallSheetColumnWidget::groupLabel(int group) const
{
    // An index out of range gives null, and an empty list in the chip and number getters below.
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).label : nullptr;
}

AppIconButton* CallSheetColumnWidget::addButton(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).add : nullptr;
}

AppIconButton* CallSheetColumnWidget::removeButton(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).remove : nullptr;
}

QList<PlayChip*> CallSheetColumnWidget::chips(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).chips : QList<PlayChip*>();
}

QList<QLabel*> CallSheetColumnWidget::numberLabels(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).numbers : QList<QLabel*>();
}

void CallSheetColumnWidget::setSheet(const CallSheet& sheet)
{
    // The sheet is stored first, since updateGroup() takes counts, labels and entries from
    // m_sheet.
    m_sheet = sheet;
    m_title->setText(sheet.columnTitle(m_column, m_template));
    for (int g = 0; g < m_groups.size(); ++g) {
        updateGroup(g);
    }
}

void CallSheetColumnWidget::updateGroup(int group)
{
    GroupView& view = m_groups[group];
    const TemplateGroup& source = m_template.groups.at(group);
    const bool situation = m_template.type == CallSheetColumnType::situations;
    const int count = situation ? 1 : m_sheet.groupSlotCount(m_column, group, source);
    if (!situation) {
        view.label->setText(m_sheet.groupLabel(m_column, group, source));
        // Remove stops at one slot, so a group is not emptied through its button; add stops at
        // kMaxSlotsPerGroup.
        view.remove->setEnabled(count >= 2);
        view.add->setEnabled(count < kMaxSlotsPerGroup);
    }
    // With an unchanged count the chips and their connections stay, and only their content is set
    // anew below.
    if (view.count != count) {
        rebuildRows(group, count);
    }
    for (int i = 0; i < view.chips.size(); ++i) {
        const std::optional<SlotEntry> entry = columnEntryAt(m_sheet, CallSheetKeys::slot(m_column, group, i));
        // An empty slot passes neither entry nor concept; the concept is looked up only when there
        // is an entry.
        view.chips.at(i)->setContent(entry, entry ? m_sheet.conceptById(entry->conceptId) : std::nullopt,
                                     m_template.hasCalledColumn);
    }
}

void CallSheetColumnWidget::rebuildRows(int group, int count)
{
    GroupView& view = m_groups[group];
    const bool numbered = m_template.type == CallSheetColumnType::script;
    // Rows past the new count go; missing rows are added: a count changed by one keeps the others.
    while (view.chips.size() > count) {
        // Rows go from the end: from 5 to 3, the rows at index 4 and then 3 are removed. takeAt()
        // hands over the item, so both it and its widget must be deleted. Deleting a numbered row
        // also destroys the number and chip inside it, which is why both lists are shortened.
        QLayoutItem* item = view.rowsLayout->takeAt(view.rowsLayout->count() - 1);
        delete item->widget();
        delete item;
        view.chips.removeLast();
        if (!view.numbers.isEmpty() && view.numbers.size() > count) {
            view.numbers.removeLast();
        }
    }
    for (int i = int(view.chips.size()); i < count; ++i) {
        PlayChip* chip = nullptr;
        if (numbered) {
            // A numbered slot is a row of its number and its chip.
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            QLabel* number = numberLabel(i + 1, row);
            number->setFixedWidth(kColumnNumberWidth);
            line->addWidget(number);
            view.numbers.append(number);
            chip = new PlayChip(row);
            line->addWidget(chip, 1);
            view.rowsLayout->addWidget(row);
        } else {
            chip = new PlayChip(this);
            view.rowsLayout->addWidget(chip);
        }
        chip->setObjectName(u"playChip"_s);
        chip->setProperty("slotKey", CallSheetKeys::slot(m_column, group, i));
        view.chips.append(chip);
        connectChip(chip, group, i);
    }
    view.count = count;
}

// The key and index are fixed for the chip's lifetime. This holds because rows are added and
// removed only at the end; a reorder has to change the sheet's data and arrive through setSheet(),
// not move chips in the layout.
void CallSheetColumnWidget::connectChip(PlayChip* chip, int group, int index)
{
    const QString key = CallSheetKeys::slot(m_column, group, index);
    connect(chip, &PlayChip::tapped, this, [this, chip, key] {
        if (m_callbacks.onEditSlot) {
            // The entry is read at the time of the tap, as setSheet() may have replaced it since
            // the connection was made.
            m_callbacks.onEditSlot(key, chip->entry(), m_template.hasCalledColumn);
        }
    });
    connect(chip, &PlayChip::calledToggled, this, [this, key] {
        if (m_callbacks.onToggleCalled) {
            m_callbacks.onToggleCalled(key);
        }
    });
    // A situations group has a single slot, so there is nothing to reorder.
    if (m_template.type == CallSheetColumnType::situations) {
        return;
    }
    connect(chip, &PlayChip::dragMoved, this,
            [this, group](const QPoint& globalPos) { showDropLine(group, dropIndexAt(group, globalPos)); });
    connect(chip, &PlayChip::dragFinished, this, [this, group, index](const QPoint& globalPos) {
        m_dropLine->hide();
        const int target = dropIndexAt(group, globalPos);
        if (target >= 0 && m_callbacks.onReorderSlot) {
            // The target counts the dragged slot too: for slot 0 of three, dropping just below the
            // middle of slot 1 gives 2, while 0 and 1 both mean it stays where it is. Those are
            // reported as well.
            m_callbacks.onReorderSlot(m_column, group, index, target);
        }
    });
}

// Counts the rows whose centre lies above the pointer. With centres at 20, 50 and 80, a y of 60
// gives 2, and 90 gives 3, which means after the last row. Only the height matters, so a pointer
// above or below the group gives 0 or the number of rows. -1 stands for a group without rows.
int CallSheetColumnWidget::dropIndexAt(int group, const QPoint& globalPos) const
{
    const GroupView& view = m_groups.at(group);
    if (view.chips.isEmpty()) {
        return -1;
    }
    const QPoint local = mapFromGlobal(globalPos);
    int index = 0;
    for (PlayChip* chip : view.chips) {
        const QWidget* row = columnRowOf(chip, this);
        if (local.y() > row->geometry().center().y()) {
            ++index;
        }
    }
    return index;
}

void CallSheetColumnWidget::showDropLine(int group, int index)
{
    const GroupView& view = m_groups.at(group);
    if (index < 0 || view.chips.isEmpty()) {
        m_dropLine->hide();
        return;
    }
    const QWidget* anchorRow = columnRowOf(index < view.chips.size() ? view.chips.at(index) : view.chips.last(), this);
    // Rows are 4 pixels apart and the line is 2 high: before a row with its top at 100 it covers
    // 98 and 99, the lower half of the gap. Past the last row it starts on the first pixel below.
    const int y = index < view.chips.size() ? anchorRow->geometry().top() - 2 : anchorRow->geometry().bottom() + 1;
    const QRect rows = view.rowsLayout->geometry();
    m_dropLine->setGeometry(rows.left(), y, rows.width(), 2);
    m_dropLine->show();
    // Rows created after the constructor would otherwise lie above the line.
    m_dropLine->raise();
}

// A left release on the header or a bucket label asks for a rename with the text shown now, and is
// consumed. Without a rename callback the event takes its normal way.
bool CallSheetColumnWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_callbacks.onRenameLabel) {
        if (watched == m_header) {
            m_callbacks.onRenameLabel(CallSheetKeys::columnTitle(m_column), m_title->text());
            return true;
        }
        for (int g = 0; g < m_groups.size(); ++g) {
            if (watched == m_groups.at(g).label && m_template.type == CallSheetColumnType::buckets) {
                m_callbacks.onRenameLabel(CallSheetKeys::group(m_column, g), m_groups.at(g).label->text());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CallSheetColumnWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colors = AppTheme::of(this).colors;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so that its straight edges
    // are sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A column is often much taller than the view: the card is drawn as if it ended just beyond
    // the rows being painted (those ends are out of sight), so that drawing it costs what is shown.
    const qreal endHeight = 2 * kColumnCornerRadius + 1;
    const QRectF exposed = event->rect();
    // endHeight is 25. When y 1000 to 1400 of a tall column is painted, the card runs from 975 to
    // 1425 and its curves fall outside; near the real top or bottom the frame's own edge is used.
    const qreal top = std::max(frame.top(), exposed.top() - endHeight);
    const qreal bottom = std::min(frame.bottom(), exposed.bottom() + endHeight);
    const QRectF card(frame.left(), top, frame.width(), bottom - top);
    // The card: its rounded ends filled smoothly, the straight middle as a plain rectangle (the
    // outline, drawn last, covers its edges).
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceContainerLow);
    if (card.height() > 2 * endHeight) {
        // Each end piece is rounded at all four corners. The middle rectangle starts 12 pixels in,
        // where the outer curve stops, and so covers the piece's inner corners, which begin at 13.
        painter.drawRoundedRect(QRectF(card.left(), card.top(), card.width(), endHeight), kColumnCornerRadius,
                                kColumnCornerRadius);
        painter.drawRoundedRect(QRectF(card.left(), card.bottom() - endHeight, card.width(), endHeight),
                                kColumnCornerRadius, kColumnCornerRadius);
        // Whole pixels, so that the fill is a plain one; the outline covers the edge pixels.
        painter.fillRect(card.adjusted(0, kColumnCornerRadius, 0, -kColumnCornerRadius).toAlignedRect(),
                         colors.surfaceContainerLow);
    } else {
        painter.drawRoundedRect(card, kColumnCornerRadius, kColumnCornerRadius);
    }
    // The header band: the card's top with its rounded corners, square below them.
    const qreal bandHeight = m_header->geometry().bottom() + 1;
    // The band is placed by the frame, not the shortened card, as it belongs to the column's true
    // top; when that is scrolled away, it is skipped.
    const QRectF band(frame.left(), frame.top(), frame.width(), bandHeight);
    if (band.intersects(exposed)) {
        painter.setBrush(colors.secondaryContainer);
        if (bandHeight > endHeight) {
            painter.drawRoundedRect(QRectF(band.left(), band.top(), band.width(), endHeight), kColumnCornerRadius,
                                    kColumnCornerRadius);
            // Fills from 12 pixels down, over the lower rounded corners of the piece above, which
            // leaves the band square at its bottom.
            painter.fillRect(band.adjusted(0, kColumnCornerRadius, 0, 0).toAlignedRect(), colors.secondaryContainer);
        } else {
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(frame, kColumnCornerRadius, kColumnCornerRadius);
            // A band of 25 or less is too short for a rounded end piece, so the column's rounded
            // shape clips a plain rectangle instead.
            painter.setClipPath(clip);
            painter.fillRect(band, colors.secondaryContainer);
            painter.restore();
        }
    }
    // The outline comes last because the fills and the band reach the same edge pixels and would
    // hide it.
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, kColumnCornerRadius, kColumnCornerRadius);
}
