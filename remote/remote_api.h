#pragma once

#include "remote_connection.h"

#include <platform/documents/document_snapshot.h>
#include <platform/documents/document_write.h>
#include <platform/documents/query_definition.h>
#include <platform/documents/timestamp.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {
class UuidSource;
} // namespace platform

namespace remote {

// The team server's document and function calls as typed coroutines over a RemoteConnection,
// values tagged by kind on the way (platform::document_json). A commit carries a client id made
// once for it, so that the connection may send it again after a lost answer and it lands once; a
// function call is never sent twice (Resend::Never). An answer that cannot be read fails
// "internal". The connection must outlive the calls' start; a call whose connection goes fails
// "unavailable".
class RemoteApi {
public:
    struct Options {
        // How long a function's answer may take: the server's own time-out (60 s) and a margin.
        std::chrono::milliseconds functionAnswerWithin{75'000};
        // The source of commit client ids; the system's when null.
        platform::UuidSource* uuids = nullptr;
    };

    explicit RemoteApi(RemoteConnection& connection);
    RemoteApi(RemoteConnection& connection, Options options);

    QCoro::Task<platform::DocumentSnapshot> getDocument(QString path);
    QCoro::Task<QList<platform::DocumentSnapshot>> runQuery(platform::QueryDefinition query);
    // Applies every write or none; answers the commit time.
    QCoro::Task<platform::Timestamp> commit(QList<platform::DocumentWrite> writes);
    QCoro::Task<QVariantMap> callFunction(QString name, QVariantMap data);

private:
    QPointer<RemoteConnection> m_connection;
    Options m_options;
};

} // namespace remote
