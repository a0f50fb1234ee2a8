/*
 * Turns a query into a plan for reading candidate documents, then filters, sorts and cuts the
 * candidates that were read. plan() validates first, gives each field a slot, and picks one way to
 * read: by paths, by one index filter or over the whole scope. The read may bring too many
 * documents, because select() applies every filter again. Candidates must carry their values in
 * the plan's slot order, since select() finds them by slot number alone.
 */
#include "query_planner.h"

#include "document_path.h"
#include "document_values.h"
#include "field_index.h"
#include "query_matching.h"

#include <platform/backend_error.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

[[noreturn]] void failInvalidQuery(const QString& message) { failBackend(u"invalid-argument"_s, message); }

// The kind is checked before the count, since toList() on a value that is no list could give an
// empty one and a misleading message.
void checkList(const QueryFilter& filter, int maxValues, const QString& name)
{
    if (dv::kindOf(filter.value) != dv::Kind::Array) {
        failInvalidQuery(u"A '%1' filter needs a list of values"_s.arg(name));
    }
    const qsizetype count = filter.value.toList().size();
    if (count == 0 || count > maxValues) {
        failInvalidQuery(u"A '%1' filter takes 1 to %2 values; %3 given"_s.arg(name).arg(maxValues).arg(count));
    }
}

// Document-identifier filters compare full paths: a collection query takes identifiers, a
// collection-group query full document paths.
QVariant documentPathFor(const QueryDefinition& query, const QVariant& value)
{
    if (dv::kindOf(value) != dv::Kind::String) {
        failInvalidQuery(u"Document identifier filters take text"_s);
    }
    const QString text = value.toString();
    if (query.isCollectionGroup()) {
        if (!DocumentPath::parse(text).isDocument()) {
            failInvalidQuery(u"A collection-group query filters on full document paths, not \"%1\""_s.arg(text));
        }
        return text;
    }
    // In the collection "teams/T1/members" the identifier "u1" becomes "teams/T1/members/u1", the
    // form that matching compares with a candidate's path.
    const DocumentPath path = DocumentPath::parse(query.collectionPath).child(text);
    if (!path.isDocument()) {
        failInvalidQuery(u"Invalid document identifier \"%1\""_s.arg(text));
    }
    return path.toString();
}

// Compared with the result of FieldIndex::rank, so the two must change together.
constexpr int kEqualityRank = 3;

} // namespace

// Works on a copy and returns it with normalised filter values and with document identifiers
// expanded to full paths. The first violation throws, so a query that comes back has passed every
// check. Later steps rely on this, for instance on a positive limit.
QueryDefinition QueryPlanner::validate(const QueryDefinition& query)
{
    QueryDefinition spec = query;
    if (spec.isCollectionGroup()) {
        if (const QString error = DocumentPath::segmentError(spec.collectionGroup); !error.isEmpty()) {
            failInvalidQuery(u"Invalid collection group: "_s + error);
        }
    } else {
        // A path can be valid and still name a document, so the message tells a wrong kind of path
        // from a malformed one.
        const DocumentPath path = DocumentPath::parse(spec.collectionPath);
        if (!path.isCollection()) {
            failInvalidQuery(path.isValid() ? u"\"%1\" is not a collection path"_s.arg(spec.collectionPath) : path.error());
        }
    }
    if (spec.limit && *spec.limit <= 0) {
        failInvalidQuery(u"A query limit must be positive"_s);
    }
    for (QueryFilter& filter : spec.filters) {
        if (!filter.field.isValid()) {
            failInvalidQuery(u"Invalid query field: "_s + filter.field.error());
        }
        // Comes before the checks below, so that they judge the kind and size of the value that
        // will really be compared.
        filter.value = dv::normalize(filter.value, false, filter.field.toString());
        switch (filter.op) {
        case QueryOperator::In:
            checkList(filter, kMaxInValues, u"in"_s);
            break;
        case QueryOperator::NotIn:
            checkList(filter, kMaxNotInValues, u"not-in"_s);
            break;
        case QueryOperator::ArrayContainsAny:
            checkList(filter, kMaxArrayContainsAnyValues, u"array-contains-any"_s);
            break;
        default:
            break;
        }
        if (!filter.field.isDocumentId()) {
            continue;
        }
        if (filter.op == QueryOperator::ArrayContains || filter.op == QueryOperator::ArrayContainsAny) {
            failInvalidQuery(u"Document identifiers cannot be queried with array filters"_s);
        }
        // checkList has already proved that these two hold a non-empty list; each entry is
        // expanded by itself, so one bad identifier fails the whole query.
        if (filter.op == QueryOperator::In || filter.op == QueryOperator::NotIn) {
            QVariantList paths;
            for (const QVariant& value : filter.value.toList()) {
                paths.append(documentPathFor(spec, value));
            }
            filter.value = paths;
        } else {
            filter.value = documentPathFor(spec, filter.value);
        }
    }
    for (const QueryOrder& order : spec.orders) {
        if (!order.field.isValid()) {
            failInvalidQuery(u"Invalid order field: "_s + order.field.error());
        }
    }
    return spec;
}

