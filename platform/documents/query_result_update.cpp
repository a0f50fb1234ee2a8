#include "query_result_update.h"

#include "document_path.h"
#include "document_values.h"
#include "query_matching.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace platform {

namespace dv = document_values;

namespace {

// Puts `run` in place of list[from, to): the entries after it move once, by as many places as the
// run is longer or shorter.
template <typename T, typename Run>
void replaceRun(QList<T>& list, qsizetype from, qsizetype to, Run& run)
{
    const qsizetype was = to - from;
    if (run.size() > was) {
        list.insert(to, run.size() - was, T());
    } else if (run.size() < was) {
        list.remove(from + run.size(), was - run.size());
    }
    std::move(run.begin(), run.end(), list.begin() + from);
}

} // namespace

bool QueryResultUpdate::admits(const DocumentSnapshot& document) const
{
    const QList<QueryFilter>& filters = m_plan.query.filters;
    for (qsizetype f = 0; f < filters.size(); ++f) {
        const qsizetype slot = m_plan.filterSlots.at(f);
        const std::optional<QVariant> value =
            slot < 0 ? std::nullopt : dv::valueAt(document.data(), m_plan.fieldSegments.at(slot));
        if (!query_matching::matches(document.path(), value, filters.at(f))) {
            return false;
        }
    }
    // Documents lacking a field the query orders by are left out.
    return std::all_of(m_plan.orderSlots.cbegin(), m_plan.orderSlots.cend(), [&](qsizetype slot) {
        return slot < 0 || dv::valueAt(document.data(), m_plan.fieldSegments.at(slot)).has_value();
    });
}

QueryResultUpdate::Keyed QueryResultUpdate::keyed(const DocumentSnapshot& document) const
{
    Keyed keyed;
    keyed.document = &document;
    keyed.keys.reserve(m_plan.orderSlots.size());
    for (const qsizetype slot : m_plan.orderSlots) {
        keyed.keys.append(slot < 0 ? QVariant()
                                   : dv::valueAt(document.data(), m_plan.fieldSegments.at(slot)).value_or(QVariant()));
    }
    return keyed;
}

int QueryResultUpdate::compare(const Keyed& first, const Keyed& second) const
{
    const QList<QueryOrder>& orders = m_plan.orders;
    for (qsizetype o = 0; o < orders.size(); ++o) {
        const int c = m_plan.orderSlots.at(o) < 0 ? DocumentPath::compare(first.document->path(), second.document->path())
                                                  : dv::compare(first.keys.at(o), second.keys.at(o));
        if (c != 0) {
            return orders.at(o).direction == QueryDirection::Ascending ? c : -c;
        }
    }
    // Ties go by path, in the direction of the last order.
    const int c = DocumentPath::compare(first.document->path(), second.document->path());
    return orders.isEmpty() || orders.last().direction == QueryDirection::Ascending ? c : -c;
}

int QueryResultUpdate::compare(const DocumentSnapshot& first, const Keyed& second) const
{
    const QList<QueryOrder>& orders = m_plan.orders;
    for (qsizetype o = 0; o < orders.size(); ++o) {
        const qsizetype slot = m_plan.orderSlots.at(o);
        const int c = slot < 0 ? DocumentPath::compare(first.path(), second.document->path())
                               : dv::compare(dv::valueAt(first.data(), m_plan.fieldSegments.at(slot)).value_or(QVariant()),
                                             second.keys.at(o));
        if (c != 0) {
            return orders.at(o).direction == QueryDirection::Ascending ? c : -c;
        }
    }
    const int c = DocumentPath::compare(first.path(), second.document->path());
    return orders.isEmpty() || orders.last().direction == QueryDirection::Ascending ? c : -c;
}

QList<size_t> QueryResultUpdate::pathPrints(const QList<DocumentSnapshot>& documents)
{
    QList<size_t> prints;
    prints.reserve(documents.size());
    for (const DocumentSnapshot& document : documents) {
        prints.append(pathPrint(document.path()));
    }
    return prints;
}

std::optional<QueryResultUpdate::Outcome> QueryResultUpdate::apply(const QList<DocumentSnapshot>& previous,
                                                                   const QSet<QString>& changedPaths,
                                                                   QList<DocumentSnapshot> entering,
                                                                   const QList<size_t>* previousPrints) const
{
    QList<DocumentSnapshot> results = previous;
    QList<size_t> prints = previousPrints != nullptr ? *previousPrints : QList<size_t>();
    return applyTaking(results, changedPaths, std::move(entering), previousPrints != nullptr ? &prints : nullptr);
}

