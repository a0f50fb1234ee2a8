/*
 * Edits a working copy of a colour key on a page of its own. show() pushes the page and waits; the
 * handler of doneRequested() stores the list before it pops the page with true, and another result
 * yields nullopt. The row controls hold a concept's id and look up its index when used, then call
 * the same public methods a caller can use. Changes go into m_concepts first, and refreshRows()
 * then brings the row widgets, kept by id in m_rows, into line with it.
 */
#include "color_key_editor.h"

#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/flow_layout.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSwatchButtonSize = 32;
constexpr int kPaletteCircle = 40;

// A square or a circle of one colour that can be clicked; a selected circle has a 3-pixel
// near-black ring.
class ColorSwatchButton : public QAbstractButton {
public:
    // colorValue is read as 0xAARRGGBB with its alpha, so a value whose top byte is zero paints
    // nothing visible.
    ColorSwatchButton(quint32 colorValue, int size, bool circle, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_color(QColor::fromRgba(colorValue)), m_circle(circle), m_selected(selected)
    {
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(quint32 colorValue)
    {
        m_color = QColor::fromRgba(colorValue);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // The inset is half of the 3-pixel ring, which is drawn centred on the edge. In a 40-pixel
        // button the circle spans 1.5 to 38.5 and the ring reaches exactly 0 and 40, so nothing is
        // clipped.
        const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (m_circle) {
            painter.drawEllipse(area);
            if (m_selected) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(QColor(0x21, 0x21, 0x21), 3));
                painter.drawEllipse(area);
            }
        } else {
            painter.drawRoundedRect(area, 6, 6);
        }
    }

private:
    QColor m_color;
    bool m_circle;
    bool m_selected;
};

} // namespace

ColorKeyEditor::ColorKeyEditor(QList<ColorConcept> colorKey, NowMs nowMs, QWidget* parent)
    : QWidget(parent), m_concepts(std::move(colorKey)), m_nowMs(std::move(nowMs))
{
    setObjectName(u"ColorKeyEditor"_s);
    // Calling an empty std::function throws, so a missing clock is replaced here, before add() can
    // use it.
    if (!m_nowMs) {
        m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new AppTopBar(u"Color key"_s, this);
    m_topBar->setBackVisible(true);
    m_done = new AppButton(u"Done"_s, AppButton::Variant::text, m_topBar);
    m_done->setObjectName(u"colorKeyDone"_s);
    m_topBar->addAction(m_done);
    layout->addWidget(m_topBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent, because setWidget() below makes the scroll area its owner once the
    // layout is in place.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    m_rowsBox = new QWidget(body);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    column->addWidget(m_rowsBox);
    m_add = new AppButton(u"Add concept"_s, AppButton::Variant::outlined, body);
    m_add->setObjectName(u"addConcept"_s);
    m_add->setIconName(u"add"_s);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(m_add, &QAbstractButton::clicked, this, &ColorKeyEditor::add);
    connect(m_done, &QAbstractButton::clicked, this, &ColorKeyEditor::doneRequested);
    // Runs last, since it needs m_rowsBox and m_rowsLayout to exist.
    refreshRows();
}

QCoro::Task<std::optional<QList<ColorConcept>>> ColorKeyEditor::show(QWidget* context, QList<ColorConcept> colorKey,
                                                                     NowMs nowMs)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator) {
        co_return std::nullopt;
    }
    auto* page = new ColorKeyEditor(std::move(colorKey), std::move(nowMs));
    // Shared by this coroutine and the handler, so the list can be read after the wait without
    // touching the page, which may no longer exist then.
    auto answer = std::make_shared<std::optional<QList<ColorConcept>>>();
    QPointer<ColorKeyEditor> guard(page);
    connect(page, &ColorKeyEditor::doneRequested, page, [guard, navigator, answer] {
        if (guard && navigator) {
            *answer = guard->concepts();
            navigator->pop(true);
        }
    });
    const QVariant result = co_await navigator->push(page);
    if (!result.isValid() || !result.toBool()) {
        co_return std::nullopt;
    }
    co_return *answer;
}

int ColorKeyEditor::indexOf(const QString& conceptId) const
{
    for (int i = 0; i < m_concepts.size(); ++i) {
        if (m_concepts.at(i).id == conceptId) {
            return i;
        }
    }
    return -1;
}

// Gives null for an index out of range. The order comes from m_concepts, because the hash has
// none.
QWidget* ColorKeyEditor::row(int index) const
{
    return index >= 0 && index < m_concepts.size() ? m_rows.value(m_concepts.at(index).id) : nullptr;
}

