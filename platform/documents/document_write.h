#pragma once

#include "field_path.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

// A field and the value an update gives it (a FieldValue instruction is allowed).
using FieldUpdate = QPair<FieldPath, QVariant>;

// One write of a commit, as the client hands it to the database.
struct DocumentWrite {
    enum class Kind {
        Set,    // replace the document with `data`
        Merge,  // deep-merge `data` into the document (created when missing)
        Update, // change `fields` of an existing document ("not-found" otherwise)
        Delete, // remove the document (nothing happens when it is missing)
        Verify, // write nothing; only check `expectedVersion` (documents a transaction read)
    };

    Kind kind = Kind::Set;
    QString path;
    QVariantMap data;
    QList<FieldUpdate> fields;
    // When set, the commit fails with "aborted" unless the document is still at this version
    // (0: the document must not exist). Transactions set it for the documents they read.
    std::optional<qint64> expectedVersion;
};

} // namespace platform
