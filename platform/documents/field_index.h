#pragma once

#include "query_definition.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {

class SqliteStatement;

// What the document engine's field index holds for a document, and how its values are bound.
//
// Every scalar field (null, bool, integer, double, text, timestamp) has an entry under its field
// path, every map field is entered field by field down to kMaxDepth levels of nesting, and every
// distinct scalar element of an array has an entry marked as an element. An entry keeps the kind
// of its value (the type order of document values), so one "kind = ?" narrows a filter to the
// values it can match.
class FieldIndex {
public:
    // Maps nested deeper than this are not indexed: a field of more than kMaxDepth + 1 segments
    // is found by reading the documents themselves.
    static constexpr int kMaxDepth = 8;

    struct Entry {
        QString field; // the field path as text
        bool element = false;
        int kind = 0; // document_values::TypeOrder of the value
        QVariant value;
    };

    // The entries the index holds for a document: one per key (see sameKey), since of an array's
    // elements only the first of those queries find equal is entered (equal for queries is the
    // same key), and every other entry has a field of its own.
    static QList<Entry> entriesOf(const QVariantMap& fields);

    // What a document's index entries change by, from `stale` (those it has) to `fresh` (those
    // it gets; both one per key): entries stored alike stay as they are; an entry whose key
    // stays but whose stored value changes is in `added` only (writing it replaces the old);
    // the entries of keys that go are in `removed`. Pointers into the lists given.
    struct Changes {
        QList<const Entry*> removed;
        QList<const Entry*> added;
    };
    static Changes changesBetween(const QList<Entry>& stale, const QList<Entry>& fresh);
    // Binds a scalar as the index stores it: booleans as 0/1, numbers as numbers, timestamps as
    // microseconds, text as text, null (and NaN) as an empty blob.
    static void bindValue(SqliteStatement& statement, int index, const QVariant& value);
    // True when two entries of one document would have the same key in the index, where an
    // integer and a double of the same number are one key (the later written replaces the other).
    static bool sameKey(const Entry& a, const Entry& b);
    // How well the index answers a filter: 0 not at all, higher is more selective (3 equality,
    // 2 a list of values of one kind, 1 a range).
    static int rank(const QueryFilter& filter);
};

} // namespace platform

Q_DECLARE_TYPEINFO(platform::FieldIndex::Entry, Q_RELOCATABLE_TYPE);
