/*
 * Parses the field in one pass from the outside in: the unit, then the total behind the slash,
 * then the range before it, refusing at the first part that does not fit.
 */
#include "upload_content_range.h"

namespace platform {
namespace {

// Decimal digits only, without sign or blanks, small enough for a file length.
std::optional<qint64> parseNumber(QByteArrayView text)
{
    // Eighteen digits stay below 10^18, so the sum cannot overflow a qint64, which holds about 9.2
    // * 10^18.
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<UploadContentRange> UploadContentRange::parse(QByteArrayView field)
{
    const QByteArrayView text = field.trimmed();
    if (!text.startsWith("bytes ")) {
        return std::nullopt;
    }
    const QByteArrayView spec = text.sliced(6).trimmed();
    const qsizetype slash = spec.indexOf('/');
    if (slash < 0) {
        return std::nullopt;
    }
    const QByteArrayView range = spec.first(slash);
    const QByteArrayView totalText = spec.sliced(slash + 1);

    UploadContentRange result;
    if (totalText != "*") {
        result.total = parseNumber(totalText);
        if (!result.total) {
            return std::nullopt;
        }
    }
    if (range == "*") {
        return result;
    }
    const qsizetype dash = range.indexOf('-');
    if (dash < 0) {
        return std::nullopt;
    }
    const auto first = parseNumber(range.first(dash));
    const auto last = parseNumber(range.sliced(dash + 1));
    // A range needs a known total. "bytes 0-99/100" is taken with a length of 100; "bytes
    // 0-100/100" is refused because its last byte lies outside the file.
    if (!first || !last || *first > *last || !result.total || *last >= *result.total) {
        return std::nullopt;
    }
    result.first = first;
    result.last = *last;
    return result;
}

} // namespace platform
