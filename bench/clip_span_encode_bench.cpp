// A clip's media made from a span of uploaded 1080p film (the video service's span encode in the
// video media plug-in: decode the span from the film's stored HLS media, encode H.264 with
// libx264 veryfast CRF 23 and AAC, package as HLS, a still at 1 s), for a span of 10 s.
//
// Anchor, same run: the ffmpeg program on the same stored media and span
// (`ffmpeg -ss 20 -t 10 -i index.m3u8 -c:v libx264 -preset veryfast -crf 23 -c:a aac out.mp4`),
// as a process. Goal: at most 1.5 times the anchor's wall time. The film is one minute of the
// benchmarks' shared 1080p film, packaged once by the plug-in as an upload is. Wall time; the
// machine's load average is reported with each figure. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving for medians taken under the same load: on a shared
// machine the two contenders' processor time (user + system) is the steadier comparison.

#include <bench/support/bench_media.h>
#include <bench/support/bench_window.h>
#include <platform/video/video_media.h>
#include <platform/video/video_media_library.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr double kSpanStartSec = 20.0;
constexpr double kSpanSeconds = 10.0;

// The packaged minute of film, made once.
struct PackagedFilm {
    PackagedFilm()
    {
        QString error;
        media = platform::VideoMediaLibrary::load(&error);
        const QString& film = bench_media::film1080p10min();
        if (media == nullptr || film.isEmpty()) {
            return;
        }
        const QString minute = dir.filePath(u"minute.mp4"_s);
        const QString asset = dir.filePath(u"asset"_s);
        QDir().mkpath(asset);
        if (!bench_media::runFfmpeg({u"-i"_s, film, u"-t"_s, u"60"_s, u"-c"_s, u"copy"_s, minute})) {
            return;
        }
        if (media->package(minute, asset).ok()) {
            playlist = asset + u'/' + QString::fromLatin1(platform::VideoPackager::kPlaylistName);
        }
    }

    QTemporaryDir dir;
    const platform::VideoMedia* media = nullptr;
    QString playlist;
};

PackagedFilm& packagedFilm()
{
    // Removed with its folder when the program ends.
    static PackagedFilm film;
    return film;
}

void BM_SpanEncodeOf10sOf1080p(benchmark::State& state)
{
    PackagedFilm& film = packagedFilm();
    if (film.playlist.isEmpty()) {
        state.SkipWithError("no packaged film");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = film.dir.filePath(u"clip%1"_s.arg(run++));
        QDir().mkpath(out);
        state.ResumeTiming();
        const auto result = film.media->encodeSpan(film.playlist, kSpanStartSec, kSpanStartSec + kSpanSeconds, out);
        if (!result.ok()) {
            state.SkipWithError("the span encode failed");
            return;
        }
        state.PauseTiming();
        state.counters["duration_s"] = result.durationSeconds;
        state.counters["height"] = result.height;
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_SpanEncodeOf10sOf1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorFfmpegProgramOnTheSameSpan(benchmark::State& state)
{
    PackagedFilm& film = packagedFilm();
    if (film.playlist.isEmpty()) {
        state.SkipWithError("no packaged film");
        return;
    }
    const QString out = film.dir.filePath(u"anchor.mp4"_s);
    for (auto _ : state) {
        if (!bench_media::runFfmpeg({u"-ss"_s, QString::number(kSpanStartSec), u"-t"_s, QString::number(kSpanSeconds),
                                     u"-i"_s, film.playlist, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s,
                                     u"-crf"_s, u"23"_s, u"-c:a"_s, u"aac"_s, out})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorFfmpegProgramOnTheSameSpan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
