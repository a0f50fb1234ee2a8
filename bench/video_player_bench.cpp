// Seek latency of the video player on the film screens' path, beside its anchors, in wall time.
//
// The film: the 10-minute 1080p film (H.264, a key frame every 2 s), uploaded once per run to the
// embedded backend and packaged for HLS; every contender plays it from its playback address with
// a token, served by the backend's loopback server.
//
// Player: MediaVideoPlayer opened once; each iteration asks for a seek to a time in the middle of
// a 2 s group of pictures (about 1.5 s of frames to decode after the key frame) and ends when the
// frame at that time is on screen. Paused, and playing.
//
// Anchors: FFmpeg's libraries on the same address: open the input, find the stream, open the
// decoder, seek to the key frame before the target and decode up to the target frame. The fair
// anchor is a reader that stays open and decodes with threads on auto (as the player's decoder
// does); a single-threaded reader that stays open and one opened afresh for each seek are
// reported beside it.
//
// Goal: the player's median at most 1.2 times the threaded reader's, no seek over 500 ms. Each
// benchmark reports its median and its slowest seek (request to target frame, timed inside the
// iteration) as counters; Google Benchmark's own time is the whole iteration in wall time.
//
// Scrubbing: the cut strip's drag asks the player for a seek on every move.
// BM_PlayerScrubPaused and BM_PlayerScrubPlaying send 60 seek requests 16 ms apart and report
// the longest stall of this thread's event loop (how late a 5 ms repeating timer fires), the
// longest time without a new picture from the first request until the last one's frame (and apart:
// the first picture's wait, one seek's way to its key frame, and the longest gap after it), and the
// time from the last request until its exact frame is on screen, beside one seek's latency
// measured in the same iteration: a seek to the same place in another group of pictures as the
// last request's, so that both decode as many frames from their key frame. Goal: no stall over
// 50 ms, a picture at least every 100 ms, and the last request's frame within one seek's latency.
//
// Rates: BM_PlayerRateTwo and BM_PlayerRateFour play the film for 5 s of wall time at rates 2 and 4
// and report film seconds per wall second beside BM_PlayerRateOneAnchor, the same at rate 1.

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_published_film.h>
#include <platform/caller.h>
#include <bench/support/bench_backend.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/functions/function_dispatcher.h>
#include <av/av_handles.h>
#include <platform/video/media_video_player.h>
#include <platform/video/video_service.h>
#include <tests/support/doubles/fake_connectivity.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr double kKeyFrameSeconds = 2.0;
constexpr int kSeeksPerRun = 30;

using bench_event_loop::runTask;
using bench_published_film::PublishedFilm;

void spinUntil(const std::function<bool()>& done)
{
    bench_event_loop::spinUntil(done, 1);
}

// The i-th seek target: 1.5 s into a group of pictures, spread over the film.
double seekTarget(int index)
{
    const int groups = 290;
    const int group = (index * 97 + 13) % groups;
    return group * kKeyFrameSeconds + 1.5;
}

PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

// Runs `work` on a thread of its own while this thread's event loop serves the backend (the
// stream's requests are answered through it); answers what `work` answered.
bool offTheEventLoop(const std::function<bool()>& work)
{
    std::atomic<bool> finished = false;
    bool answer = false;
    std::thread worker([&] {
        answer = work();
        finished = true;
    });
    spinUntil([&] { return finished.load(); });
    worker.join();
    return answer;
}

