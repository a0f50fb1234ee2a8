/*
 * Plays the film behind a take, one recorder item at a time, and keeps playback within that item's
 * cut. Loading an item resets the drawing, opens a player or reuses the one already open on the
 * same video, then seeks to the cut's start. From there player ticks pause the film at the stop
 * point and announce position changes, while the transport methods act on the same player. Loads
 * can overlap, so two counters decide whether a load that has waited may still touch the stage.
 * Closing is final: later loads return false at once.
 */
#include <app/controllers/film/take_recorder_stage.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/open_video_player.h>
#include <app/models/film/film_fmt_duration.h>

#include <platform/log.h>

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Rounds to the nearest millisecond so that seeks and elapsed times carry no finer fraction:
// 12.34567 becomes 12346 / 1000 = 12.346.
double wholeMs(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace

TakeRecorderStage::TakeRecorderStage(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    TelestrationController::Dependencies drawing;
    drawing.teamId = m_dependencies.teamId;
    drawing.isShown = [this] { return isShown(); };
    m_telestration = new TelestrationController(std::move(drawing), this);
    m_telestration->setWidth(kStrokeWidth);
    m_telestration->begin(0.0);
    connect(m_telestration, &TelestrationController::changed, this, &TakeRecorderStage::changed);
}

TakeRecorderStage::~TakeRecorderStage()
{
    close();
}

bool TakeRecorderStage::isShown() const
{
    // An absent callback counts as shown, but closing overrides whatever the callback says.
    return !m_closed && (!m_dependencies.isShown || m_dependencies.isShown());
}

bool TakeRecorderStage::isPlayItem() const
{
    return m_item && !m_item->isIntro();
}

void TakeRecorderStage::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Makes a load still waiting for its token, player or seek fail its generation check when it
    // resumes.
    ++m_loadGeneration;
    detachPlayer();
}

void TakeRecorderStage::detachPlayer()
{
    // The tick connection goes before the player does, and clearing the video id forces the next
    // play item to open a new player.
    QObject::disconnect(m_tick);
    m_tick = {};
    m_loadedVideoId.clear();
    // Deleting a player never blocks the event loop.
    m_player.reset();
}

// Returns true only if this item is ready and still the latest one requested. The load generation
// tracks the player being opened, whereas the item count tracks requests, including those that
// reuse the player.
QCoro::Task<bool> TakeRecorderStage::loadItem(RecorderItem item)
{
    if (m_closed) {
        co_return false;
    }
    // The stage may be deleted during a wait, so this pointer has to be tested before any member
    // is read after a co_await.
    QPointer<TakeRecorderStage> self(this);
    const int load = ++m_itemLoads;
    m_item = item;
    m_loadError.reset();
    // A fresh drawing for every item.
    m_telestration->begin(item.cut ? item.cut->startSec : 0.0);
    emit changed();
    if (item.isIntro()) {
        // An intro only pauses the player. Keeping it open lets a following play from the same
        // video skip the reload.
        if (m_player) {
            m_player->pause();
        }
        m_stopPoint.reset();
        emit changed();
        co_return true;
    }
    const FilmCut cut = *item.cut;
    const auto found = m_dependencies.videos.constFind(cut.videoId);
    if (found == m_dependencies.videos.constEnd() || found->status != FilmVideoStatus::ready) {
        // The earlier item's player stays paused and unused while the error shows.
        if (m_player) {
            m_player->pause();
        }
        m_loadError = QString::fromUtf16(kFilmNotReady);
        emit changed();
        co_return false;
    }
    const FilmVideo video = *found;
    if (m_loadedVideoId != video.id || !m_player) {
        // Taking a new generation before the old player is released makes any earlier load that is
        // still waiting give up.
        const int generation = ++m_loadGeneration;
        detachPlayer();
        emit changed();
        std::unique_ptr<platform::VideoPlayer> opened;
        try {
            if (video.muxPlaybackId && m_dependencies.playbackToken && m_dependencies.playbackUrl) {
                // These copies live in the coroutine, so the callables and the team id outlast the
                // stage if it is deleted during a wait.
                const auto tokenOf = m_dependencies.playbackToken;
                const auto urlOf = m_dependencies.playbackUrl;
                const platform::VideoPlayerFactory makePlayer = m_dependencies.makePlayer;
                const QString teamId = m_dependencies.teamId;
                const QString token = co_await tokenOf(teamId, video.id);
                if (!self || generation != m_loadGeneration || !isShown()) {
                    co_return false;
                }
                const QUrl address(urlOf(*video.muxPlaybackId, token));
                const QString tag = u"TakeRecorderScreen"_s;
                opened = co_await openVideoPlayer(makePlayer, address, tag);
            }
        } catch (const std::exception& error) {
            // The exception ends here; the player stays null and the check below turns it into the
            // load error, as it does when the video has no playback id.
            platform::logLine(u"[TakeRecorderScreen] loading a play's film failed: "_s + QString::fromUtf8(error.what()));
        }
        if (!self || generation != m_loadGeneration || !isShown()) {
            // Overtaken or closed: this load's player goes with it.
            co_return false;
        }
        if (!opened) {
            m_loadError = QString::fromUtf16(kFilmLoadFailed);
            emit changed();
            co_return false;
        }
        m_player = std::move(opened);
        m_tick = connect(m_player.get(), &platform::VideoPlayer::tick, this, [this] { onTick(); });
        m_loadedVideoId = video.id;
        emit changed();
    }
    // Set on the reuse path too, since two cuts of one video usually end at different times.
    m_stopPoint = cut.endSec;
    const int generation = m_loadGeneration;
    platform::VideoPlayer* player = m_player.get();
    co_await player->seek(wholeMs(cut.startSec));
    if (!self || !isShown() || generation != m_loadGeneration) {
        co_return false;
    }
    emit changed();
    // Two items on the same video share a generation, so only the item count shows that a newer
    // request arrived during the seek.
    co_return load == m_itemLoads;
}

