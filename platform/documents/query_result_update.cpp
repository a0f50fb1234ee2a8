#include "query_result_update.h"

#include "document_path.h"
#include "document_values.h"
#include "query_matching.h"

#include <QStringList>

#include <algorithm>

namespace platform {

namespace dv = document_values;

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
    // The results the commit did not write, in their order. A commit of a few documents is
    // looked for along them: cheaper than hashing every result's path. Paths of another length
    // differ at once (operator==); QStringList::contains would compare their characters.
    constexpr qsizetype kFewChanges = 4;
    const QStringList few = changedPaths.size() <= kFewChanges ? QStringList(changedPaths.cbegin(), changedPaths.cend())
                                                               : QStringList();
    const auto written = [&](const QString& path) {
        if (changedPaths.size() > kFewChanges) {
            return changedPaths.contains(path);
        }
        return std::any_of(few.cbegin(), few.cend(), [&path](const QString& changed) { return changed == path; });
    };
    const bool printed = previousPrints != nullptr && previousPrints->size() == previous.size();
    QList<qsizetype> kept;
    kept.reserve(previous.size());
    QList<size_t> writtenPrints;
    if (printed) {
        writtenPrints.reserve(changedPaths.size());
        for (const QString& path : changedPaths) {
            writtenPrints.append(pathPrint(path));
        }
        std::sort(writtenPrints.begin(), writtenPrints.end());
    }
    for (qsizetype i = 0; i < previous.size(); ++i) {
        // With prints, only a result whose print is that of a written path can be one: its path tells.
        const bool maybeWritten =
            !printed || std::binary_search(writtenPrints.cbegin(), writtenPrints.cend(), previousPrints->at(i));
        if (!maybeWritten || !written(previous.at(i).path())) {
            kept.append(i);
        }
    }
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
        qsizetype high = kept.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (compare(keyed(previous.at(kept.at(middle))), document) < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        places.append(low);
        from = low;
    }

    const std::optional<int>& limit = m_plan.query.limit;
    const qsizetype total = kept.size() + coming.size();
    const qsizetype count = limit ? std::min<qsizetype>(total, std::max(*limit, 0)) : total;
    Outcome outcome;
    outcome.results.reserve(count);
    if (printed) {
        outcome.prints.reserve(count);
    }
    // The changed document in the last place taken, if it is one.
    const Keyed* lastChanged = nullptr;
    for (qsizetype k = 0, next = 0; outcome.results.size() < count; ++k) {
        for (; next < coming.size() && places.at(next) == k && outcome.results.size() < count; ++next) {
            outcome.changed.append(outcome.results.size());
            outcome.results.append(*coming.at(next).document);
            if (printed) {
                outcome.prints.append(pathPrint(outcome.results.constLast().path()));
            }
            lastChanged = &coming.at(next);
        }
        if (k < kept.size() && outcome.results.size() < count) {
            outcome.results.append(previous.at(kept.at(k)));
            if (printed) {
                outcome.prints.append(previousPrints->at(kept.at(k)));
            }
            lastChanged = nullptr;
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
    return outcome;
}

} // namespace platform
