/*
 * Turns a Range field and a file size into the bytes to serve. Syntax is judged first, and
 * whatever fails to parse gives Whole; only a well-formed range is then held against the size.
 */
#include "http_byte_range.h"

#include <QByteArray>

namespace platform {
namespace {

// Every 18-digit number is below 2^63 (about 9.22e18), so the conversion in position() cannot
// overflow.
constexpr qsizetype kMaxDigits = 18;

// A position: plain digits that fit in 63 bits; -1 otherwise.
qint64 position(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxDigits) {
        return -1;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
    }
    return text.toLongLong();
}

} // namespace

HttpByteRange HttpByteRange::select(QByteArrayView rangeField, qint64 sizeBytes)
{
    const HttpByteRange whole;
    const HttpByteRange unsatisfiable{Kind::Unsatisfiable};
    const QByteArrayView field = rangeField.trimmed();
    const qsizetype equals = field.indexOf('=');
    if (equals < 0 || field.first(equals).trimmed().compare("bytes", Qt::CaseInsensitive) != 0) {
        return whole;
    }
    const QByteArrayView rangeText = field.sliced(equals + 1).trimmed();
    const qsizetype dash = rangeText.indexOf('-');
    if (rangeText.contains(',') || dash < 0) {
        return whole;
    }
    const QByteArrayView firstText = rangeText.first(dash);
    const QByteArrayView lastText = rangeText.sliced(dash + 1);
    if (firstText.isEmpty()) {
        // The final `n` bytes.
        const qint64 suffix = position(lastText);
        if (suffix < 0) {
            return whole;
        }
        if (suffix == 0 || sizeBytes == 0) {
            return unsatisfiable;
        }
        // With 1000 bytes, "bytes=-100" gives 900 to 999; a suffix of 5000 starts at 0.
        return {Kind::Part, qMax<qint64>(0, sizeBytes - suffix), sizeBytes - 1};
    }
    const qint64 first = position(firstText);
    const qint64 last = lastText.isEmpty() ? sizeBytes - 1 : position(lastText);
    // An open range skips the order check: "bytes=1000-" on 1000 bytes has last = 999 and must
    // reach the size test below to become Unsatisfiable, not Whole.
    if (first < 0 || (!lastText.isEmpty() && (last < 0 || last < first))) {
        return whole;
    }
    if (first >= sizeBytes) {
        return unsatisfiable;
    }
    return {Kind::Part, first, qMin(last, sizeBytes - 1)};
}

} // namespace platform
