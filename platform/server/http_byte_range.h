#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace platform {

// The part of a file a GET asks for with its Range field, as the loopback server serves it: one
// range of bytes ("bytes=0-99", "bytes=100-", "bytes=-100"), else the whole file. A field in
// another unit, with several ranges or malformed is ignored (the whole file, as HTTP allows); a
// range that starts past the end is unsatisfiable (416).
struct HttpByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };

    Kind kind = Kind::Whole;
    qint64 first = 0; // first and last byte served, inclusive; for Part only
    qint64 last = -1;

    static HttpByteRange select(QByteArrayView rangeField, qint64 sizeBytes);

    qint64 lengthBytes() const { return last - first + 1; }
};

} // namespace platform