// For filters on a and b and an order by a, fields holds a and b, filterSlots is 0, 1 and
// orderSlots is 0. The slot lists run parallel to the filters and orders, which must not be
// reordered afterwards.
QueryPlanner::Plan QueryPlanner::plan(const QueryDefinition& query)
{
    Plan plan;
    plan.query = validate(query);
    plan.orders = query_matching::effectiveOrders(plan.query);
    // The fields the filters and the ordering read, each extracted once per document. A query
    // names a few fields: found again by a look along the list (a hash table costs more to make).
    const auto slotOf = [&](const FieldPath& field) -> qsizetype {
        if (field.isDocumentId()) {
            // Marks the document identifier, which takes no slot because its value is the
            // candidate's path.
            return -1;
        }
        if (const qsizetype known = plan.fieldSegments.indexOf(field.segments()); known >= 0) {
            return known;
        }
        QList<QByteArray> segments;
        for (const QString& segment : field.segments()) {
            segments.append(segment.toUtf8());
        }
        // Both lists grow together, so a position found in fieldSegments is also the position in
        // fields.
        plan.fields.append(segments);
        plan.fieldSegments.append(field.segments());
        return plan.fields.size() - 1;
    };
    for (const QueryFilter& filter : std::as_const(plan.query.filters)) {
        plan.filterSlots.append(slotOf(filter.field));
    }
    for (const QueryOrder& order : std::as_const(plan.orders)) {
        plan.orderSlots.append(slotOf(order.field));
    }
    chooseRead(plan);
    return plan;
}

// Prefers an identifier filter with Equal or In, then the filter of highest index rank, then the
// whole scope. Other identifier filters narrow no read and are left to select().
void QueryPlanner::chooseRead(Plan& plan)
{
    const QueryDefinition& query = plan.query;
    // One filter that the index answers exactly or as a superset narrows the candidates; the
    // exact filters are applied to every candidate afterwards.
    const QueryFilter* byPath = nullptr;
    const QueryFilter* byIndex = nullptr;
    int bestRank = 0;
    for (qsizetype i = 0; i < query.filters.size(); ++i) {
        const QueryFilter& filter = query.filters.at(i);
        if (filter.field.isDocumentId()) {
            if (!byPath && (filter.op == QueryOperator::Equal || filter.op == QueryOperator::In)) {
                byPath = &filter;
            }
            continue;
        }
        const int rank = FieldIndex::rank(filter);
        // The strict comparison lets the first of equally ranked filters win and never picks one
        // of rank 0. Ranks 1, 3, 3 choose the second filter and leave positions 1 and 2 in
        // equalityFilters.
        if (rank > bestRank) {
            byIndex = &filter;
            bestRank = rank;
            plan.equalityFilters.clear();
        }
        if (rank == kEqualityRank && rank == bestRank) {
            plan.equalityFilters.append(i);
        }
    }
    // A single equality leaves nothing to choose between, and byIndex already points to it.
    if (plan.equalityFilters.size() < 2) {
        plan.equalityFilters.clear();
    }

    // A read by the one filter there is (or of the whole collection when there is none) brings
    // nothing but results unless a limit cuts them; so, nearly, does one by the narrowest of
    // several equalities (the others mostly narrow what it brings no further: a team's cuts of
    // one of its games).
    const bool answered = byPath || byIndex;
    const bool onlyEqualities = !plan.equalityFilters.isEmpty() && plan.equalityFilters.size() == query.filters.size();
    // With a == 1 alone and no limit this is true; adding a limit or a range filter on b makes it
    // false. It affects no result here, since select() filters in either case.
    plan.candidatesAreResults =
        !query.limit && (query.filters.isEmpty() || (query.filters.size() == 1 && answered) || (!byPath && onlyEqualities));
    if (byPath) {
        // The paths decide the read, so the equalities gathered for an index read no longer apply.
        plan.equalityFilters.clear();
        plan.read = Plan::Read::ByPaths;
        plan.paths = byPath->op == QueryOperator::In ? byPath->value.toList() : QVariantList{byPath->value};
        return;
    }
    if (!byIndex) {
        plan.read = Plan::Read::WholeScope;
        return;
    }
    // Passed on as a position, because a pointer into this plan's filter list would not follow the
    // plan when it is copied.
    readByIndex(plan, byIndex - query.filters.constData());
}

