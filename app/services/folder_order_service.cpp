/*
 * Keeps a user's folder order in the cloud and arranges folder lists by it. loadOrder and
 * saveOrder look up the user anew on each call and reach the document through _ref, which picks it
 * by mode. They treat failure differently: a load turns it into nullopt, a save lets it through.
 * applyOrder touches no cloud state and takes the result of loadOrder as it is, nullopt included.
 */
#include "folder_order_service.h"

#include <platform/auth/auth_backend.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

std::optional<QString> FolderOrderService::_userId() const
{
    const std::optional<platform::AuthUser> user = m_app.auth().currentUser();
    // An empty uid counts as signed out, so _ref is not asked to build a path from it.
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

platform::DocumentReference FolderOrderService::_ref(const QString& uid, AppMode mode) const
{
    // Built segment by segment: a uid that is not one plain segment gives a reference that fails.
    return m_app.firestore().collection(u"users"_s)
        .doc(uid)
        .collection(u"settings"_s)
        .doc(mode == AppMode::tackle ? u"tackle_folder_order"_s : u"flag_folder_order"_s);
}

QCoro::Task<std::optional<QStringList>> FolderOrderService::loadOrder(AppMode mode) const
{
    const std::optional<QString> uid = _userId();
    if (!uid) {
        co_return std::nullopt;
    }
    try {
        const platform::DocumentReference reference = _ref(*uid, mode);
        if (!reference.isValid()) {
            co_return std::nullopt;
        }
        const platform::DocumentSnapshot snapshot = co_await reference.get();
        const QVariant order = snapshot.exists() ? snapshot.data().value(u"order"_s) : QVariant();
        // A missing document or a missing field leaves an invalid QVariant, which fails this type
        // test too, so both end as no order.
        if (order.typeId() != QMetaType::QVariantList) {
            co_return std::nullopt;
        }
        QStringList ids;
        for (const QVariant& id : order.toList()) {
            // A single entry that is not a string discards the whole order; a partly read one
            // would quietly move folders.
            if (id.typeId() != QMetaType::QString) {
                co_return std::nullopt;
            }
            ids.append(id.toString());
        }
        co_return ids;
    } catch (...) {
        // A failed load behaves like a missing order.
    }
    co_return std::nullopt;
}

QCoro::Task<void> FolderOrderService::saveOrder(QStringList order, AppMode mode) const
{
    const std::optional<QString> uid = _userId();
    if (!uid) {
        co_return;
    }
    // A user id that addresses no document fails the write like any other failure.
    const platform::DocumentReference reference = _ref(*uid, mode);
    QVariantMap document;
    document.insert(u"order"_s, QVariant(order));
    co_await reference.set(document);
}

// Folders a, b, c with the order c, x, a, c come out as c, a, b: x has no folder, the second c is
// already placed, and b, which the order does not name, follows at the end.
QList<PlayGroup> FolderOrderService::applyOrder(const QList<PlayGroup>& groups, const std::optional<QStringList>& order)
{
    if (!order || order->isEmpty()) {
        return groups;
    }
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        indexById.insert(groups.at(i).id, i);
    }
    QList<PlayGroup> ordered;
    ordered.reserve(groups.size());
    QSet<QString> placed;
    for (const QString& id : *order) {
        const auto found = indexById.constFind(id);
        if (found == indexById.cend() || placed.contains(id)) {
            continue;
        }
        placed.insert(id);
        ordered.append(groups.at(*found));
    }
    // A set keeps the test for each remaining folder cheap. Ids in it that match no folder do no
    // harm.
    const QSet<QString> ordering(order->cbegin(), order->cend());
    for (const PlayGroup& group : groups) {
        if (!ordering.contains(group.id)) {
            ordered.append(group);
        }
    }
    return ordered;
}