std::optional<QueryResultUpdate::Outcome> QueryResultUpdate::applyTaking(QList<DocumentSnapshot>& previous,
                                                                         const QSet<QString>& changedPaths,
                                                                         QList<DocumentSnapshot> entering,
                                                                         QList<size_t>* previousPrints) const
{
    // The results the commit wrote. A commit of a few documents is looked for along them:
    // cheaper than hashing every result's path. Paths of another length differ at once
    // (operator==); QStringList::contains would compare their characters.
    constexpr qsizetype kFewChanges = 4;
    QVarLengthArray<const QString*, kFewChanges> few;
    if (changedPaths.size() <= kFewChanges) {
        for (const QString& path : changedPaths) {
            few.append(&path);
        }
    }
    const auto written = [&](const QString& path) {
        if (changedPaths.size() > kFewChanges) {
            return changedPaths.contains(path);
        }
        return std::any_of(few.cbegin(), few.cend(), [&path](const QString* changed) { return *changed == path; });
    };
    const bool printed = previousPrints != nullptr && previousPrints->size() == previous.size();
    QVarLengthArray<size_t, 2 * kFewChanges> writtenPrints;
    if (printed) {
        writtenPrints.reserve(changedPaths.size());
        for (const QString& path : changedPaths) {
            writtenPrints.append(pathPrint(path));
        }
        std::sort(writtenPrints.begin(), writtenPrints.end());
    }
    // Their positions among the previous results, in order.
    QList<qsizetype> writtenPositions;
    if (printed && writtenPrints.size() <= kFewChanges) {
        // With prints, only a result whose print is that of a written path can be one: its path
        // tells. A few prints are each looked for along the array of prints.
        QVarLengthArray<qsizetype, 2 * kFewChanges> candidates;
        const size_t* const begin = previousPrints->constData();
        const size_t* const end = begin + previousPrints->size();
        for (const size_t print : std::as_const(writtenPrints)) {
            for (const size_t* at = std::find(begin, end, print); at != end; at = std::find(at + 1, end, print)) {
                candidates.append(at - begin);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const qsizetype i : std::as_const(candidates)) {
            if (written(previous.at(i).path())) {
                writtenPositions.append(i);
            }
        }
    } else {
        for (qsizetype i = 0; i < previous.size(); ++i) {
            const bool maybeWritten =
                !printed || std::binary_search(writtenPrints.cbegin(), writtenPrints.cend(), previousPrints->at(i));
            if (maybeWritten && written(previous.at(i).path())) {
                writtenPositions.append(i);
            }
        }
    }
    // The results the commit did not write keep their order. Of few written ones, the kept one
    // at an index is found by counting the written ones before it; of more, from a list.
    const bool fewChanged = writtenPositions.size() <= kFewChanges && entering.size() <= kFewChanges;
    QList<qsizetype> kept;
    if (!fewChanged) {
        kept.reserve(previous.size() - writtenPositions.size());
        for (qsizetype i = 0, w = 0; i < previous.size(); ++i) {
            if (w < writtenPositions.size() && writtenPositions.at(w) == i) {
                ++w;
            } else {
                kept.append(i);
            }
        }
    }
    const auto keptAt = [&](qsizetype k) {
        if (!fewChanged) {
            return kept.at(k);
        }
        qsizetype at = k;
        for (const qsizetype position : std::as_const(writtenPositions)) {
            if (position > at) {
                break;
            }
            ++at;
        }
        return at;
    };
    const qsizetype keptCount = previous.size() - writtenPositions.size();

    QList<Keyed> coming;
    coming.reserve(entering.size());
    for (const DocumentSnapshot& document : std::as_const(entering)) {
        coming.append(keyed(document));
    }
    std::sort(coming.begin(), coming.end(), [this](const Keyed& a, const Keyed& b) { return compare(a, b) < 0; });
    // Each changed document goes before the first kept one that it precedes: a search among the
    // kept ones after the place of the one before it.
    QList<qsizetype> places;
    places.reserve(coming.size());
    qsizetype from = 0;
    for (const Keyed& document : std::as_const(coming)) {
        qsizetype low = from;
        qsizetype high = keptCount;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (compare(previous.at(keptAt(middle)), document) < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        places.append(low);
        from = low;
    }

    const std::optional<int>& limit = m_plan.query.limit;
    const qsizetype total = keptCount + coming.size();
    const qsizetype count = limit ? std::min<qsizetype>(total, std::max(*limit, 0)) : total;
    // The changed document in the last place taken, if it is one: the one that comes after as many
    // kept ones as its place and the changed ones before it.
    const Keyed* lastChanged = nullptr;
    for (qsizetype next = 0; next < coming.size(); ++next) {
        if (places.at(next) + next == count - 1) {
            lastChanged = &coming.at(next);
        }
    }
    if (limit && *limit > 0 && previous.size() >= *limit) {
        // The limit was full, so documents that never were results may follow its last one: the
        // results are known only when every place is taken, the last by a document that comes no
        // later than the last result did (the kept ones all do).
        if (total < *limit || (lastChanged && compare(*lastChanged, keyed(previous.constLast())) > 0)) {
            return std::nullopt;
        }
    }
    if (fewChanged) {
        return replaceFew(previous, printed ? previousPrints : nullptr, writtenPositions, coming, places, count, keptAt);
    }

    Outcome outcome;
    outcome.results.reserve(count);
    if (printed) {
        outcome.prints.reserve(count);
    }
    qsizetype keptTaken = 0;
    for (qsizetype k = 0, next = 0; outcome.results.size() < count; ++k) {
        for (; next < coming.size() && places.at(next) == k && outcome.results.size() < count; ++next) {
            outcome.changed.append(outcome.results.size());
            outcome.results.append(*coming.at(next).document);
            if (printed) {
                outcome.prints.append(pathPrint(outcome.results.constLast().path()));
            }
        }
        if (k < kept.size() && outcome.results.size() < count) {
            outcome.results.append(previous.at(kept.at(k)));
            if (printed) {
                outcome.prints.append(previousPrints->at(kept.at(k)));
            }
            keptTaken = k + 1;
        }
    }
    for (const qsizetype position : std::as_const(writtenPositions)) {
        outcome.left.append(previous.at(position));
    }
    for (qsizetype k = keptTaken; k < kept.size(); ++k) {
        outcome.left.append(previous.at(kept.at(k)));
    }
    previous = QList<DocumentSnapshot>();
    if (printed) {
        *previousPrints = QList<size_t>();
    }
    return outcome;
}

template <typename KeptAt>
QueryResultUpdate::Outcome QueryResultUpdate::replaceFew(QList<DocumentSnapshot>& previous, QList<size_t>* previousPrints,
                                                         const QList<qsizetype>& writtenPositions,
                                                         const QList<Keyed>& coming, const QList<qsizetype>& places,
                                                         qsizetype count, const KeptAt& keptAt) const
{
    // The previous results are taken whole (copied only when another list shares them), and only
    // the run from the first result written or place taken to the last is made again: the results
    // before it stay where they are, and those after it move once.
    Outcome outcome;
    outcome.results = std::exchange(previous, QList<DocumentSnapshot>());
    const bool printed = previousPrints != nullptr;
    if (printed) {
        outcome.prints = std::exchange(*previousPrints, QList<size_t>());
    }
    // The coming documents whose places fall within the count (their places run on).
    qsizetype taken = 0;
    while (taken < coming.size() && places.at(taken) + taken < count) {
        ++taken;
    }
    if (!writtenPositions.isEmpty() || taken > 0) {
        qsizetype from = outcome.results.size();
        qsizetype to = 0;
        if (!writtenPositions.isEmpty()) {
            from = writtenPositions.constFirst();
            to = writtenPositions.constLast() + 1;
        }
        if (taken > 0) {
            from = std::min(from, keptAt(places.constFirst()));
            to = std::max(to, keptAt(places.at(taken - 1)));
        }
        QVarLengthArray<DocumentSnapshot, 8> run;
        QVarLengthArray<size_t, 8> runPrints;
        DocumentSnapshot* results = outcome.results.data();
        const auto takeComing = [&](qsizetype next) {
            outcome.changed.append(from + run.size());
            run.append(*coming.at(next).document);
            if (printed) {
                runPrints.append(pathPrint(coming.at(next).document->path()));
            }
        };
        // No result before `from` was written: the first result of the run is the kept one at `from`.
        qsizetype keptIndex = from;
        qsizetype written = 0;
        qsizetype next = 0;
        for (qsizetype at = from; at < to; ++at) {
            if (written < writtenPositions.size() && writtenPositions.at(written) == at) {
                outcome.left.append(std::move(results[at]));
                ++written;
                continue;
            }
            for (; next < taken && places.at(next) == keptIndex; ++next) {
                takeComing(next);
            }
            run.append(std::move(results[at]));
            if (printed) {
                runPrints.append(outcome.prints.at(at));
            }
            ++keptIndex;
        }
        for (; next < taken && places.at(next) == keptIndex; ++next) {
            takeComing(next);
        }
        replaceRun(outcome.results, from, to, run);
        if (printed) {
            replaceRun(outcome.prints, from, to, runPrints);
        }
    }
    if (outcome.results.size() > count) {
        for (qsizetype at = count; at < outcome.results.size(); ++at) {
            outcome.left.append(std::move(outcome.results[at]));
        }
        outcome.results.resize(count);
        if (printed) {
            outcome.prints.resize(count);
        }
    }
    return outcome;
}

} // namespace platform
