/*
 * Decides whether one document passes one filter, and which orders a query sorts by. A filter on
 * the document identifier is judged by the path alone; other filters use the value found at their
 * field, with equality, kinds and ordering taken from document_values. The functions keep no state
 * and expect filter values that are already normalised, with lists for the list operators.
 */
#include "query_matching.h"

#include "document_path.h"
#include "document_values.h"

#include <algorithm>
#include <cmath>

namespace platform::query_matching {

namespace dv = document_values;

namespace {

bool isNaN(const QVariant& value)
{
    return dv::kindOf(value) == dv::Kind::Double && std::isnan(value.toDouble());
}

bool rangeHolds(QueryOperator op, int comparison)
{
    switch (op) {
    case QueryOperator::Less:
        return comparison < 0;
    case QueryOperator::LessOrEqual:
        return comparison <= 0;
    case QueryOperator::Greater:
        return comparison > 0;
    case QueryOperator::GreaterOrEqual:
        return comparison >= 0;
    default:
        return false;
    }
}

bool anyEqual(const QVariant& value, const QVariantList& candidates)
{
    return std::any_of(candidates.cbegin(), candidates.cend(),
                       [&value](const QVariant& candidate) { return dv::equalForQuery(value, candidate); });
}

bool matchesDocumentId(const QString& path, const QueryFilter& filter)
{
    const auto equalsPath = [&path](const QVariant& value) { return value.toString() == path; };
    switch (filter.op) {
    case QueryOperator::Equal:
        return equalsPath(filter.value);
    case QueryOperator::NotEqual:
        return !equalsPath(filter.value);
    case QueryOperator::In: {
        const QVariantList values = filter.value.toList();
        return std::any_of(values.cbegin(), values.cend(), equalsPath);
    }
    case QueryOperator::NotIn: {
        const QVariantList values = filter.value.toList();
        return std::none_of(values.cbegin(), values.cend(), equalsPath);
    }
    // Range operators compare in path order; array operators also land here and match nothing, as
    // rangeHolds returns false for them.
    default:
        return rangeHolds(filter.op, DocumentPath::compare(path, filter.value.toString()));
    }
}

} // namespace

bool isInequality(QueryOperator op)
{
    return isRange(op) || op == QueryOperator::NotEqual || op == QueryOperator::NotIn;
}

bool isRange(QueryOperator op)
{
    return op == QueryOperator::Less || op == QueryOperator::LessOrEqual || op == QueryOperator::Greater
           || op == QueryOperator::GreaterOrEqual;
}

bool matches(const QString& path, const std::optional<QVariant>& found, const QueryFilter& filter)
{
    if (filter.field.isDocumentId()) {
        return matchesDocumentId(path, filter);
    }
    // A missing field fails each operator, NotEqual and NotIn included: a document without "a"
    // does not match a != 1.
    if (!found) {
        return false;
    }
    const QVariant& value = *found;
    const dv::Kind kind = dv::kindOf(value);
    switch (filter.op) {
    case QueryOperator::Equal:
        return dv::equalForQuery(value, filter.value);
    case QueryOperator::NotEqual:
        // Null is left out here but not under Equal, so a filter for equality with null can still
        // find null fields.
        return kind != dv::Kind::Null && !dv::equalForQuery(value, filter.value);
    case QueryOperator::Less:
    case QueryOperator::LessOrEqual:
    case QueryOperator::Greater:
    case QueryOperator::GreaterOrEqual:
        // Values of different type order are not comparable here: text matches neither < 5 nor >=
        // 5. NaN on either side fails all four operators, whatever compare() would return for it.
        if (dv::typeOrder(kind) != dv::typeOrder(dv::kindOf(filter.value)) || isNaN(value) || isNaN(filter.value)) {
            return false;
        }
        return rangeHolds(filter.op, dv::compare(value, filter.value));
    case QueryOperator::ArrayContains:
        // The roles are swapped: the filter's value is looked for among the document's elements.
        return kind == dv::Kind::Array && anyEqual(filter.value, value.toList());
    case QueryOperator::ArrayContainsAny: {
        if (kind != dv::Kind::Array) {
            return false;
        }
        const QVariantList elements = value.toList();
        const QVariantList wanted = filter.value.toList();
        // One common element is enough: [1, 2] matches the wanted values [2, 3] through 2.
        return std::any_of(elements.cbegin(), elements.cend(),
                           [&wanted](const QVariant& element) { return anyEqual(element, wanted); });
    }
    case QueryOperator::In:
        return anyEqual(value, filter.value.toList());
    case QueryOperator::NotIn:
        return kind != dv::Kind::Null && !anyEqual(value, filter.value.toList());
    }
    return false;
}

// With filters a == 1 and b > 5 and no explicit order, the result is b ascending. Only the first
// inequality counts, and one on the document identifier is passed over; an empty result leaves the
// sorting to the path.
QList<QueryOrder> effectiveOrders(const QueryDefinition& query)
{
    if (!query.orders.isEmpty()) {
        return query.orders;
    }
    for (const QueryFilter& filter : query.filters) {
        if (isInequality(filter.op) && !filter.field.isDocumentId()) {
            return {QueryOrder{filter.field, QueryDirection::Ascending}};
        }
    }
    return {};
}

} // namespace platform::query_matching
