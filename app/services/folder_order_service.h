#pragma once

#include <app/models/play_group.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class DocumentReference;
class DocumentStore;
}

// The order in which the playbook screens list folders, one order per mode, kept for every
// signed-in user (whether or not cloud sync is on) in users/{uid}/settings/flag_folder_order and
// tackle_folder_order as {"order": [folder ids]}, never on the device. Works on the default cloud
// app's signed-in user; without a user (or an app) loads answer nothing and saves do nothing.
// Failures are never reported: a failed load behaves like a missing order, a failed save is lost.
class FolderOrderService {
public:
    FolderOrderService() = delete;

    static QCoro::Task<std::optional<QStringList>> loadOrder(bool tackle);
    static QCoro::Task<void> saveOrder(QStringList order, bool tackle);
    // The folders in display order: first those named by the order, in its order (ids without a
    // folder are skipped; for an id held by several folders the last one), then every other
    // folder in the given order. No order, or an empty one, gives the list unchanged.
    static QList<PlayGroup> applyOrder(const QList<PlayGroup>& groups, const std::optional<QStringList>& order);

    // The order document of a user and mode.
    static platform::DocumentReference _ref(const QString& uid, bool tackle);

private:
    static std::optional<platform::DocumentStore> _db();
    static std::optional<QString> _userId();
};
