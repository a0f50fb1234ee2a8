// Cutting 8 minutes out of a 10-minute 1080p film without re-encoding, beside the ffmpeg program
// doing the same stream copy (`ffmpeg -ss 60 -t 480 -i film -c copy clip.mp4`) on the same file in
// the same run. Goal: the trim runs at least half as fast as the anchor. A second anchor adds
// `-movflags +faststart`, which the trim always does (it moves the movie header to the front, a
// second pass over the clip).
//
// The film (about 600 MB, H.264 at 8 Mb/s with a key frame every 2 s, AAC sound) is made once with
// ffmpeg's test source and kept in the system's temporary folder for later runs; it is read once
// before timing so that every contender starts from a warm page cache.

#include <av/ffmpeg_log.h>
#include <bench/support/bench_media.h>
#include <host/media/clip_remuxer.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kStartMs = 60'000;
constexpr qint64 kEndMs = 540'000;

bool prepare(benchmark::State& state)
{
    if (bench_media::film1080p10min().isEmpty()) {
        state.SkipWithError("could not make the test film (is the ffmpeg program installed?)");
        return false;
    }
    av::FfmpegLog::install();
    bench_media::warmCache(bench_media::film1080p10min());
    return true;
}

// Times one cut per iteration; cut writes the clip at the given path and answers an error or nothing.
void timeCuts(benchmark::State& state, const std::function<QString(const QString& clip)>& cut)
{
    if (!prepare(state)) {
        return;
    }
    QTemporaryDir out;
    const QString clip = out.filePath(u"clip.mp4"_s);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString error = cut(clip);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        bytes = QFileInfo(clip).size();
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    state.counters["clip_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_TrimEightMinutes(benchmark::State& state)
{
    timeCuts(state, [](const QString& clip) {
        QFile(clip).open(QIODevice::WriteOnly);
        return host::ClipRemuxer::remux(bench_media::film1080p10min(), kStartMs, kEndMs, clip, nullptr).error();
    });
}
BENCHMARK(BM_TrimEightMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ffmpegAnchor(benchmark::State& state, const QStringList& extraOutputOptions)
{
    timeCuts(state, [&](const QString& clip) {
        const bool done = bench_media::runFfmpeg(QStringList{u"-ss"_s, u"60"_s, u"-t"_s, u"480"_s, u"-i"_s, bench_media::film1080p10min(), u"-c"_s,
                                                u"copy"_s}
                                    + extraOutputOptions + QStringList{clip});
        return done ? QString() : u"ffmpeg failed"_s;
    });
}

void BM_AnchorFfmpegStreamCopy(benchmark::State& state)
{
    ffmpegAnchor(state, {});
}
BENCHMARK(BM_AnchorFfmpegStreamCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_AnchorFfmpegStreamCopyFaststart(benchmark::State& state)
{
    ffmpegAnchor(state, {u"-movflags"_s, u"+faststart"_s});
}
BENCHMARK(BM_AnchorFfmpegStreamCopyFaststart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
