#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace platform {

// One video, streamed (an HLS address with its playback token) or from a local file, played for
// a film screen that paints the frames itself.
//
// The contract every implementation keeps:
// - position() is the time of the frame on screen, never a decoder's or a buffer's position.
//   From a seek request until the frame at its target is shown, position() is the latest target,
//   so that no notice reports a stale place.
// - Seeks land on the frame at the requested time, not on the key frame before it. They are
//   coalesced: one is in flight at a time and, of the requests made meanwhile, only the latest
//   is carried out.
// - tick() is emitted for every frame shown while playing (and at least every 40 ms while
//   playing), and on every change of state: opening, playing or pausing, a seek landing, a rate
//   or looping change, the end, an error. Views repaint and re-read the state on it.
// - At the end of the video the player pauses on the last frame (isAtEnd() is true), unless it
//   loops, in which case it goes on from the start.
// - It plays without an audio device; deleting it never blocks the event loop.
//
// All members are called on the thread that owns the player, and signals arrive there.
class VideoPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status {
        Closed, // nothing opened yet
        Opening, // open() in progress
        Ready, // opened: the first frame is on screen and duration and size are known if ever
        Failed, // opening or playing failed; errorText() tells why
    };
    Q_ENUM(Status)

    explicit VideoPlayer(QObject* parent = nullptr);
    ~VideoPlayer() override;

    // Opens the address (a network address or QUrl::fromLocalFile) paused on its first frame.
    // Answers true once the first frame is shown; false when the address cannot be played (an
    // expired token, a missing file, no video in it, a time-out), with status() Failed and
    // errorText() saying why. A player opens one address in its life; a second call answers false.
    virtual QCoro::Task<bool> open(QUrl address) = 0;

    // Plays at rate(). At the end of the video, play() starts again from the beginning.
    virtual void play() = 0;
    // Pauses on the frame on screen.
    virtual void pause() = 0;

    // Moves to the frame at `seconds` (clamped to 0..duration()). Answers once the player has
    // settled: the frame at the latest target is shown, or the player failed or was deleted. The
    // answer is true when this request was the one carried out, false when a later request
    // superseded it or the player could not seek. Playing players go on playing from there.
    virtual QCoro::Task<bool> seek(double seconds) = 0;
    // The hand has let go of the playhead: no picture is due on the way any more, so the latest
    // target waiting behind the seek in flight goes out now, cutting that seek short, rather than
    // after its picture. Nothing when no target waits.
    virtual void seekWaitingNow() {}

    // Playback speed, 1 = normal; values of 0 or less are ignored. Kept across pauses and seeks.
    virtual void setRate(double rate) = 0;
    // When true, the end of the video continues from its start instead of pausing.
    virtual void setLooping(bool looping) = 0;

    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    // Paused on the last frame because the video ended.
    virtual bool isAtEnd() const = 0;
    // A seek is in flight or waiting.
    virtual bool isSeeking() const = 0;
    virtual double rate() const = 0;
    virtual bool isLooping() const = 0;
    // Seconds; see the contract above.
    virtual double position() const = 0;
    // Seconds; 0 while unknown.
    virtual double duration() const = 0;
    // Pixels of the picture; empty while unknown.
    virtual QSize videoSize() const = 0;
    bool hasError() const { return status() == Status::Failed; }
    // Why opening or playing failed; empty otherwise.
    virtual QString errorText() const = 0;

    // The frame on screen as an image a painter draws quickly (premultiplied 32-bit RGB); null
    // before the first one. A frame is converted once: asked again, the same frame answers the
    // same image (QImage::cacheKey). An image, not a decoder's frame, so that what paints video
    // needs no media library.
    virtual QImage currentFrame() const = 0;

signals:
    // See the contract above.
    void tick();
};

// Makes a new, unopened player; screens take one so that tests can hand them scripted players.
using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

} // namespace platform
