/*
 * Reads take documents one at a time and reduces each to the standing that LocalTakes::prune
 * weighs. readLocalTakeStandings hands each document's data to localTakeStanding, which maps the
 * status text and finds the ready time through storedTimeMs.
 */
#include "local_take_standings.h"

#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/document_store.h>
#include <platform/documents/timestamp.h>

#include <QVariantMap>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Empty when the field is missing or holds another type, such as a plain number, so that the
// caller can fall back.
std::optional<qint64> storedTimeMs(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<platform::Timestamp>()) {
        return value.value<platform::Timestamp>().toMSecsSinceEpoch();
    }
    return std::nullopt;
}

} // namespace

LocalTakes::TakeStanding localTakeStanding(const QVariantMap& take)
{
    // Any status other than ready or failed, or none at all, keeps the default kind, working.
    LocalTakes::TakeStanding standing;
    const QString status = take.value(u"status"_s).toString();
    if (status == u"ready"_s) {
        standing.kind = LocalTakes::TakeStanding::Kind::ready;
        standing.readySinceMs = storedTimeMs(take.value(u"readyAt"_s));
        // With neither time stored the take is ready without a time, and prune passes over it.
        if (!standing.readySinceMs) {
            standing.readySinceMs = storedTimeMs(take.value(u"createdAt"_s));
        }
    } else if (status == u"failed"_s) {
        standing.kind = LocalTakes::TakeStanding::Kind::failed;
    }
    return standing;
}

QCoro::Task<QHash<QString, LocalTakes::TakeStanding>> readLocalTakeStandings(platform::CloudApp& app, QStringList takeIds)
{
    QHash<QString, LocalTakes::TakeStanding> standings;
    const platform::DocumentStore store = app.firestore();
    for (const QString& id : std::as_const(takeIds)) {
        // The id must stay one segment of the path, so one with a slash is skipped. A repeated id
        // is read again only when its earlier read gave no standing.
        if (id.isEmpty() || id.contains(u'/') || standings.contains(id)) {
            continue;
        }
        // The try is inside the loop so that one unreadable take costs only its own entry.
        try {
            const platform::DocumentReference take = store.doc(u"filmTapeTakes/"_s + id);
            const platform::DocumentSnapshot snapshot = co_await take.get();
            if (snapshot.exists()) {
                standings.insert(id, localTakeStanding(snapshot.data()));
            }
        } catch (const std::exception&) {
            // Left out: its local copy stays.
        }
    }
    co_return standings;
}
