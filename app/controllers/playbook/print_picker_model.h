#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play.h>

#include <QHash>
#include <QList>
#include <QString>

// The cards of the wristband print screen's play picker: the filtered plays in the picker's
// order, keyed by play id, with each card's print number (0: not selected) and whether it is
// locked (the selection is full and the play is not in it: the card ignores taps and says
// "24 play max"). A change of the selection reports only the rows whose number or lock changed.
class PrintPickerModel : public KeyedListModel<Play> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PrintNumberRole,
        LockedRole,
    };

    explicit PrintPickerModel(QObject* parent = nullptr);

    // The selection's print numbers (by play id) and whether it is full.
    void setSelection(const QList<Play>& selection, bool full);
    int printNumberAt(int row) const;
    bool isLockedAt(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QHash<QString, int> m_numbers;
    bool m_full = false;
};
