#pragma once

#include "document_snapshot.h"
#include "query_planner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// Brings a query's last results up to date after a commit from the documents the commit changed
// alone: the results it did not write keep their places and values (a document's place among them
// is found by comparing it with a few of them), and only the changed documents are judged by the
// filters and placed by the ordering. It touches no storage and no access rules: the engine reads
// the changed documents and judges the ones that become results.
//
// A query with a limit that was full may have to take in documents that were never among its
// results (one left, or one moved past the last): then nothing is answered, and the query has to
// run whole.
class QueryResultUpdate {
public:
    struct Outcome {
        QList<DocumentSnapshot> results;
        // Positions in `results` of the changed documents (not yet judged by the access rules).
        QList<qsizetype> changed;
        // The prints of the results' paths (pathPrint), when those of `previous` were given.
        QList<size_t> prints;
        // The previous results that `results` no longer holds (the written ones, and those a limit
        // pushed out), in no particular order.
        QList<DocumentSnapshot> left;
    };

    explicit QueryResultUpdate(const QueryPlanner::Plan& plan) : m_plan(plan) {}

    // Whether the document, as it stands now, is a result of the query when the limit is left
    // aside: it passes every filter and has every field the query orders by.
    bool admits(const DocumentSnapshot& document) const;

    // `previous`: the query's results before the commit, in order. `changedPaths`: every document
    // the commit wrote. `entering`: those of them that exist and are admitted now, in any order.
    // `previousPrints`, when given, holds the print of each previous result's path, in order: the
    // written results are then found among numbers in one array, not texts scattered in memory,
    // and the outcome holds the prints of its results.
    std::optional<Outcome> apply(const QList<DocumentSnapshot>& previous, const QSet<QString>& changedPaths,
                                 QList<DocumentSnapshot> entering,
                                 const QList<size_t>* previousPrints = nullptr) const;
    // The same, taking `previous` (and `*previousPrints`, when they are used) into the outcome
    // when there is one: a list no one else holds is then changed in place rather than copied.
    // Without an outcome both are left as they were.
    std::optional<Outcome> applyTaking(QList<DocumentSnapshot>& previous, const QSet<QString>& changedPaths,
                                       QList<DocumentSnapshot> entering, QList<size_t>* previousPrints = nullptr) const;

    // A number kept beside each result for its path: equal paths have equal prints (unequal
    // prints, unequal paths; equal prints are confirmed by the paths themselves).
    static size_t pathPrint(const QString& path) { return qHash(path, size_t(0)); }
    static QList<size_t> pathPrints(const QList<DocumentSnapshot>& documents);

private:
    struct Keyed {
        const DocumentSnapshot* document = nullptr;
        // The values of the ordering fields (an empty entry for an order by the identifier).
        QList<QVariant> keys;
    };
    Keyed keyed(const DocumentSnapshot& document) const;
    // Negative when `first` comes before `second` in the query's order, as the planner sorts.
    int compare(const Keyed& first, const Keyed& second) const;
    // The same for a document whose ordering values are not taken out beforehand.
    int compare(const DocumentSnapshot& first, const Keyed& second) const;
    // The outcome when few results were written and few documents come: the previous results
    // (taken) with those written taken out and those coming put in place, `coming` in order,
    // `places` their places among the results kept and `keptAt` the index among the previous
    // results of a kept one (as apply finds them).
    template <typename KeptAt>
    Outcome replaceFew(QList<DocumentSnapshot>& previous, QList<size_t>* previousPrints,
                       const QList<qsizetype>& writtenPositions, const QList<Keyed>& coming,
                       const QList<qsizetype>& places, qsizetype count, const KeptAt& keptAt) const;

    const QueryPlanner::Plan& m_plan;
};

} // namespace platform
