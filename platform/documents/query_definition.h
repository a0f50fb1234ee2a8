#pragma once

#include "field_path.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

enum class QueryOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    ArrayContains,
    ArrayContainsAny,
    In,
    NotIn,
};

enum class QueryDirection { Ascending, Descending };

struct QueryFilter {
    FieldPath field;
    QueryOperator op = QueryOperator::Equal;
    QVariant value;
};

struct QueryOrder {
    FieldPath field;
    QueryDirection direction = QueryDirection::Ascending;
};

// What a query asks for, independent of who asks: the documents of one collection (or of every
// collection with one identifier, for a collection-group query) that pass every filter, in the
// given order, at most `limit` of them. The database validates it when it runs.
struct QueryDefinition {
    // Collection path of a collection query ("teams/T1/members"); empty for a group query.
    QString collectionPath;
    // Collection identifier of a collection-group query ("members"); empty otherwise.
    QString collectionGroup;
    QList<QueryFilter> filters;
    QList<QueryOrder> orders;
    std::optional<int> limit;

    bool isCollectionGroup() const { return !collectionGroup.isEmpty(); }
    // A text that is equal for equal queries (used to share work between identical listeners).
    QString canonicalKey() const;
};

} // namespace platform
