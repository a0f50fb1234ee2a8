// Cutting 8 minutes out of a 10-minute 1080p film without re-encoding, beside the ffmpeg program
// doing the same stream copy (`ffmpeg -ss 60 -t 480 -i film -c copy clip.mp4`) on the same file in
// the same run. Goal: the trim runs at least half as fast as the anchor. A second anchor adds
// `-movflags +faststart`, which the trim always does (it moves the movie header to the front, a
// second pass over the clip).
//
// The film (about 600 MB, H.264 at 8 Mb/s with a key frame every 2 s, AAC sound) is made once with
// ffmpeg's test source and kept in the system's temporary folder for later runs; it is read once
// before timing so that every contender starts from a warm page cache.

#include <host/media/clip_remuxer.h>
#include <host/media/ffmpeg_log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kStartMs = 60'000;
constexpr qint64 kEndMs = 540'000;

bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(u"ffmpeg"_s, QStringList{u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s} + arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

const QString& filmPath()
{
    static const QString path = [] {
        const QString folder = QDir::temp().filePath(u"gridwright_bench"_s);
        QDir().mkpath(folder);
        const QString film = folder + u"/film_1080p_10min.mp4"_s;
        if (QFileInfo::exists(film)) {
            return film;
        }
        // One minute is encoded, then looped ten times by stream copy.
        const QString minute = folder + u"/film_1080p_1min.mp4"_s;
        const QString partial = folder + u"/film_1080p_10min.partial.mp4"_s;
        const bool made =
            runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=s=1920x1080:r=30:d=60"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"sine=frequency=440:sample_rate=44100:duration=60"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                       u"ultrafast"_s, u"-b:v"_s, u"8M"_s, u"-maxrate"_s, u"8M"_s, u"-bufsize"_s, u"16M"_s, u"-g"_s,
                       u"60"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, minute})
            && runFfmpeg({u"-stream_loop"_s, u"9"_s, u"-i"_s, minute, u"-c"_s, u"copy"_s, partial});
        QFile::remove(minute);
        if (!made || !QFile::rename(partial, film)) {
            return QString();
        }
        return film;
    }();
    return path;
}

void warmCache(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.read(8 << 20).isEmpty()) {
        }
    }
}

bool prepare(benchmark::State& state)
{
    if (filmPath().isEmpty()) {
        state.SkipWithError("could not make the test film (is the ffmpeg program installed?)");
        return false;
    }
    host::FfmpegLog::install();
    warmCache(filmPath());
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
        return host::ClipRemuxer::remux(filmPath(), kStartMs, kEndMs, clip, nullptr).error();
    });
}
BENCHMARK(BM_TrimEightMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ffmpegAnchor(benchmark::State& state, const QStringList& extraOutputOptions)
{
    timeCuts(state, [&](const QString& clip) {
        const bool done = runFfmpeg(QStringList{u"-ss"_s, u"60"_s, u"-t"_s, u"480"_s, u"-i"_s, filmPath(), u"-c"_s,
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