void QueryPlanner::readByIndex(Plan& plan, qsizetype filterIndex)
{
    const QueryFilter& byIndex = plan.query.filters.at(filterIndex);
    plan.read = Plan::Read::ByIndex;
    plan.indexFilter = filterIndex;
    // An array holding several of the wanted values can be found once for each: [1, 2] turns up
    // twice when 1 and 2 are both wanted.
    plan.mayRepeat = byIndex.op == QueryOperator::ArrayContainsAny;
}

// Valid only for a plan that reads by index, as indexFilter is set for no other.
QVariantList QueryPlanner::indexValues(const Plan& plan)
{
    const QueryFilter& byIndex = plan.query.filters.at(plan.indexFilter);
    const bool several = byIndex.op == QueryOperator::In || byIndex.op == QueryOperator::ArrayContainsAny;
    // The operator decides, not the value: In with [1, 2] gives two values to look up, while Equal
    // with [1, 2] gives one, the list itself.
    return several ? byIndex.value.toList() : QVariantList{byIndex.value};
}

// Returns the first order's values as doubles, or nothing when the general comparison must be
// used. Needs at least one order, and rows that select() has already filtered.
std::optional<QList<double>> QueryPlanner::plainNumbers(const Plan& plan, const QList<QueryCandidate>& candidates,
                                                        const QList<qsizetype>& rows)
{
    const qsizetype slot = plan.orderSlots.first();
    if (slot < 0 || rows.isEmpty()) {
        return std::nullopt;
    }
    // The optional is known to be set, because rows lacking an ordering field were dropped before
    // this call.
    const dv::Kind kind = dv::kindOf(*candidates.at(rows.first()).values.at(slot));
    if (kind != dv::Kind::Double && kind != dv::Kind::Integer) {
        return std::nullopt;
    }
    // Integers beyond 2^53 would round as doubles: those take the general comparison.
    constexpr qint64 kExactLimit = qint64(1) << 53;
    // Indexed by candidate, not by position in rows, so the sort can look up a row number
    // directly. Entries of dropped candidates stay 0 and are not read.
    QList<double> numbers(candidates.size());
    for (const qsizetype row : rows) {
        const QVariant& value = *candidates.at(row).values.at(slot);
        // A mix of integers and doubles is given up too, so each list comes from one kind.
        if (dv::kindOf(value) != kind) {
            return std::nullopt;
        }
        if (kind == dv::Kind::Double) {
            const double number = value.toDouble();
            // NaN is neither less nor greater than any number, so with plain < it would seem to
            // tie with all of them and break the ordering that the sort requires.
            if (std::isnan(number)) {
                return std::nullopt;
            }
            numbers[row] = number;
        } else {
            const qint64 number = value.toLongLong();
            // 2^53 itself still converts exactly, but 2^53 + 1 would round to it and the two would
            // wrongly tie.
            if (number > kExactLimit || number < -kExactLimit) {
                return std::nullopt;
            }
            numbers[row] = static_cast<double>(number);
        }
    }
    return numbers;
}