QWidget* ColorKeyEditor::makeRow(const ColorConcept& concept_)
{
    auto* rowWidget = new QWidget(m_rowsBox);
    rowWidget->setObjectName(u"conceptRow"_s);
    auto* line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* swatch = new ColorSwatchButton(concept_.colorValue, kSwatchButtonSize, false, false, rowWidget);
    swatch->setObjectName(u"conceptColor"_s);
    line->addWidget(swatch);
    auto* field = new AppTextField(QString(), rowWidget);
    field->setObjectName(u"conceptLabel"_s);
    field->setText(concept_.label);
    line->addWidget(field, 1);
    auto* remove = new AppIconButton(u"delete_outline"_s, u"Remove"_s, rowWidget);
    remove->setObjectName(u"conceptRemove"_s);
    line->addWidget(remove);
    // The handlers capture the id, since an index would go stale: after the row at 0 is removed,
    // the concept that was at 2 sits at 1. If the id is gone, indexOf() gives -1, which the called
    // methods ignore.
    const QString id = concept_.id;
    connect(swatch, &QAbstractButton::clicked, this, [this, id] {
        // Dropping the task does not cancel the coroutine; it carries on when the dialog is
        // answered.
        QCoro::Task<void> picking = pickColor(indexOf(id));
        Q_UNUSED(picking)
    });
    connect(field, &AppTextField::textEdited, this, [this, id](const QString& text) { rename(indexOf(id), text); });
    connect(remove, &QAbstractButton::clicked, this, [this, id] { this->remove(indexOf(id)); });
    return rowWidget;
}

// Deletes the rows of concepts that are gone, builds the missing ones and puts them all in list
// order. Existing rows are reused, so a field keeps its text and cursor while other concepts
// change. With a, b, c and b removed, b's row is deleted, a goes to 0 and c to 1. Ids must be
// unique, as two concepts with one id would share a row.
void ColorKeyEditor::refreshRows()
{
    QSet<QString> kept;
    for (const ColorConcept& concept_ : m_concepts) {
        kept.insert(concept_.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key())) {
            delete it.value();
            // erase() returns the next entry; the old iterator must not be advanced after it.
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < m_concepts.size(); ++i) {
        const ColorConcept& concept_ = m_concepts.at(i);
        QWidget* rowWidget = m_rows.value(concept_.id);
        if (rowWidget == nullptr) {
            rowWidget = makeRow(concept_);
            m_rows.insert(concept_.id, rowWidget);
        }
        // Taken out before it is put back, so that the layout holds the row once. As the rows are
        // placed from 0 upwards, position i is always the concept's index.
        m_rowsLayout->removeWidget(rowWidget);
        m_rowsLayout->insertWidget(i, rowWidget);
        if (auto* swatch = rowWidget->findChild<ColorSwatchButton*>()) {
            swatch->setColor(concept_.colorValue);
        }
    }
}

void ColorKeyEditor::add()
{
    m_concepts.append(call_sheet_edits::newConcept(m_nowMs(), m_concepts));
    refreshRows();
}

void ColorKeyEditor::remove(int index)
{
    if (index < 0 || index >= m_concepts.size()) {
        return;
    }
    m_concepts.removeAt(index);
    refreshRows();
}

// Does not refresh the rows: the text comes from the row's own field, which already shows it.
// Called from elsewhere, it changes the list but not the field.
void ColorKeyEditor::rename(int index, const QString& text)
{
    if (index < 0 || index >= m_concepts.size()) {
        return;
    }
    m_concepts[index] = m_concepts.at(index).copyWith(text);
}

void ColorKeyEditor::recolor(int index, quint32 colorValue)
{
    if (index < 0 || index >= m_concepts.size()) {
        return;
    }
    m_concepts[index] = m_concepts.at(index).copyWith(std::nullopt, colorValue);
    refreshRows();
}

// Asks for a palette colour and applies it once the dialog is answered. The list can change during
// the wait, so the id is kept and its index is looked up again: a concept picked at 2 is
// recoloured at 1 if an earlier one has been removed.
QCoro::Task<void> ColorKeyEditor::pickColor(int index)
{
    if (index < 0 || index >= m_concepts.size()) {
        co_return;
    }
    QPointer<ColorKeyEditor> self(this);
    const QString id = m_concepts.at(index).id;
    const quint32 current = m_concepts.at(index).colorValue;
    auto* dialog = new AppDialog(u"Pick a color"_s);
    dialog->setObjectName(u"pickColorDialog"_s);
    auto* circles = new QWidget();
    auto* flow = new FlowLayout(circles, 12, 12);
    for (const quint32 colour : conceptPalette) {
        // The ring marks the present colour; if that is not in the palette, no circle has one.
        auto* circle = new ColorSwatchButton(colour, kPaletteCircle, true, colour == current, circles);
        circle->setObjectName(u"paletteColor"_s + QString::number(colour, 16).toUpper());
        flow->addWidget(circle);
        // The colour is a quint32, so the QVariant has the type UInt, which the check after the
        // wait relies on. Changing the type here would make every choice be ignored.
        connect(circle, &QAbstractButton::clicked, dialog, [dialog, colour] { dialog->finish(QVariant(colour)); });
    }
    dialog->setContent(circles);
    // A click on a circle answers at once, so there is nothing to confirm.
    dialog->actionButton()->hide();
    const QVariant answer = co_await dialog->open(this);
    // self is tested first, because the editor may have been destroyed during the wait. Closing
    // the dialog without a colour leaves the concept as it was.
    if (!self || !answer.isValid() || answer.typeId() != QMetaType::UInt) {
        co_return;
    }
    self->recolor(self->indexOf(id), answer.toUInt());
}
