/*
 * Edits one slot of a call sheet: a play name and an optional concept. The constructor fills the
 * form from the entry, select() keeps the chosen concept and the chips in step, and save() or the
 * remove button reports the outcome through finished(). open() puts the form into a bottom sheet,
 * stores what finished() carries, closes the sheet and returns the stored result to the awaiting
 * caller. The form works on its own copy of the entry, so applying the result is left to the
 * caller.
 */
#include "slot_edit_sheet.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/flow_layout.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

SlotEditSheet::SlotEditSheet(std::optional<SlotEntry> entry, QList<ColorConcept> colorKey, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_colorKey(std::move(colorKey))
{
    setObjectName(u"SlotEditSheet"_s);
    // An entry that is present but empty counts as an unfilled slot: it gets "Add play" and no
    // remove button, yet its concept is still preselected.
    const bool filled = m_entry && !m_entry->isEmpty();
    m_conceptId = m_entry ? m_entry->conceptId : std::nullopt;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(12);
    m_title = new QLabel(filled ? u"Edit play"_s : u"Add play"_s, this);
    m_title->setObjectName(u"slotSheetTitle"_s);
    m_title->setFont(AppTheme::of(this).text.titleLarge);
    layout->addWidget(m_title);

    m_play = new AppTextField(u"Play"_s, this);
    m_play->setObjectName(u"slotPlayField"_s);
    m_play->setText(m_entry ? m_entry->playName : QString());
    layout->addWidget(m_play);

    auto* conceptLabel = new QLabel(u"Concept"_s, this);
    conceptLabel->setFont(AppTheme::of(this).text.labelLarge);
    layout->addWidget(conceptLabel);
    auto* chipsBox = new QWidget(this);
    auto* flow = new FlowLayout(chipsBox, 8, 8);
    // Chips must be added in the order select() relies on: "None" at index 0, then concept i of
    // the key at index i + 1. The click handler keeps its own copy of the id, since the argument
    // may be gone by the time of a click.
    auto addChip = [&](const QString& text, const std::optional<QString>& id) {
        auto* chip = new AppChip(text, AppChip::Variant::filter, chipsBox);
        chip->setObjectName(u"conceptChip"_s);
        chip->setCheckable(true);
        flow->addWidget(chip);
        m_chips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, id] { select(id); });
    };
    addChip(u"None"_s, std::nullopt);
    for (const ColorConcept& concept_ : m_colorKey) {
        addChip(concept_.label, concept_.id);
        m_chips.last()->setIconName(u"circle"_s);
        m_chips.last()->setIconColor(concept_.color());
    }
    layout->addWidget(chipsBox);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // m_remove stays null for an unfilled slot, so users of removeButton() have to check it.
    if (filled) {
        m_remove = new AppButton(u"Remove"_s, AppButton::Variant::outlined, this);
        m_remove->setObjectName(u"slotRemove"_s);
        m_remove->setIconName(u"delete_outline"_s);
        m_remove->setDestructive(true);
        buttons->addWidget(m_remove, 1);
        connect(m_remove, &QAbstractButton::clicked, this,
                [this] { emit finished(call_sheet_edits::SlotEditResult::cleared()); });
    }
    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, this);
    m_save->setObjectName(u"slotSave"_s);
    buttons->addWidget(m_save, 1);
    layout->addLayout(buttons);
    connect(m_save, &QAbstractButton::clicked, this, &SlotEditSheet::save);
    connect(m_play, &AppTextField::submitted, this, &SlotEditSheet::save);
    select(m_conceptId);
}

// Makes the chips one exclusive choice. A click has already toggled its chip, so a second click on
// the chosen one would leave it off; setting each chip anew turns it back on. setChecked() emits
// no clicked(), so this does not call itself. With a key of A and B and B chosen, chip 2 is
// compared with m_colorKey.at(1) and is the one checked. An id that is not in the key leaves the
// chips off but is kept and saved.
void SlotEditSheet::select(const std::optional<QString>& conceptId)
{
    m_conceptId = conceptId;
    for (int i = 0; i < m_chips.size(); ++i) {
        const std::optional<QString> id = i == 0 ? std::nullopt : std::optional<QString>(m_colorKey.at(i - 1).id);
        m_chips.at(i)->setChecked(id == m_conceptId);
    }
}

void SlotEditSheet::save()
{
    const QString play = m_play->text().trimmed();
    // A name made only of spaces is blank after trimming. A concept chosen without a play is then
    // dropped, as the clear result does not take m_conceptId.
    if (play.isEmpty()) {
        emit finished(call_sheet_edits::SlotEditResult::cleared());
        return;
    }
    emit finished(call_sheet_edits::SlotEditResult{play, m_conceptId, false});
}

QCoro::Task<std::optional<call_sheet_edits::SlotEditResult>> SlotEditSheet::open(QWidget* context,
                                                                                 std::optional<SlotEntry> entry,
                                                                                 QList<ColorConcept> colorKey)
{
    if (context == nullptr) {
        co_return std::nullopt;
    }
    auto* content = new SlotEditSheet(std::move(entry), std::move(colorKey));
    auto* sheet = new BottomSheet(content);
    sheet->setObjectName(u"slotEditSheet"_s);
    // Held jointly by this coroutine and the handler below. finish() passes on only true, as a
    // sign that there is an answer; the answer itself travels through this object.
    auto answer = std::make_shared<std::optional<call_sheet_edits::SlotEditResult>>();
    // The play field takes the keyboard once the sheet is up.
    QTimer::singleShot(0, content, [content] { content->playField()->lineEdit()->setFocus(Qt::OtherFocusReason); });
    connect(content, &SlotEditSheet::finished, sheet, [sheet, answer](const call_sheet_edits::SlotEditResult& result) {
        *answer = result;
        sheet->finish(true);
    });
    const QVariant closed = co_await sheet->open(context);
    // An invalid value means that the sheet closed without finish(true), so the handler stored no
    // result.
    if (!closed.isValid()) {
        co_return std::nullopt;
    }
    co_return *answer;
}
