#pragma once

#include <QByteArrayView>

#include <optional>

namespace platform {

// The "Content-Range" field of a resumable upload request.
//
// "bytes <first>-<last>/<total>" carries the bytes first..last (inclusive) of a file of `total`
// bytes; "bytes */<total>" asks what the server holds of it, and "bytes */*" asks the same
// without naming the total. Numbers are plain decimal digits; the field must be exactly one of
// these forms (spaces around it aside), with first <= last < total.
struct UploadContentRange {
    std::optional<qint64> first; // none for a status question
    qint64 last = -1;
    std::optional<qint64> total; // none for "*"

    bool isStatusQuery() const { return !first.has_value(); }
    qint64 length() const { return first ? last - *first + 1 : 0; }

    static std::optional<UploadContentRange> parse(QByteArrayView field);

    bool operator==(const UploadContentRange&) const = default;
};

} // namespace platform