// Times one seek per iteration to the next target: `seekNs` answers the nanoseconds from the
// request to the target frame, or nothing when it failed. The median and the slowest seek go
// beside Google Benchmark's mean as counters.
void timeSeeks(benchmark::State& state, const std::function<std::optional<qint64>(double target)>& seekNs,
               const char* failure)
{
    std::vector<double> milliseconds;
    int index = 0;
    for (auto _ : state) {
        const std::optional<qint64> elapsedNs = seekNs(seekTarget(index++));
        if (!elapsedNs) {
            state.SkipWithError(failure);
            return;
        }
        milliseconds.push_back(static_cast<double>(*elapsedNs) / 1e6);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
}

// Times `work` on a thread of its own (see offTheEventLoop); nothing when it failed.
std::optional<qint64> timedOffTheEventLoop(const std::function<bool()>& work)
{
    qint64 elapsedNs = 0;
    const bool done = offTheEventLoop([&] {
        QElapsedTimer timer;
        timer.start();
        const bool ok = work();
        elapsedNs = timer.nsecsElapsed();
        return ok;
    });
    return done ? std::optional<qint64>(elapsedNs) : std::nullopt;
}

QCoro::Task<bool> seekOnce(platform::MediaVideoPlayer* player, double seconds)
{
    co_return co_await player->seek(seconds);
}

// Whether the frame on screen is the one for `target`: paused, exactly; playing, it may have
// moved on a little since it landed.
bool showsTarget(const platform::MediaVideoPlayer& player, double target, bool playing)
{
    const double offset = player.position() - target;
    return playing ? offset >= -0.05 && offset <= 0.5 : std::abs(offset) <= 0.05;
}

// One seek to `target` and the nanoseconds from the request to its frame; nothing when it failed.
std::optional<qint64> timedSeek(platform::MediaVideoPlayer& player, double target, bool playing)
{
    QElapsedTimer timer;
    std::optional<qint64> landedNs;
    QObject watcher;
    QObject::connect(&player, &platform::VideoPlayer::tick, &watcher, [&] {
        if (!landedNs && !player.isSeeking()) {
            landedNs = timer.nsecsElapsed();
        }
    });
    timer.start();
    const bool landed = runTask(seekOnce(&player, target)) == true;
    return landed && (playing || showsTarget(player, target, playing)) ? landedNs : std::nullopt;
}

// Opens the published film in `player`, playing or paused; false (and the benchmark skipped)
// when it cannot.
bool openFilm(benchmark::State& state, platform::MediaVideoPlayer& player, bool playing)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return false;
    }
    if (runTask(player.open(film().playbackAddress())) != true) {
        state.SkipWithError(qPrintable(u"open failed: "_s + player.errorText()));
        return false;
    }
    if (playing) {
        player.play();
    }
    return true;
}

void playerSeeks(benchmark::State& state, bool playing)
{
    platform::MediaVideoPlayer player;
    if (!openFilm(state, player, playing)) {
        return;
    }
    timeSeeks(state, [&](double target) { return timedSeek(player, target, playing); },
              "a seek did not land on its target");
}

void BM_PlayerSeekPaused(benchmark::State& state)
{
    playerSeeks(state, false);
}
BENCHMARK(BM_PlayerSeekPaused)->Unit(benchmark::kMillisecond)->Iterations(kSeeksPerRun)->UseRealTime();

void BM_PlayerSeekPlaying(benchmark::State& state)
{
    playerSeeks(state, true);
}
BENCHMARK(BM_PlayerSeekPlaying)->Unit(benchmark::kMillisecond)->Iterations(kSeeksPerRun)->UseRealTime();

// Playing at a rate: each iteration plays 5 s of wall time from 10 s into the film and counts how
// far the frame on screen moved, as film seconds per wall second ("advance_per_wall", the mean of
// the iterations). The anchor is the same film played at rate 1 in the same run. Goal: rates 2
// and 4 within 5 % of 2 and 4 times the anchor.
void playerAtRate(benchmark::State& state, double rate)
{
    platform::MediaVideoPlayer player;
    if (!openFilm(state, player, false)) {
        return;
    }
    player.setRate(rate);
    double advanced = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        if (runTask(seekOnce(&player, 10.0)) != true) {
            state.SkipWithError("the seek to the start did not land");
            return;
        }
        player.play();
        spinUntil([&] { return player.position() > 10.2 && !player.isSeeking(); });
        QElapsedTimer wall;
        wall.start();
        const double from = player.position();
        spinUntil([&] { return wall.elapsed() >= 5000; });
        advanced += player.position() - from;
        wallSeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
        player.pause();
    }
    state.counters["advance_per_wall"] = wallSeconds > 0.0 ? advanced / wallSeconds : 0.0;
    state.counters["rate"] = rate;
}

