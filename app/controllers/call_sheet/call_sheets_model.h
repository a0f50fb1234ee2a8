#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/call_sheet/call_sheet.h>

#include <QHash>
#include <QObject>

// The sheet cards of the call-sheet list, most recently changed first, keyed by sheet id: the
// title (Qt::DisplayRole) and the line of week and template under it.
class CallSheetsModel : public KeyedListModel<CallSheet> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
    };

    explicit CallSheetsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
