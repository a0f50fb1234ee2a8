/*
 * Shows the model's tags as one replaceable row inside a fixed layout. Structural changes of the
 * model and switches of edit mode go through rebuild(), which drops the old row and builds either
 * the filter or the edit row; dataChanged only goes through updateChips(), which alters existing
 * chips. The strip never writes to the model: clicks and drags leave as signals, and their effect
 * returns through the model's own signals.
 */
#include "playbook_tag_strip.h"

#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/widgets/app_button.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/designer/tag_order_row.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/playbook/tag_check_chip.h>

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Opaque ARGB value, fixed in place of a theme colour, so it stays the same in every theme.
constexpr QRgb kDeleteTagsRed = 0xFFFF5252;

} // namespace

PlaybookTagStrip::PlaybookTagStrip(PlaybookTagsModel* model, QAction* deleteCommand, QWidget* parent)
    : QWidget(parent), m_model(model), m_deleteCommand(deleteCommand)
{
    setObjectName(u"tagStrip"_s);
    setFixedHeight(kStripHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 12, 1);
    // These two signals share one signature and fit in one list; rowsMoved has other parameters
    // and is connected by itself.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, [this] { rebuild(); });
    }
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { rebuild(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { rebuild(); });
    // Updating in place keeps the chip widgets, and so the keyboard focus on them, when only a
    // mark changes.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { updateChips(); });
    rebuild();
}

void PlaybookTagStrip::setEditMode(bool editMode)
{
    if (editMode != m_editMode) {
        m_editMode = editMode;
        rebuild();
    }
}

// Also runs for a null model or one without tags: the strip is then hidden and gets an empty
// widget as its row, so m_row is valid after each call.
void PlaybookTagStrip::rebuild()
{
    if (m_row) {
        // Out of the tree at once (a chip of the old row may be running its click), deleted later.
        m_row->hide();
        // Losing its parent also takes the row out of m_layout, so the new row is the layout's
        // only item.
        m_row->setParent(nullptr);
        m_row->deleteLater();
    }
    const bool hasTags = m_model && m_model->rowCount() > 0;
    setVisible(hasTags);
    // The old chips live on until deleteLater() takes effect, so even the QPointer would still
    // point at them. Clearing both leaves at most one set, by the builder called next, and
    // updateChips() relies on that.
    m_filterChips = nullptr;
    m_editChips = nullptr;
    m_row = hasTags ? (m_editMode ? buildEditRow() : buildFilterRow()) : new QWidget(this);
    m_layout->addWidget(m_row);
    m_row->show();
}

// Called by rebuild() only when the model exists and has rows, so m_model is not checked here.
QWidget* PlaybookTagStrip::buildFilterRow()
{
    QList<PlayTag> applied;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isApplied(row)) {
            applied.append(m_model->at(row));
        }
    }
    auto* chips = new TagOrderRow(m_model->items(), applied);
    chips->setChipSpacing(6);
    connect(chips, &TagOrderRow::toggleRequested, this, [this](int index) {
        // The chip reports a position, which is turned into a name only at the click, so the
        // position is checked against the model as it is then.
        if (m_model && index >= 0 && index < m_model->rowCount()) {
            emit toggleRequested(m_model->at(index).name);
        }
    });
    connect(chips, &TagOrderRow::moveRequested, this, &PlaybookTagStrip::moveRequested);
    m_filterChips = chips;
    auto* row = new HorizontalScrollRow(chips, Qt::AlignLeft | Qt::AlignVCenter, this);
    row->setObjectName(u"tagFilterRow"_s);
    return row;
}

QWidget* PlaybookTagStrip::buildEditRow()
{
    auto* content = new QWidget();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    for (int index = 0; index < m_model->rowCount(); ++index) {
        const PlayTag& tag = m_model->at(index);
        auto* chip = new TagCheckChip(tag, m_model->isChecked(index), content);
        // The lambda keeps its own copy of the name: tag refers to the model's data, and an index
        // could mean another tag after a move.
        const QString name = tag.name;
        connect(chip, &TagCheckChip::clicked, this, [this, name] { emit checkRequested(name); });
        layout->addWidget(chip);
    }
    auto* remove = new AppButton(QString(), AppButton::Variant::text, content);
    remove->setObjectName(u"deleteTagsButton"_s);
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, QColor::fromRgba(kDeleteTagsRed));
    remove->setPalette(red);
    bindCommand(remove, m_deleteCommand);
    layout->addWidget(remove);
    m_editChips = content;
    auto* row = new HorizontalScrollRow(content, Qt::AlignLeft | Qt::AlignVCenter, this);
    row->setObjectName(u"tagEditRow"_s);
    return row;
}

void PlaybookTagStrip::updateChips()
{
    if (!m_model) {
        return;
    }
    if (m_filterChips) {
        // Filter chips are matched by position, which holds because inserts, removals and moves
        // rebuild the row. Edit chips below are matched by name, and one whose tag the model no
        // longer has is skipped.
        const QList<TagToggleChip*>& chips = m_filterChips->chips();
        for (int row = 0; row < m_model->rowCount() && row < chips.size(); ++row) {
            chips.at(row)->setApplied(m_model->isApplied(row));
        }
    }
    if (m_editChips != nullptr) {
        for (TagCheckChip* chip : m_editChips->findChildren<TagCheckChip*>()) {
            const int row = m_model->rowOf(chip->tag().name);
            if (row >= 0) {
                chip->setTagChecked(m_model->isChecked(row));
            }
        }
    }
}
