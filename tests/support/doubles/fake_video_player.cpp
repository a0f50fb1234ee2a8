/*
 * Plays the part of a video player without any media: open() and seek() wait on pending answers,
 * which finishOpen(), landSeek(), failPlayback() or the destructor give. At most one seek is in
 * flight, with at most one target waiting behind it, and a newer target replaces the waiting one.
 * Playing, pausing, seeking and showing frames take effect only in the Ready status.
 */
#include <tests/support/doubles/fake_video_player.h>

#include <algorithm>
#include <utility>

namespace platform {

FakeVideoPlayer::FakeVideoPlayer(QObject* parent) : VideoPlayer(parent) {}

// Whoever still waits hears "no", as from a real player that goes away.
FakeVideoPlayer::~FakeVideoPlayer()
{
    if (m_openAnswer) {
        m_openAnswer->give(false);
    }
    for (const auto& answer : std::as_const(m_seekAnswers)) {
        answer->give(false);
    }
}

QCoro::Task<bool> FakeVideoPlayer::open(QUrl address)
{
    ++m_openCount;
    // A player opens once: after a failure the status is Failed, not Closed, so a second attempt
    // is refused too.
    if (m_status != Status::Closed) {
        co_return false;
    }
    m_address = address;
    m_status = Status::Opening;
    emit tick();
    auto answer = PendingAnswer::make();
    // Must be stored before finishOpen(), which gives the result through this member without a
    // null check.
    m_openAnswer = answer;
    if (!m_openHeld) {
        finishOpen();
    }
    co_return co_await PendingAnswer::wait(answer);
}

void FakeVideoPlayer::completeOpen()
{
    if (m_status == Status::Opening) {
        finishOpen();
    }
}

void FakeVideoPlayer::finishOpen()
{
    const bool opened = m_openFailure.isEmpty();
    m_status = opened ? Status::Ready : Status::Failed;
    m_error = m_openFailure;
    emit tick();
    // The member is emptied before the answer is given, so the destructor cannot answer it again.
    std::exchange(m_openAnswer, {})->give(opened);
}

void FakeVideoPlayer::play()
{
    ++m_playCount;
    if (m_status != Status::Ready) {
        return;
    }
    if (m_atEnd) {
        m_atEnd = false;
        m_position = 0.0;
    }
    // A held start changes no reported state and emits no tick until startHeldPlay(). A player
    // already playing is not held.
    if (m_playStartHeld && !m_playing) {
        m_playStarting = true;
        return;
    }
    m_playing = true;
    emit tick();
}

void FakeVideoPlayer::startHeldPlay()
{
    if (std::exchange(m_playStarting, false) && m_status == Status::Ready) {
        m_playing = true;
        emit tick();
    }
}

void FakeVideoPlayer::pause()
{
    ++m_pauseCount;
    if (m_status != Status::Ready) {
        return;
    }
    m_playStarting = false;
    m_playing = false;
    emit tick();
}

QCoro::Task<bool> FakeVideoPlayer::seek(double seconds)
{
    m_seekRequests.append(seconds);
    if (m_status != Status::Ready) {
        co_return false;
    }
    const double target = std::clamp(seconds, 0.0, m_duration);
    auto answer = PendingAnswer::make();
    m_seekAnswers.append(answer);
    // The position jumps to the target at once, before the seek lands. With a duration of 10,
    // seek(12) reports 10, yet isAtEnd() stays false.
    m_position = target;
    m_atEnd = false;
    // With seeks held, seek(2), seek(5) and seek(7) issue 2 and leave 7 waiting. Landing 2 issues
    // 7, and landing 7 answers the three requests false, false, true.
    if (m_inFlight) {
        m_waitingTarget = target;
        emit tick();
    } else {
        issueSeek(target);
    }
    co_return co_await PendingAnswer::wait(answer);
}

void FakeVideoPlayer::seekWaitingNow()
{
    // As the real player: the waiting target supersedes the seek in flight.
    if (m_inFlight && m_waitingTarget) {
        // Overwrites the target in flight, which then never lands; its request stays pending until
        // the seeks settle.
        issueSeek(*std::exchange(m_waitingTarget, std::nullopt));
    }
}

void FakeVideoPlayer::issueSeek(double target)
{
    m_inFlight = target;
    m_seeksIssued.append(target);
    emit tick();
    if (!m_seeksHeld) {
        landSeek();
    }
}

void FakeVideoPlayer::landSeek()
{
    if (!m_inFlight) {
        return;
    }
    const double landed = *std::exchange(m_inFlight, std::nullopt);
    if (m_waitingTarget) {
        issueSeek(*std::exchange(m_waitingTarget, std::nullopt));
        return;
    }
    // seek() has already set the position, so only an inexact landing moves it: target 9.5 with
    // offset 1 and duration 10 gives 10.
    if (m_seekLandingOffset != 0.0) {
        m_position = std::clamp(landed + m_seekLandingOffset, 0.0, m_duration);
    }
    settleSeeks(true);
    emit tick();
}

void FakeVideoPlayer::settleSeeks(bool landed)
{
    // The list is swapped out first, so a seek made by a resumed waiter joins a fresh list and is
    // not answered here.
    const auto answers = std::exchange(m_seekAnswers, {});
    for (qsizetype i = 0; i < answers.size(); ++i) {
        answers[i]->give(landed && i + 1 == answers.size());
    }
}

void FakeVideoPlayer::showFrameAt(double seconds)
{
    if (m_status != Status::Ready || m_inFlight) {
        return;
    }
    if (seconds >= m_duration) {
        // Looping returns to 0 and leaves the playing state as it is.
        if (m_looping) {
            m_position = 0.0;
        } else {
            m_position = m_duration;
            m_playing = false;
            m_atEnd = true;
        }
    } else {
        m_position = std::max(0.0, seconds);
    }
    emit tick();
}

void FakeVideoPlayer::failPlayback(const QString& text)
{
    m_status = Status::Failed;
    m_error = text;
    m_playing = false;
    m_playStarting = false;
    // Both targets are cleared before the waiters are answered, so they already find isSeeking()
    // false.
    m_inFlight.reset();
    m_waitingTarget.reset();
    settleSeeks(false);
    emit tick();
}

void FakeVideoPlayer::setRate(double rate)
{
    // Zero and negative rates are ignored and do not appear in rates().
    if (rate <= 0.0) {
        return;
    }
    m_rates.append(rate);
    m_rate = rate;
    emit tick();
}

void FakeVideoPlayer::setLooping(bool looping)
{
    m_looping = looping;
    emit tick();
}

void FakeVideoPlayer::setFrameImage(const QImage& image)
{
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage FakeVideoPlayer::currentFrame() const
{
    if (m_status != Status::Ready || m_size.isEmpty()) {
        return {};
    }
    if (!m_image.isNull()) {
        return m_image;
    }
    // Made anew when the video size has changed since the last request.
    if (m_greyImage.size() != m_size) {
        m_greyImage = QImage(m_size, QImage::Format_RGB32);
        m_greyImage.fill(Qt::darkGray);
    }
    return m_greyImage;
}

} // namespace platform
