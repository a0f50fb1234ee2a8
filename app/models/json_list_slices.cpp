/*
 * Cuts the text of a JSON list into one view per object by scanning bytes, without building any
 * values. split() walks the list's outer punctuation and hands each "{" to endOfObject(), which
 * counts brackets and lets closingQuote() jump over strings so that brackets inside them don't
 * count. Any failure below ends the whole split with nothing.
 */
#include "json_list_slices.h"

#include <array>
#include <cstring>

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// May return text.size(), so callers check the bound before reading the byte.
qsizetype skipJsonSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isJsonSpace(text[at])) {
        ++at;
    }
    return at;
}

// What endOfObject() looks for; every other byte is skipped in a tight loop.
enum class JsonMark : unsigned char { none, quote, opening, closing };

// Indexes are cast to unsigned char because a plain char may be signed, and a byte from 0x80 up
// would then index below the table.
constexpr std::array<JsonMark, 256> kJsonMarks = [] {
    std::array<JsonMark, 256> marks{};
    marks[static_cast<unsigned char>('"')] = JsonMark::quote;
    marks[static_cast<unsigned char>('{')] = JsonMark::opening;
    marks[static_cast<unsigned char>('[')] = JsonMark::opening;
    marks[static_cast<unsigned char>('}')] = JsonMark::closing;
    marks[static_cast<unsigned char>(']')] = JsonMark::closing;
    return marks;
}();

// The closing quote of the string whose opening quote is at `open`, or -1. A quote is escaped
// when an odd number of backslashes precede it.
qsizetype closingQuote(const char* data, qsizetype size, qsizetype open)
{
    qsizetype at = open + 1;
    while (true) {
        // When `at` has reached `size` the length is 0 and memchr finds nothing, which ends the
        // loop for an unclosed string.
        const auto* quote = static_cast<const char*>(std::memchr(data + at, '"', static_cast<size_t>(size - at)));
        if (!quote) {
            return -1;
        }
        at = quote - data;
        qsizetype backslashes = 0;
        // The opening quote is not a backslash, so this backward walk stops there at the latest.
        // Two backslashes before a quote are one escaped backslash and the string closes; with
        // three the quote itself is escaped.
        while (data[at - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return at;
        }
        ++at;
    }
}

// The end of the object starting at `start` (one past its balancing bracket), or -1.
qsizetype endOfObject(QByteArrayView text, qsizetype start)
{
    const char* const data = text.data();
    const qsizetype size = text.size();
    int depth = 0;
    for (qsizetype at = start; at < size; ++at) {
        JsonMark mark = kJsonMarks[static_cast<unsigned char>(data[at])];
        while (mark == JsonMark::none && ++at < size) {
            mark = kJsonMarks[static_cast<unsigned char>(data[at])];
        }
        switch (mark) {
        case JsonMark::quote:
            // Leaves `at` on the closing quote; the loop's own increment then steps past it.
            at = closingQuote(data, size, at);
            if (at < 0) {
                return -1;
            }
            break;
        case JsonMark::opening:
            // Depth 256 is accepted and 257 refused, the object's own bracket counting as 1.
            if (++depth > JsonListSlices::kMaxDepth) {
                return -1;
            }
            break;
        case JsonMark::closing:
            // Bracket kinds aren't compared, so "{]" balances here and is left for the element's
            // parser to refuse.
            if (--depth == 0) {
                return at + 1;
            }
            break;
        case JsonMark::none:
            break;
        }
    }
    return -1;
}

} // namespace

std::optional<QList<QByteArrayView>> JsonListSlices::split(QByteArrayView text)
{
    qsizetype at = skipJsonSpace(text, 0);
    if (at >= text.size() || text[at] != '[') {
        return std::nullopt;
    }
    at = skipJsonSpace(text, at + 1);
    QList<QByteArrayView> elements;
    if (at < text.size() && text[at] == ']') {
        ++at;
    } else {
        while (true) {
            if (at >= text.size() || text[at] != '{') {
                return std::nullopt;
            }
            const qsizetype end = endOfObject(text, at);
            if (end < 0) {
                return std::nullopt;
            }
            // The slice is a view into `text`, so the caller's bytes must outlive the returned
            // list.
            elements.append(text.sliced(at, end - at));
            at = skipJsonSpace(text, end);
            if (at < text.size() && text[at] == ',') {
                // Going round again demands a "{", so a trailing comma as in "[{},]" gives
                // nothing.
                at = skipJsonSpace(text, at + 1);
                continue;
            }
            if (at < text.size() && text[at] == ']') {
                ++at;
                break;
            }
            return std::nullopt;
        }
    }
    // Anything but whitespace after the closing bracket refuses the text, even though every
    // element was already found.
    if (skipJsonSpace(text, at) != text.size()) {
        return std::nullopt;
    }
    return elements;
}
