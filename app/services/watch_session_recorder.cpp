/*
 * Turns playback ticks into session documents. setTarget() picks the session that ticks are
 * credited to, and setTarget(), tick(), flush() and dispose() can each start flushRound(), which
 * collects the sessions with something to write and passes them one at a time to writeSession().
 * Rounds are coroutines that share the State with the recorder, so targets may change and ticks
 * may arrive while a write is waiting. The flags in State keep rounds from overlapping; no lock
 * guards them, so the calls belong on one thread.
 */
#include "watch_session_recorder.h"

#include <app/utils/soft_assert.h>

#include <platform/auth/auth_backend.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/field_value.h>
#include <platform/log.h>

#include <QList>
#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

// One target's accounting and its session document.
struct WatchSessionRecorder::Session {
    WatchTargetKey target;
    WatchAccumulator accumulator;
    QString sessionId;
    // The session document has been written once.
    bool created = false;
    // Seconds already recorded in a continued session.
    double baseSeconds = 0.0;
    // A retired session whose last write failed, to be tried again with the next round.
    bool unwritten = false;
    // The length of the target's film as its document gives it, once read.
    std::optional<double> filmSeconds;
};

// Everything a write round needs, shared with the rounds in flight so that they finish even when
// the recorder is gone.
struct WatchSessionRecorder::State {
    // Weak: a round still writing when the app closes finds nobody signed in at its next step.
    QPointer<platform::CloudApp> app;
    platform::DocumentStore store;
    // Not owned: the clock must outlive the recorder and the rounds still in flight, which read it
    // too.
    const platform::Clock* clock = nullptr;
    std::shared_ptr<RecentWatchSessions> recent;
    // Shared, because a round may still be writing this session after setTarget() has put another
    // in its place.
    std::shared_ptr<Session> current;
    // Targets left behind with seconds not yet written.
    QList<std::shared_ptr<Session>> retired;
    // True from the start of a round to its end, across its waits. Calls that come meanwhile set
    // flushAgain, so however many there are, they lead to one more round.
    bool flushing = false;
    bool flushAgain = false;

    std::optional<QString> uid() const
    {
        if (!app) {
            return std::nullopt;
        }
        const std::optional<platform::AuthUser> user = app->auth().currentUser();
        return user && !user->uid.isEmpty() ? std::optional<QString>(user->uid) : std::nullopt;
    }

    // A retired session also counts when its last write failed, even with nothing pending, since
    // no further ticks will come to bring it up again.
    bool hasWork() const
    {
        if (current && current->accumulator.pendingSec() > 0.0) {
            return true;
        }
        for (const std::shared_ptr<Session>& session : retired) {
            if (session->accumulator.pendingSec() > 0.0 || session->unwritten) {
                return true;
            }
        }
        return false;
    }
};

WatchSessionRecorder::WatchSessionRecorder(Options options) : m_state(std::make_shared<State>())
{
    m_state->app = options.app;
    GW_SOFT_ASSERT(options.app != nullptr, "a WatchSessionRecorder needs a cloud app");
    if (options.app != nullptr) {
        m_state->store = options.app->firestore();
    }
    m_state->clock = options.clock != nullptr ? options.clock : &platform::Clock::system();
    m_state->recent = options.recent ? std::move(options.recent) : std::make_shared<RecentWatchSessions>();
}

// Gives up only the recorder's own hold on the state; a waiting round has its own and goes on.
WatchSessionRecorder::~WatchSessionRecorder() = default;

