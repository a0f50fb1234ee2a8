#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// The stored form of a document's fields: a compact, lossless binary encoding of the stored
// value kinds (see document_values.h). Integers stay integers, doubles keep every bit,
// timestamps keep their microseconds, and map keys are kept exactly ("0/3/2", "a.b").
class DocumentCodec {
public:
    // Encodes normalised fields. Values of unsupported kinds are written as null.
    static QByteArray encode(const QVariantMap& fields);
    // Decodes what encode wrote; nothing for bytes that are damaged or of another format.
    static std::optional<QVariantMap> decode(const QByteArray& bytes);
    // The same over memory the caller owns. `keyCache`, when given, shares the texts of map keys
    // between documents decoded one after another (fewer allocations for a query's results).
    static std::optional<QVariantMap> decode(const char* data, qsizetype size, QHash<QByteArray, QString>* keyCache);
};

} // namespace platform
