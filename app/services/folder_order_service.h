#pragma once

#include <app/models/play_group.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class CloudApp;
class DocumentReference;
}

// The order in which the playbook screens list folders, one order per mode, kept for every
// signed-in user (whether or not cloud sync is on) in users/{uid}/settings/flag_folder_order and
// tackle_folder_order as {"order": [folder ids]}, never on the device. Works on the signed-in user
// of the cloud app it is given; without a user loads answer nothing and saves do nothing. A failed
// load behaves like a missing order; a failed save reaches the caller (the backend's error) and
// leaves the stored order as it was.
class FolderOrderService {
public:
    // Works on `app`, which outlives the service.
    explicit FolderOrderService(platform::CloudApp& app) : m_app(app) {}

    QCoro::Task<std::optional<QStringList>> loadOrder(bool tackle) const;
    QCoro::Task<void> saveOrder(QStringList order, bool tackle) const;
    // The folders in display order: first those named by the order, in its order (ids without a
    // folder are skipped; for an id held by several folders the last one), then every other
    // folder in the given order. No order, or an empty one, gives the list unchanged.
    static QList<PlayGroup> applyOrder(const QList<PlayGroup>& groups, const std::optional<QStringList>& order);

    // The order document of a user and mode.
    platform::DocumentReference _ref(const QString& uid, bool tackle) const;

private:
    std::optional<QString> _userId() const;

    platform::CloudApp& m_app;
};
