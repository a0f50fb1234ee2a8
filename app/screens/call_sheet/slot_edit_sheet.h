#pragma once

#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/models/call_sheet/color_concept.h>
#include <app/models/call_sheet/slot_entry.h>

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppButton;
class AppChip;
class AppTextField;
class QLabel;

// The content of the slot sheet: the title "Edit play" for a filled slot, else "Add play"; the
// field "Play" (focused; Enter saves); "Concept" with the choice chips "None" and one per concept
// of the key; and the buttons "Remove" (a filled slot only, in the error colour) and "Save". Saving
// a blank play answers the clear result, as "Remove" does.
class SlotEditSheet : public QWidget {
    Q_OBJECT
public:
    SlotEditSheet(std::optional<SlotEntry> entry, QList<ColorConcept> colorKey, QWidget* parent = nullptr);

    // Opens the sheet from the bottom over the context's screen; nothing when it was dismissed.
    static QCoro::Task<std::optional<call_sheet_edits::SlotEditResult>> open(QWidget* context,
                                                                            std::optional<SlotEntry> entry,
                                                                            QList<ColorConcept> colorKey);

    QLabel* titleLabel() const { return m_title; }
    AppTextField* playField() const { return m_play; }
    // "None" first, then one chip per concept.
    const QList<AppChip*>& conceptChips() const { return m_chips; }
    AppButton* removeButton() const { return m_remove; }
    AppButton* saveButton() const { return m_save; }
    const std::optional<QString>& selectedConceptId() const { return m_conceptId; }

signals:
    void finished(const call_sheet_edits::SlotEditResult& result);

private:
    void select(const std::optional<QString>& conceptId);
    void save();

    std::optional<SlotEntry> m_entry;
    QList<ColorConcept> m_colorKey;
    std::optional<QString> m_conceptId;
    QLabel* m_title = nullptr;
    AppTextField* m_play = nullptr;
    QList<AppChip*> m_chips;
    AppButton* m_remove = nullptr;
    AppButton* m_save = nullptr;
};