platform::VideoPlayer* TakeRecorderStage::player() const
{
    // Hides a player that is kept open behind an error or an intro, so callers getting a non-null
    // result may rely on the item having a cut.
    return m_loadError || !isPlayItem() ? nullptr : m_player.get();
}

bool TakeRecorderStage::isPlaying() const
{
    platform::VideoPlayer* p = player();
    return p != nullptr && p->isPlaying();
}

double TakeRecorderStage::positionSec() const
{
    platform::VideoPlayer* p = player();
    if (p != nullptr && p->status() == platform::VideoPlayer::Status::Ready) {
        return p->position();
    }
    // Until the player is ready, the cut's start stands in, which keeps the slider at its left
    // end.
    if (isPlayItem()) {
        return m_item->cut->startSec;
    }
    return 0.0;
}

double TakeRecorderStage::sliderMin() const
{
    return isPlayItem() ? m_item->cut->startSec : 0.0;
}

double TakeRecorderStage::sliderMax() const
{
    if (!isPlayItem()) {
        return 1.0;
    }
    const FilmCut& cut = *m_item->cut;
    // Keeps the range from being empty: a cut from 30 to 30 gives a maximum of 31.
    return cut.endSec > cut.startSec ? cut.endSec : cut.startSec + 1.0;
}

double TakeRecorderStage::sliderValue() const
{
    if (!isPlayItem()) {
        return 0.0;
    }
    const FilmCut& cut = *m_item->cut;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. Playback that overshoots the end before a tick pauses it still shows as the end.
    return std::clamp(positionSec(), cut.startSec, std::max(cut.startSec, cut.endSec));
}

QString TakeRecorderStage::elapsedText() const
{
    const double elapsed = wholeMs(sliderValue() - sliderMin());
    // Goes through whole milliseconds to microseconds: 5.25 s becomes 5250 ms, then 5250000 µs.
    return filmFmtDuration(std::chrono::microseconds(static_cast<qint64>(std::llround(elapsed * 1000.0)) * 1000));
}

QString TakeRecorderStage::titleHeading() const
{
    return m_item ? u"Section %1"_s.arg(m_item->sectionIndex + 1) : QString();
}

QString TakeRecorderStage::titleText() const
{
    if (!m_item) {
        return {};
    }
    const QString title = m_item->section.displayTitle();
    return title.isEmpty() ? u"Untitled section"_s : title;
}

void TakeRecorderStage::onTick()
{
    platform::VideoPlayer* p = player();
    if (p == nullptr || p->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    // The stop is checked only on ticks, so the film halts at the first tick at or past the end,
    // not exactly on it.
    if (m_stopPoint && p->isPlaying() && p->position() >= *m_stopPoint) {
        p->pause();
    }
    emit positionChanged();
}

// Rewinds to the cut's start when playback would begin before the cut or within the restart window
// at its end; otherwise the next tick at the stop point would pause it again almost at once.
// Callers must first have a non-null player(), because the cut is read unchecked.
void TakeRecorderStage::restartIfOutside()
{
    platform::VideoPlayer* p = player();
    const FilmCut& cut = *m_item->cut;
    const double position = positionSec();
    if (position >= cut.endSec - kRestartWindowSec || position < cut.startSec) {
        detachTask(p->seek(wholeMs(cut.startSec)), this, u"Couldn't seek: "_s);
    }
}

void TakeRecorderStage::togglePlay()
{
    platform::VideoPlayer* p = player();
    if (p == nullptr) {
        return;
    }
    if (p->isPlaying()) {
        p->pause();
    } else {
        restartIfOutside();
        m_stopPoint = m_item->cut->endSec;
        p->play();
    }
    emit changed();
}

void TakeRecorderStage::pause()
{
    // Uses the member rather than player(), so a film hidden behind an intro or an error is paused
    // as well.
    if (m_player) {
        m_player->pause();
        emit changed();
    }
}

void TakeRecorderStage::seek(double seconds)
{
    platform::VideoPlayer* p = player();
    if (p == nullptr) {
        return;
    }
    const FilmCut& cut = *m_item->cut;
    const double target = std::clamp(seconds, cut.startSec, std::max(cut.startSec, cut.endSec));
    detachTask(p->seek(wholeMs(target)), this, u"Couldn't seek: "_s);
}

void TakeRecorderStage::jumpBack(double seconds)
{
    platform::VideoPlayer* p = player();
    if (p == nullptr || p->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    // Going through seek() keeps the jump inside the cut: with a start of 10, jumping back 5 from
    // 12 asks for 7 and lands on 10.
    seek(p->position() - seconds);
}

void TakeRecorderStage::holdSpeed(double speed)
{
    platform::VideoPlayer* p = player();
    if (p == nullptr) {
        return;
    }
    p->setRate(speed);
    // Holding from a pause starts playback, and releasing restores only the rate, so the film then
    // runs on at normal speed.
    if (!p->isPlaying()) {
        restartIfOutside();
        m_stopPoint = m_item->cut->endSec;
        p->play();
    }
    emit changed();
}

void TakeRecorderStage::holdRelease()
{
    // Acts on the player even while it is hidden, so a held speed doesn't carry over to the next
    // item that reuses it.
    if (m_player) {
        m_player->setRate(1.0);
        emit changed();
    }
}