void WatchSessionRecorder::setTarget(WatchTargetKey key)
{
    State& state = *m_state;
    if (state.current && state.current->target == key) {
        return;
    }
    if (state.current && state.current->accumulator.pendingSec() > 0.0) {
        state.retired.append(state.current);
    }
    state.current.reset();

    // Going back to a target whose last seconds are still waiting for their write: continue it.
    for (qsizetype i = 0; i < state.retired.size(); ++i) {
        if (state.retired.at(i)->target == key) {
            // Taken out of the list, so a session is never both current and retired. It is the
            // same object, so its pending seconds and furthest position carry on.
            state.current = state.retired.takeAt(i);
            break;
        }
    }
    if (!state.current) {
        auto session =
            std::make_shared<Session>(Session{key, WatchAccumulator(), QString(), false, 0.0, false, std::nullopt});
        const std::optional<RecentWatchSessions::Record> recent = state.recent->find(key.key());
        // The limit itself still counts: a session last written at 1,000,000 ms is continued at
        // 1,300,000 ms, but at 1,300,001 ms a new one begins.
        if (recent && state.clock->nowMs() - recent->lastMs <= kResumeWindowMs) {
            session->sessionId = recent->sessionId;
            // Sends the next write down the update path, which leaves the document's startedAt as
            // it was.
            session->created = true;
            session->baseSeconds = recent->seconds;
        } else {
            // Only the id is settled here; the document is written by the first writeSession() for
            // this session.
            session->sessionId =
                state.store.collection(u"filmWatch/%1/sessions"_s.arg(key.teamId())).doc().id();
        }
        state.current = std::move(session);
    }
    if (!state.retired.isEmpty()) {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without being
        // awaited, so changing the target does not wait for the write.
        flushRound(m_state);
    }
}

void WatchSessionRecorder::tick(bool isPlaying, double positionSec)
{
    if (!m_state->current) {
        return;
    }
    WatchAccumulator& accumulator = m_state->current->accumulator;
    accumulator.tick(m_state->clock->nowMs(), isPlaying, positionSec);
    if (accumulator.isFlushDue()) {
        flushRound(m_state);
    }
}

QCoro::Task<void> WatchSessionRecorder::flush()
{
    return flushRound(m_state);
}

void WatchSessionRecorder::breakStreak()
{
    if (m_state->current) {
        m_state->current->accumulator.breakStreak();
    }
}

// The same round as flush(). The target stays set and nothing is closed, so later ticks would
// still be credited.
QCoro::Task<void> WatchSessionRecorder::dispose()
{
    return flushRound(m_state);
}

std::optional<WatchTargetKey> WatchSessionRecorder::target() const
{
    return m_state->current ? std::optional<WatchTargetKey>(m_state->current->target) : std::nullopt;
}

// Borrowed: a later setTarget() may free the session it points into.
const WatchAccumulator* WatchSessionRecorder::accumulator() const
{
    return m_state->current ? &m_state->current->accumulator : nullptr;
}

std::optional<QString> WatchSessionRecorder::sessionId() const
{
    return m_state->current ? std::optional<QString>(m_state->current->sessionId) : std::nullopt;
}

bool WatchSessionRecorder::isFlushing() const
{
    return m_state->flushing;
}

// Takes the state by value so that the coroutine holds its own share; a reference could dangle
// once the recorder is gone.
QCoro::Task<void> WatchSessionRecorder::flushRound(std::shared_ptr<State> state)
{
    const std::optional<QString> uid = state->uid();
    if (!uid || !state->hasWork()) {
        co_return;
    }
    // No wait lies between this test and setting the flag, so two calls on one thread cannot both
    // get past it.
    if (state->flushing) {
        state->flushAgain = true;
        co_return;
    }
    state->flushing = true;
    // Left-behind targets first, then the current one; each write awaited before the next.
    QList<std::shared_ptr<Session>> due;
    // Collected into a list of its own, because setTarget() may change `retired` while a write
    // below is waiting.
    for (const std::shared_ptr<Session>& session : std::as_const(state->retired)) {
        if (session->accumulator.pendingSec() > 0.0 || session->unwritten) {
            due.append(session);
        }
    }
    if (state->current && state->current->accumulator.pendingSec() > 0.0) {
        due.append(state->current);
    }
    for (const std::shared_ptr<Session>& session : std::as_const(due)) {
        const bool written = co_await writeSession(state, session, *uid);
        // Asked after the wait, since the session may have been retired or made current again in
        // the meantime.
        const bool retired = state->retired.contains(session);
        session->unwritten = retired && !written;
        // Seconds ticked in during the write, while the session was still current, keep it listed:
        // with 4 s pending it stays for the next round although this write succeeded.
        if (retired && written && session->accumulator.pendingSec() <= 0.0) {
            state->retired.removeOne(session);
        }
    }
    // Cleared before the follow-up call, which would otherwise find a round running, set
    // flushAgain and return without writing.
    state->flushing = false;
    if (std::exchange(state->flushAgain, false)) {
        flushRound(state);
    }
}

