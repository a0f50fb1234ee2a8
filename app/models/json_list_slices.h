#pragma once

#include <QByteArrayView>
#include <QList>

#include <optional>

// Finds the elements of JSON text holding a list of objects without parsing them, so that each
// element's text can be parsed on its own (and several at once).
//
// Only the plain form is taken: JSON whitespace, "[", objects separated by ",", "]", JSON
// whitespace. Strings are skipped with their escapes, and brackets are counted outside them; an
// object nested deeper than kMaxDepth, or anything else (a byte-order mark, an element that is
// not an object, a missing or extra comma), gets nothing, and the text is then for a whole-text
// parser. Each slice starts with "{" and ends with the bracket that balances it; whether it is
// valid JSON is left to its parser.
class JsonListSlices {
public:
    // Well below the nesting a JSON parser refuses, so that an element that parses alone also
    // parses inside the list.
    static constexpr int kMaxDepth = 256;

    static std::optional<QList<QByteArrayView>> split(QByteArrayView text);
};