void BM_PlayerRateOneAnchor(benchmark::State& state)
{
    playerAtRate(state, 1.0);
}
BENCHMARK(BM_PlayerRateOneAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlayerRateTwo(benchmark::State& state)
{
    playerAtRate(state, 2.0);
}
BENCHMARK(BM_PlayerRateTwo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlayerRateFour(benchmark::State& state)
{
    playerAtRate(state, 4.0);
}
BENCHMARK(BM_PlayerRateFour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int kScrubRequests = 60;
constexpr int kScrubRequestIntervalMs = 16;
constexpr int kStallProbeIntervalMs = 5;
// How far the drag moves the playhead between requests: a steady drag over a few pixels of the
// strip, which spans the whole film.
constexpr double kScrubStepSeconds = 0.75;

// What one scrub measured.
struct ScrubFigures {
    double longestStallMs = 0.0;
    double longestPictureGapMs = 0.0;
    // From the first request to the first new picture (one seek's way to its key frame), and the
    // longest gap after that picture.
    double firstPictureMs = 0.0;
    double longestLaterGapMs = 0.0;
    double lastRequestToFrameMs = 0.0;
    // The last request's target, in seconds.
    double lastTarget = 0.0;
};

// Drags from `start`: kScrubRequests seek requests kScrubRequestIntervalMs apart, none awaited
// before the next (as the strip issues them), while a kStallProbeIntervalMs repeating timer
// measures how late this thread's event loop serves it. Ends when the last request's frame is on
// screen; nothing when it did not land there.
std::optional<ScrubFigures> scrub(platform::MediaVideoPlayer& player, double start, bool playing)
{
    ScrubFigures figures;
    QElapsedTimer clock;
    clock.start();

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 lastProbeNs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double lateMs = static_cast<double>(now - lastProbeNs) / 1e6 - kStallProbeIntervalMs;
        figures.longestStallMs = std::max(figures.longestStallMs, lateMs);
        lastProbeNs = now;
    });

    int requested = 0;
    int answered = 0;
    // Requests replaced by a later one answer false; the last one answers whether it landed.
    bool lastLanded = false;
    double lastTarget = start;
    qint64 lastRequestNs = 0;
    std::optional<qint64> landedNs;
    // When the picture on screen last changed, from the first request on.
    qint64 lastPictureNs = 0;
    qint64 lastPictureKey = player.currentFrame().cacheKey();
    int pictures = 0;
    QObject watcher;
    QObject::connect(&player, &platform::VideoPlayer::tick, &watcher, [&] {
        if (requested == 0 || landedNs) {
            return;
        }
        const qint64 now = clock.nsecsElapsed();
        if (const qint64 key = player.currentFrame().cacheKey(); key != lastPictureKey) {
            lastPictureKey = key;
            const double gapMs = static_cast<double>(now - lastPictureNs) / 1e6;
            figures.longestPictureGapMs = std::max(figures.longestPictureGapMs, gapMs);
            if (pictures++ == 0) {
                figures.firstPictureMs = gapMs;
            } else {
                figures.longestLaterGapMs = std::max(figures.longestLaterGapMs, gapMs);
            }
            lastPictureNs = now;
        }
        if (requested == kScrubRequests && !player.isSeeking()) {
            landedNs = now;
        }
    });
    QTimer drag;
    drag.setTimerType(Qt::PreciseTimer);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        lastTarget = start + requested * kScrubStepSeconds;
        if (requested == 0) {
            lastPictureNs = clock.nsecsElapsed();
        }
        ++requested;
        if (requested == kScrubRequests) {
            drag.stop();
            lastRequestNs = clock.nsecsElapsed();
        }
        [](platform::MediaVideoPlayer* target, double seconds, int* count, bool* landedFlag) -> QCoro::Task<void> {
            const bool landed = co_await target->seek(seconds);
            ++*count;
            if (landedFlag != nullptr) {
                *landedFlag = landed;
            }
        }(&player, lastTarget, &answered, requested == kScrubRequests ? &lastLanded : nullptr);
    });

    lastProbeNs = clock.nsecsElapsed();
    probe.start(kStallProbeIntervalMs);
    drag.start(kScrubRequestIntervalMs);
    spinUntil([&] { return answered == kScrubRequests && landedNs.has_value(); });
    probe.stop();
    if (!lastLanded || !showsTarget(player, lastTarget, playing)) {
        return std::nullopt;
    }
    figures.lastRequestToFrameMs = static_cast<double>(*landedNs - lastRequestNs) / 1e6;
    figures.lastTarget = lastTarget;
    return figures;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each iteration scrubs from a new place in the film, then times one seek elsewhere as the anchor,
