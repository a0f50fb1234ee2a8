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
// engine runs the plan's statement and hands the candidates back.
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

        // The read. The statement answers path, data, create_us, update_us and version; ?1 is the
        // number of the collection path (or, for a group query, of the collection identifier);
        // with `indexField` set, ?2 is the number of that field; `parameters` follow.
        QString sql;
        QString indexField;
        QVariantList parameters;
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
    // The condition that keeps a read of the field index (as f) to the query's documents: those
    // of its collection (number ?1), or of every collection of its group's identifier (?1).
    static QString indexScope(const QueryDefinition& query);

private:
    static QueryDefinition validate(const QueryDefinition& query);
    // The values of the first ordering field as plain numbers (by candidate position), when
    // every kept row has one of a single numeric kind that a double holds exactly.
    static std::optional<QList<double>> plainNumbers(const Plan& plan, const QList<QueryCandidate>& candidates,
                                                     const QList<qsizetype>& rows);
    static void chooseRead(Plan& plan);
};

} // namespace platform