// Returns positions in candidates, in result order, and leaves the candidates untouched. Filtering
// must come first: the sort dereferences ordering values without checking that they exist.
QList<qsizetype> QueryPlanner::select(const Plan& plan, const QList<QueryCandidate>& candidates)
{
    // Static, so that valueIn can return a reference to it for slots of -1.
    static const std::optional<QVariant> none;
    const auto valueIn = [](const QueryCandidate& candidate, qsizetype slot) -> const std::optional<QVariant>& {
        return slot < 0 ? none : candidate.values.at(slot);
    };
    const QList<QueryFilter>& filters = plan.query.filters;
    const QList<QueryOrder>& orders = plan.orders;
    QList<qsizetype> rows;
    rows.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QueryCandidate& candidate = candidates.at(i);
        bool keep = true;
        for (qsizetype f = 0; keep && f < filters.size(); ++f) {
            keep = query_matching::matches(candidate.path, valueIn(candidate, plan.filterSlots.at(f)), filters.at(f));
        }
        // Documents lacking a field the query orders by are left out.
        for (qsizetype o = 0; keep && o < orders.size(); ++o) {
            keep = plan.orderSlots.at(o) < 0 || valueIn(candidate, plan.orderSlots.at(o)).has_value();
        }
        if (keep) {
            rows.append(i);
        }
    }

    // Ties follow the direction of the last order: with score descending, documents of equal score
    // run by descending path too.
    const QueryDirection tieDirection = orders.isEmpty() ? QueryDirection::Ascending : orders.last().direction;
    // Orders from `firstOrder` on, then the path.
    const auto compareFrom = [&](qsizetype firstOrder, const QueryCandidate& first, const QueryCandidate& second) {
        for (qsizetype o = firstOrder; o < orders.size(); ++o) {
            const qsizetype slot = plan.orderSlots.at(o);
            const int c = slot < 0 ? DocumentPath::compare(first.path, second.path)
                                   : dv::compare(*first.values.at(slot), *second.values.at(slot));
            if (c != 0) {
                return orders.at(o).direction == QueryDirection::Ascending ? c : -c;
            }
        }
        const int c = DocumentPath::compare(first.path, second.path);
        return tieDirection == QueryDirection::Ascending ? c : -c;
    };
    // Most queries order by one field whose values are all numbers of one kind: those compare
    // as plain numbers, read once, exactly as the general comparison would order them.
    const std::optional<QList<double>> numbers = orders.isEmpty() ? std::nullopt : plainNumbers(plan, candidates, rows);
    const bool descending = !orders.isEmpty() && orders.first().direction == QueryDirection::Descending;
    const auto before = [&](qsizetype a, qsizetype b) {
        if (numbers) {
            const double x = numbers->at(a);
            const double y = numbers->at(b);
            if (x != y) {
                return descending ? x > y : x < y;
            }
            // The first order is known to tie here, so the comparison goes on with the second, or
            // with the path if there is none.
            return compareFrom(1, candidates.at(a), candidates.at(b)) < 0;
        }
        return compareFrom(0, candidates.at(a), candidates.at(b)) < 0;
    };
    const std::optional<int>& limit = plan.query.limit;
    // With 500 rows and a limit of 10, only the best 10 are sorted and the rest are cut off
    // unsorted. validate() has ensured that the limit is at least 1.
    if (limit && rows.size() > *limit) {
        // Only the first `limit` need to be in order.
        std::partial_sort(rows.begin(), rows.begin() + *limit, rows.end(), before);
        rows.resize(*limit);
    } else {
        // std::sort does not keep equal rows in their old order, but the closing comparison by
        // path leaves no ties between different documents.
        std::sort(rows.begin(), rows.end(), before);
    }
    return rows;
}

} // namespace platform
