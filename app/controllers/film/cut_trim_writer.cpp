/*
 * Collects fast trim presses per cut and writes them one after another. A press updates the cut's
 * entry in the table and starts a write if none is running; when a write ends, runWrite either
 * starts the next one, drops the entry or marks it settled. Settled entries stay until the next
 * stream delivery removes them, so a press in between still builds on the newest range.
 */
#include "cut_trim_writer.h"

#include <app/controllers/detached_task.h>
#include <app/models/film/cut_planning.h>
#include <app/models/film/trim_sheet_texts.h>
#include <app/services/film_service_exception.h>

#include <QPointer>

CutTrimWriter::CutTrimWriter(Write write, QObject* parent) : QObject(parent), m_write(std::move(write)) {}

CutTrimWriter::~CutTrimWriter() = default;

std::optional<TimeSpan> CutTrimWriter::press(const FilmCut& stored, double durationSec, double startDelta,
                                             double endDelta)
{
    // Presses add up because the pending range replaces the stored one: with 10.0 stored and two
    // presses of 0.1, the second starts from 10.1 and gives 10.2, even if the stream still says
    // 10.0.
    FilmCut base = stored;
    const auto found = m_entries.constFind(stored.id);
    if (found != m_entries.cend()) {
        base.startSec = found->range.start;
        base.endSec = found->range.end;
    }
    const TimeSpan trimmed = trimRange(base, durationSec, startDelta, endDelta);
    const TimeSpan range = storedTrimRange(trimmed.start, trimmed.end);
    if (wholeMilliseconds(range.start) == wholeMilliseconds(base.startSec)
        && wholeMilliseconds(range.end) == wholeMilliseconds(base.endSec)) {
        return std::nullopt;
    }
    Entry& entry = m_entries[stored.id];
    entry.range = range;
    // A new press reopens a settled entry; otherwise the next delivery would erase it while its
    // write is still running.
    entry.settled = false;
    if (!entry.inFlight) {
        writeNext(stored.id);
    }
    return range;
}

namespace {

bool sameMilliseconds(const TimeSpan& a, const TimeSpan& b)
{
    return wholeMilliseconds(a.start) == wholeMilliseconds(b.start) && wholeMilliseconds(a.end) == wholeMilliseconds(b.end);
}

} // namespace

void CutTrimWriter::cutsDelivered(const QList<FilmCut>& cuts)
{
    // Mostly no trim is under way: the empty table is left as it is (walking it for changes would
    // make it a table of its own).
    if (m_entries.isEmpty()) {
        return;
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->settled) {
            it = m_entries.erase(it);
            continue;
        }
        // Reset first, so a cut absent from this delivery keeps no value from an earlier one.
        it->delivered.reset();
        for (const FilmCut& cut : cuts) {
            if (cut.id == it.key()) {
                it->delivered = TimeSpan{cut.startSec, cut.endSec};
                break;
            }
        }
        ++it;
    }
}

std::optional<TimeSpan> CutTrimWriter::pending(const QString& cutId) const
{
    const auto found = m_entries.constFind(cutId);
    return found != m_entries.cend() ? std::optional<TimeSpan>(found->range) : std::nullopt;
}

bool CutTrimWriter::isWriting() const
{
    for (const Entry& entry : m_entries) {
        if (entry.inFlight) {
            return true;
        }
    }
    return false;
}

void CutTrimWriter::writeNext(const QString& cutId)
{
    Entry& entry = m_entries[cutId];
    // Marked before the task is created, because a QCoro task runs at once up to its first wait
    // and runWrite clears the mark when it ends.
    entry.inFlight = entry.range;
    ++m_writesStarted;
    detachTask(runWrite(cutId, entry.range), this, QString());
}

QCoro::Task<void> CutTrimWriter::runWrite(QString cutId, TimeSpan range)
{
    QPointer<CutTrimWriter> self(this);
    QString failure;
    try {
        QCoro::Task<void> write = m_write(cutId, range);
        co_await std::move(write);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    if (!self) {
        co_return;
    }
    // Looked up again after the wait, since presses and deliveries may have changed the table
    // meanwhile.
    const auto found = m_entries.find(cutId);
    if (found == m_entries.end()) {
        co_return;
    }
    found->inFlight.reset();
    if (!failure.isEmpty()) {
        // Presses made during the failed write go too; the next press starts from the stored
        // range.
        m_entries.erase(found);
        emit failed(cutId, failure);
        co_return;
    }
    // If 10.1 was being written while presses moved on to 10.2 and 10.3, 10.3 is written now and
    // 10.2 is skipped.
    if (!(found->range == range)) {
        writeNext(cutId);
        co_return;
    }
    if (found->delivered && sameMilliseconds(*found->delivered, range)) {
        // The stream brought this range before the write was acknowledged: nothing is pending.
        m_entries.erase(found);
    } else {
        found->settled = true;
    }
    emit settled(cutId);
}