// as far into its group of pictures as the scrub's last target.
void playerScrubs(benchmark::State& state, bool playing)
{
    platform::MediaVideoPlayer player;
    if (!openFilm(state, player, playing)) {
        return;
    }
    std::vector<double> settleMs;
    std::vector<double> singleSeekMs;
    double longestStallMs = 0.0;
    double longestPictureGapMs = 0.0;
    double longestLaterGapMs = 0.0;
    std::vector<double> firstPictureMs;
    int index = 0;
    for (auto _ : state) {
        const double start = seekTarget(index++);
        const std::optional<ScrubFigures> figures = scrub(player, std::min(start, 500.0), playing);
        if (!figures) {
            state.SkipWithError("the scrub did not land on its last target");
            return;
        }
        // As far into its group of pictures as the scrub's last target.
        const double groupStart = std::floor(seekTarget(index++) / kKeyFrameSeconds) * kKeyFrameSeconds;
        const double single = groupStart + std::fmod(figures->lastTarget, kKeyFrameSeconds);
        const std::optional<qint64> singleNs = timedSeek(player, single, playing);
        if (!singleNs) {
            state.SkipWithError("a seek did not land on its target");
            return;
        }
        longestStallMs = std::max(longestStallMs, figures->longestStallMs);
        longestPictureGapMs = std::max(longestPictureGapMs, figures->longestPictureGapMs);
        longestLaterGapMs = std::max(longestLaterGapMs, figures->longestLaterGapMs);
        firstPictureMs.push_back(figures->firstPictureMs);
        settleMs.push_back(figures->lastRequestToFrameMs);
        singleSeekMs.push_back(static_cast<double>(*singleNs) / 1e6);
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_picture_gap_ms"] = longestPictureGapMs;
    state.counters["first_picture_ms"] = medianOf(firstPictureMs);
    state.counters["first_picture_max_ms"] = *std::max_element(firstPictureMs.begin(), firstPictureMs.end());
    state.counters["longest_later_gap_ms"] = longestLaterGapMs;
    state.counters["last_request_to_frame_ms"] = medianOf(settleMs);
    state.counters["last_request_to_frame_max_ms"] = *std::max_element(settleMs.begin(), settleMs.end());
    state.counters["single_seek_ms"] = medianOf(singleSeekMs);
    state.counters["single_seek_max_ms"] = *std::max_element(singleSeekMs.begin(), singleSeekMs.end());
}

void BM_PlayerScrubPaused(benchmark::State& state)
{
    playerScrubs(state, false);
}
BENCHMARK(BM_PlayerScrubPaused)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_PlayerScrubPlaying(benchmark::State& state)
{
    playerScrubs(state, true);
}
BENCHMARK(BM_PlayerScrubPlaying)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// FFmpeg's reader of the address, opened (input, stream, decoder) and ready to seek.
struct FfmpegReader {
    av::InputFormatPtr input;
    av::CodecContextPtr decoder;
    int stream = -1;
};

enum class DecoderThreads { One, Auto };

std::optional<FfmpegReader> openReader(const QUrl& address, DecoderThreads threads)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, address.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    FfmpegReader reader;
    reader.input.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return std::nullopt;
    }
    const AVCodec* codec = nullptr;
    reader.stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (reader.stream < 0 || codec == nullptr) {
        return std::nullopt;
    }
    reader.decoder.reset(avcodec_alloc_context3(codec));
    if (reader.decoder) {
        // 0: as many threads as the machine has cores, frame and slice threading as the codec allows.
        reader.decoder->thread_count = threads == DecoderThreads::Auto ? 0 : 1;
        reader.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (!reader.decoder || avcodec_parameters_to_context(reader.decoder.get(), raw->streams[reader.stream]->codecpar) < 0
        || avcodec_open2(reader.decoder.get(), codec, nullptr) < 0) {
        return std::nullopt;
    }
    return reader;
}

