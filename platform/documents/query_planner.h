#pragma once

#include "query_definition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

// A document a query's read brought back, with the values of the fields the plan needs.
struct QueryCandidate {
    // A query names a few fields: their values sit in the candidate itself, so that reading a
    // candidate allocates no list of its own.
    static constexpr qsizetype kInlineValues = 4;
    using Values = QVarLengthArray<std::optional<QVariant>, kInlineValues>;

    QString path;
    // Either the stored bytes, of which only the plan's field values are read until the
    // candidate is a result, or, when the plan decodes every candidate, the fields themselves.
    QByteArray blob;
    QVariantMap fields;
    bool decoded = false;
    Values values;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
};

// How the document engine answers a query, apart from reading and access rules: it checks and
// normalises the query, chooses how the stored rows are read (by document paths, through the
// field index by its most selective filter, or the whole collection), names the field values each
// candidate needs, and keeps, orders and cuts the candidates read. It touches no storage: the
// document storage writes the plan's read in its own SQL, and the engine hands the candidates back.
//
// Every filter is applied exactly to every candidate, so the read may bring back more documents
// than match (a range read, or an index entry of another element of an array).
class QueryPlanner {
public:
    static constexpr int kMaxInValues = 30;
    static constexpr int kMaxArrayContainsAnyValues = 10;
    static constexpr int kMaxNotInValues = 10;

    struct Plan {
        // The query as checked: values normalised, document-identifier filters as full paths.
        QueryDefinition query;
        // The orders the results are sorted by (the query's own or its inequality field's).
        QList<QueryOrder> orders;
        // The fields whose values each candidate needs, as UTF-8 segments and as text.
        QList<QList<QByteArray>> fields;
        QList<QStringList> fieldSegments;
        // For each filter and each order, its field in `fields` (-1: the document identifier).
        QList<qsizetype> filterSlots;
        QList<qsizetype> orderSlots;

        // The read, which each storage writes in its own SQL: the documents of the query's scope
        // (its collection, or every collection of its group's identifier) named in `paths`, those
        // whose index entries match the filter at `indexFilter` of query.filters (its field, its
        // element mark for array filters, the kind of its values, and its operator and values), or
        // every document of the scope.
        enum class Read { ByPaths, ByIndex, WholeScope };
        Read read = Read::WholeScope;
        QVariantList paths;
        qsizetype indexFilter = -1;
        // An index read may bring a document once for each value it matched.
        bool mayRepeat = false;
        // The read brings results only, or nearly (no limit to cut them, and no filter it leaves
        // to the candidates but other equalities), so each candidate is decoded whole as it is
        // read and its plan values are taken from its fields; otherwise only the plan values are
        // read, and the candidates that become results are decoded then.
        bool candidatesAreResults = false;
        // Two or more equality filters the index answers equally well (their positions in
        // query.filters); the read uses the first unless the engine finds, by counting their
        // index entries, that another matches fewer (readByIndex).
        QList<qsizetype> equalityFilters;
    };

    // Checks the query; throws BackendError "invalid-argument" when it cannot run.
    static Plan plan(const QueryDefinition& query);
    // The candidates that pass every filter and have every ordering field, in order, cut to the
    // limit: their positions in `candidates`.
    static QList<qsizetype> select(const Plan& plan, const QList<QueryCandidate>& candidates);
    // Makes the plan read through the index entries of the filter at `filterIndex` of
    // plan.query (one FieldIndex::rank ranks above 0).
    static void readByIndex(Plan& plan, qsizetype filterIndex);
    // The values the index read of `plan` matches (one, or those of an "in" or "array-contains-any"
    // filter), all of one kind.
    static QVariantList indexValues(const Plan& plan);

private:
    static QueryDefinition validate(const QueryDefinition& query);
    // The values of the first ordering field as plain numbers (by candidate position), when
    // every kept row has one of a single numeric kind that a double holds exactly.
    static std::optional<QList<double>> plainNumbers(const Plan& plan, const QList<QueryCandidate>& candidates,
                                                     const QList<qsizetype>& rows);
    static void chooseRead(Plan& plan);
};

} // namespace platform
