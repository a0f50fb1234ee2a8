// The document codec's readers on any bytes. A document decoded encodes again and decodes to the
// same fields, and reading its fields one by one (as queries do) gives the same values; bytes that
// decode refuses, extract refuses too, and both say why.

#include "fuzz_check.h"

#include <platform/documents/document_codec.h>

#include <cstddef>
#include <cstdint>

using platform::DocumentCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString decodeError;
    const std::optional<QVariantMap> fields = DocumentCodec::decode(bytes, &decodeError);
    QList<QList<QByteArray>> paths;
    if (fields) {
        for (auto it = fields->cbegin(); it != fields->cend(); ++it) {
            paths.append({it.key().toUtf8()});
        }
    }
    QString extractError;
    const auto values = DocumentCodec::extract(bytes, paths, &extractError);
    fuzz::require(values.has_value() == fields.has_value(), "decode and extract accept the same documents");
    if (!fields) {
        fuzz::requireReason(decodeError, "decode");
        fuzz::requireReason(extractError, "extract");
        return 0;
    }
    QString uncachedError;
    const auto uncached = DocumentCodec::decode(bytes.constData(), bytes.size(), nullptr, &uncachedError);
    fuzz::require(uncached && fuzz::sameValue(*uncached, *fields), "decoding with and without the key cache agree");

    const QByteArray encoded = DocumentCodec::encode(*fields);
    const std::optional<QVariantMap> again = DocumentCodec::decode(encoded);
    fuzz::require(again && fuzz::sameValue(*again, *fields), "a document reads back as it was");
    qsizetype i = 0;
    for (auto it = fields->cbegin(); it != fields->cend(); ++it, ++i) {
        fuzz::require(values->at(i).has_value() && fuzz::sameValue(*values->at(i), it.value()),
                      "a field read alone equals the field in the whole");
    }
    return 0;
}
