/*
 * Lays out one chip per tag and turns clicks, key presses and drags on the chips into toggle and
 * move requests. The row filters its chips' events: a press is remembered, enough sideways
 * movement makes it a drag, and the release works out where the chip was dropped. Nothing is
 * reordered here; the owner acts on the signals and supplies a new row.
 */
#include "tag_order_row.h"

#include <app/models/save_play_dialog_model.h>
#include <app/widgets/designer/tag_toggle_chip.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

using namespace Qt::StringLiterals;

TagOrderRow::TagOrderRow(const QList<PlayTag>& order, const QList<PlayTag>& applied, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"tagOrderRow"_s);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(8);
    for (qsizetype i = 0; i < order.size(); ++i) {
        auto* chip = new TagToggleChip(order.at(i), SavePlayDialogModel::isApplied(applied, order.at(i).name), this);
        chip->setObjectName(u"tag_"_s + order.at(i).name);
        chip->installEventFilter(this);
        // Stays valid for the row's whole life, since m_chips is not reordered after construction.
        const int index = static_cast<int>(i);
        connect(chip, &QAbstractButton::clicked, this, [this, index] { emit toggleRequested(index); });
        m_layout->addWidget(chip);
        m_chips.append(chip);
    }
}

void TagOrderRow::setChipSpacing(int pixels)
{
    m_layout->setSpacing(pixels);
}

bool TagOrderRow::eventFilter(QObject* watched, QEvent* event)
{
    auto* chip = qobject_cast<TagToggleChip*>(watched);
    const int index = static_cast<int>(m_chips.indexOf(chip));
    if (chip == nullptr || index < 0) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            // Positions count the moved chip as still in place, so index + 1 would leave it where
            // it is. Moving chip 1 right sends 3, which is position 2 once the chip is taken out;
            // moving it left sends 0.
            const int newIndex = key->key() == Qt::Key_Left ? index - 1 : index + 2;
            if (SavePlayDialogModel::movesChip(index, newIndex, static_cast<int>(m_chips.size()))) {
                emit moveRequested(index, newIndex);
            }
            // Also swallowed at either end, where there is no move to ask for.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press goes on to the chip as well, so a press without a drag still ends as a normal
        // click.
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = chip;
            m_pressPosition = mouse->globalPosition().toPoint();
            m_dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed != chip || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        if (!m_dragging && std::abs(global.x() - m_pressPosition.x()) > QApplication::styleHints()->startDragDistance()) {
            m_dragging = true;
            // Recorded before the chip first moves, because the drop position is judged against
            // the undisturbed row.
            m_restingCenters.clear();
            for (const TagToggleChip* each : std::as_const(m_chips)) {
                m_restingCenters.append(each->geometry().center().x());
            }
            m_restingX = chip->x();
            chip->setDown(false);
            chip->raise();
        }
        if (m_dragging) {
            // Uses global positions, as local ones would shift with the chip. A chip resting at x
            // 60, pressed at 300 and dragged to 340, is drawn at 100.
            chip->move(m_restingX + global.x() - m_pressPosition.x(), chip->y());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (m_pressed == chip && m_dragging) {
            const double center = chip->geometry().center().x();
            const int newIndex = SavePlayDialogModel::dropIndex(m_restingCenters, center);
            // The drag state is cleared and the chip put back before the signal, whose receiver
            // may replace this row. Swallowing the release keeps the drag from also counting as a
            // click.
            m_dragging = false;
            m_pressed = nullptr;
            chip->move(m_restingX, chip->y());
            if (SavePlayDialogModel::movesChip(index, newIndex, static_cast<int>(m_chips.size()))) {
                emit moveRequested(index, newIndex);
            }
            return true;
        }
        m_pressed = nullptr;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
