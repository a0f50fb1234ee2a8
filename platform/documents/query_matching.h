#pragma once

#include "query_definition.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// How a validated query judges and orders documents, as the hosted service does: filters see
// only fields that exist; range filters match values of the filter's own kind; "!=" and
// "not-in" leave out null; documents lacking an ordering field are left out; ties are broken
// by document path. Document-identifier filters carry full document paths.
namespace platform::query_matching {

bool isInequality(QueryOperator op);
bool isRange(QueryOperator op);
// `value` is the document's value at the filter's field (empty when it has none); `path` is
// its full path (used by document-identifier filters).
bool matches(const QString& path, const std::optional<QVariant>& value, const QueryFilter& filter);
// The orders a query sorts by: its own, or the field of its first inequality filter.
QList<QueryOrder> effectiveOrders(const QueryDefinition& query);

} // namespace platform::query_matching