// Seeks to the key frame before `seconds` and decodes up to the frame at `seconds`; false when
// the stream ended or failed first.
bool decodeFrameAt(FfmpegReader& reader, double seconds)
{
    AVFormatContext* input = reader.input.get();
    const qint64 startUs = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    const qint64 keyUs = static_cast<qint64>(std::floor(seconds / kKeyFrameSeconds) * kKeyFrameSeconds * 1e6) + startUs;
    if (avformat_seek_file(input, -1, INT64_MIN, keyUs, keyUs, 0) < 0) {
        return false;
    }
    avcodec_flush_buffers(reader.decoder.get());
    const AVRational timeBase = input->streams[reader.stream]->time_base;
    const qint64 targetPts = av_rescale_q(static_cast<qint64>(seconds * 1e6) + startUs, AVRational{1, 1000000}, timeBase);
    const qint64 halfFrame = av_rescale_q(16000, AVRational{1, 1000000}, timeBase);
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    while (av_read_frame(input, packet.get()) >= 0) {
        const bool ours = packet->stream_index == reader.stream;
        const int sent = ours ? avcodec_send_packet(reader.decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (sent < 0) {
            return false;
        }
        while (ours && avcodec_receive_frame(reader.decoder.get(), frame.get()) == 0) {
            const qint64 pts = frame->best_effort_timestamp;
            av_frame_unref(frame.get());
            if (pts != AV_NOPTS_VALUE && pts >= targetPts - halfFrame) {
                return true;
            }
        }
    }
    return false;
}

void BM_FfmpegOpenSeekDecodeAnchor(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    const QUrl address = film().playbackAddress();
    timeSeeks(
        state,
        [&](double target) {
            return timedOffTheEventLoop([&] {
                std::optional<FfmpegReader> reader = openReader(address, DecoderThreads::One);
                return reader && decodeFrameAt(*reader, target);
            });
        },
        "FFmpeg could not decode the target frame");
}
BENCHMARK(BM_FfmpegOpenSeekDecodeAnchor)->Unit(benchmark::kMillisecond)->Iterations(kSeeksPerRun)->UseRealTime();

void readerSeeks(benchmark::State& state, DecoderThreads threads)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    const QUrl address = film().playbackAddress();
    std::optional<FfmpegReader> reader;
    offTheEventLoop([&] {
        reader = openReader(address, threads);
        return reader.has_value();
    });
    if (!reader) {
        state.SkipWithError("FFmpeg could not open the address");
        return;
    }
    timeSeeks(
        state,
        [&](double target) { return timedOffTheEventLoop([&] { return decodeFrameAt(*reader, target); }); },
        "FFmpeg could not decode the target frame");
    offTheEventLoop([&] {
        reader.reset();
        return true;
    });
}

// The fair anchor: a reader that stays open and decodes with threads on auto.
void BM_FfmpegThreadedSeekDecodeAnchor(benchmark::State& state)
{
    readerSeeks(state, DecoderThreads::Auto);
}
BENCHMARK(BM_FfmpegThreadedSeekDecodeAnchor)->Unit(benchmark::kMillisecond)->Iterations(kSeeksPerRun)->UseRealTime();

void BM_FfmpegSeekDecodeAnchor(benchmark::State& state)
{
    readerSeeks(state, DecoderThreads::One);
}
BENCHMARK(BM_FfmpegSeekDecodeAnchor)->Unit(benchmark::kMillisecond)->Iterations(kSeeksPerRun)->UseRealTime();

} // namespace
