/*
 * Brings two feeds together, the tape's takes and the upload queue, into one status per take and
 * one timer per finished upload row. Both feeds end in review(), which works out the finished jobs
 * anew and makes the timers match them. Nothing is reviewed until the takes have arrived once,
 * because before that each uploaded take would look as if it had left the tape. Statuses outlive
 * the takes they came from, so a take that has left still counts with its last one.
 */
#include "take_upload_rows.h"

#include <app/controllers/detached_task.h>
#include <app/services/film_upload_manager.h>
#include <app/utils/timer_source.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOutcome = 2;

// How far a take's status has come: uploading, then processing, then an outcome.
int stageOf(const QString& status)
{
    if (status == u"ready"_s || status == u"failed"_s) {
        return kOutcome;
    }
    return status == u"processing"_s ? 1 : 0;
}

// Whether a row showing `shown` takes `reported`: a status moves on, and an outcome is final.
bool movesOn(const QString& shown, const QString& reported)
{
    // With "processing" shown, "uploading" is refused (0 < 1) and "ready" is taken (2 >= 1). With
    // "failed" shown nothing more is taken, not even "ready".
    return reported != shown && stageOf(shown) < kOutcome && stageOf(reported) >= stageOf(shown);
}

} // namespace

TakeUploadRows::TakeUploadRows(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    if (!m_dependencies.timers) {
        m_dependencies.timers = qtTimerFactory();
    }
    if (m_dependencies.uploads) {
        connect(m_dependencies.uploads, &FilmUploadManager::changed, this, &TakeUploadRows::review);
    }
}

TakeUploadRows::~TakeUploadRows()
{
    for (const std::shared_ptr<TimerSource>& timer : std::as_const(m_clearing)) {
        timer->stop();
    }
}

void TakeUploadRows::setTakes(const QList<FilmTapeTake>& takes)
{
    m_takesKnown = true;
    m_present.clear();
    bool changed = false;
    for (const FilmTapeTake& take : takes) {
        m_present.insert(take.id);
        const auto known = m_statuses.constFind(take.id);
        if (known == m_statuses.cend() || movesOn(*known, take.status)) {
            m_statuses.insert(take.id, take.status);
            changed = true;
        }
    }
    if (changed) {
        emit statusesChanged();
    }
    // Runs even when no status changed, since a take that left the tape can finish a row too.
    review();
}

void TakeUploadRows::review()
{
    if (!m_dependencies.uploads || !m_takesKnown) {
        return;
    }
    QSet<QString> finished;
    for (const UploadJob& job : m_dependencies.uploads->jobs()) {
        if (job.tapeId != m_dependencies.tapeId || !job.takeId || job.state != UploadJobState::done) {
            continue;
        }
        const bool ready = m_statuses.value(*job.takeId) == u"ready"_s;
        // A take missing from the tape ends its row unless its last known status is "failed".
        const bool gone = !m_present.contains(*job.takeId) && m_statuses.value(*job.takeId) != u"failed"_s;
        if (ready || gone) {
            finished.insert(job.id);
        }
    }
    // Rows that are no longer finished (or no longer there) stop waiting.
    for (auto it = m_clearing.begin(); it != m_clearing.end();) {
        if (!finished.contains(it.key())) {
            it.value()->stop();
            it = m_clearing.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& jobId : std::as_const(finished)) {
        // A job already waiting keeps its first timer, so frequent queue changes do not put its
        // dismissal off.
        if (m_clearing.contains(jobId)) {
            continue;
        }
        std::shared_ptr<TimerSource> timer = m_dependencies.timers();
        m_clearing.insert(jobId, timer);
        QPointer<TakeUploadRows> self(this);
        timer->start(kClearAfterMs, [self, jobId] {
            if (!self) {
                return;
            }
            // After the timer's call has returned: the queue's change that follows drops the timer.
            QMetaObject::invokeMethod(
                self.data(),
                [self, jobId] {
                    if (self && self->m_dependencies.uploads) {
                        detachTask(self->m_dependencies.uploads->dismiss(jobId), self.data(),
                                   u"[TakeUploadRows] dismissing a finished upload failed: "_s);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}