namespace {

std::optional<double> numberOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        return value.toDouble();
    }
    return std::nullopt;
}

// The length of a session's film as the backend judges it: a video's `durationSeconds`, a clip's
// the span its media holds (`mediaSpan`).
std::optional<double> filmLengthOf(const platform::DocumentSnapshot& film)
{
    if (const std::optional<double> duration = numberOf(film.get(u"durationSeconds"_s))) {
        return duration;
    }
    const QVariantMap span = film.get(u"mediaSpan"_s).toMap();
    const std::optional<double> start = numberOf(span.value(u"startSec"_s));
    const std::optional<double> end = numberOf(span.value(u"endSec"_s));
    // A span from 12.5 to 20.0 gives 7.5 s. An empty or reversed span gives no length, and the
    // figures then go unclamped.
    if (start && end && *end > *start) {
        return *end - *start;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> WatchSessionRecorder::writeSession(std::shared_ptr<State> state, std::shared_ptr<Session> session,
                                                     QString uid)
{
    // Everything written is taken before the wait, so a target change meanwhile mixes nothing.
    const WatchTargetKey target = session->target;
    double seconds = session->baseSeconds + session->accumulator.takeFlush();
    double maxPosition = session->accumulator.maxPositionSec();
    const std::optional<QString> filmPath = target.filmPath();
    if (!session->filmSeconds && filmPath) {
        try {
            const platform::DocumentSnapshot film = co_await state->store.doc(*filmPath).get();
            // Kept in the session, so once a length is known later writes skip this read.
            session->filmSeconds = filmLengthOf(film);
        } catch (const std::exception& error) {
            platform::logLine(u"[WatchSessionRecorder] flush failed (non-fatal): "_s + QString::fromUtf8(error.what()));
            // Without the length the figures cannot be clamped, so this write is given up and
            // counts as failed.
            co_return false;
        }
    }
    // The backend takes no figure past the film's length: seconds watched again within one
    // session (or one continued) count the film at most once.
    if (session->filmSeconds) {
        // With 200 s from before, 50 s credited now and a film of 240 s, the sum of 250 is written
        // as 240.
        seconds = std::min(seconds, *session->filmSeconds);
        maxPosition = std::min(maxPosition, *session->filmSeconds);
    }
    const qint64 nowMs = state->clock->nowMs();
    const QString sessionId = session->sessionId;
    const bool created = session->created;
    const platform::DocumentReference document =
        state->store.collection(u"filmWatch/%1/sessions"_s.arg(target.teamId())).doc(sessionId);
    try {
        if (created) {
            QVariantMap fields;
            fields.insert(u"secondsWatched"_s, seconds);
            fields.insert(u"maxPositionSec"_s, maxPosition);
            fields.insert(u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp());
            co_await document.update(fields);
        } else {
            QVariantMap fields;
            fields.insert(u"teamId"_s, target.teamId());
            fields.insert(u"uid"_s, uid);
            fields.insert(u"gameId"_s, target.gameId());
            // A missing cut or tape is written as an explicit null, while a missing videoId leaves
            // its key out.
            fields.insert(u"cutId"_s, target.cutId() ? QVariant(*target.cutId()) : QVariant());
            fields.insert(u"tapeId"_s, target.tapeId() ? QVariant(*target.tapeId()) : QVariant());
            fields.insert(u"source"_s, target.source());
            if (target.videoId()) {
                fields.insert(u"videoId"_s, *target.videoId());
            }
            fields.insert(u"secondsWatched"_s, seconds);
            fields.insert(u"maxPositionSec"_s, maxPosition);
            fields.insert(u"startedAt"_s, platform::FieldValue::serverTimestamp());
            fields.insert(u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp());
            co_await document.set(fields, platform::SetMode::Merge);
            // Set only after success: a first write that failed is repeated in full under the same
            // id, so it makes no second document.
            session->created = true;
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[WatchSessionRecorder] flush failed (non-fatal): "_s + QString::fromUtf8(error.what()));
        co_return false;
    }
    // Only a write that succeeded is remembered. The clamped seconds become baseSeconds if the
    // session is continued, and nowMs starts the resume window.
    state->recent->remember(target.key(), RecentWatchSessions::Record{nowMs, seconds, sessionId});
    co_return true;
}
