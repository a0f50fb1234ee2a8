// The video service's two heavy paths, each beside its anchor in the same run, in wall time.
//
// Upload: 1 GB sent over loopback to a one-time upload address of the embedded backend by the
// application's FilmMobileUpload (8 MiB chunks, one after another, each forced to disk by the
// service before it is acknowledged), beside `curl -T` sending the same file to a fresh address of
// the same server in one request. Goal: at least half of curl's throughput.
//
// Packaging: the 10-minute 1080p film turned into HLS segments by stream copy (VideoPackager, as
// the service does after the last byte), beside `ffmpeg -i film -c copy -f hls` with the same
// segment options. Reported side by side.
//
// The upload file (1 GB of varied bytes) and the film are made once and kept in the system's
// temporary folder; each is read once before timing so that every contender starts from a warm
// page cache.

#include <app/services/film_mobile_upload.h>
#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_backend.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/video_packager.h>
#include <platform/video/video_service.h>
#include <tests/support/doubles/fake_connectivity.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kUploadBytes = 1'000'000'000;
const QString kTeam = u"team1"_s;
const QString kCoach = u"coach"_s;

using bench_event_loop::runTask;
using bench_event_loop::spinUntil;

const QString& uploadFile()
{
    static const QString path = [] {
        const QString folder = QDir::temp().filePath(u"gridwright_bench"_s);
        QDir().mkpath(folder);
        const QString file = folder + u"/upload_1gb.bin"_s;
        if (QFileInfo(file).size() == kUploadBytes) {
            return file;
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            return QString();
        }
        QByteArray block(8 << 20, Qt::Uninitialized);
        quint64 state = 0x9E3779B97F4A7C15ull;
        for (qint64 written = 0; written < kUploadBytes; written += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                memcpy(block.data() + i, &state, 8);
            }
            out.write(block.constData(), std::min<qint64>(block.size(), kUploadBytes - written));
        }
        return file;
    }();
    return path;
}

// The embedded backend with its server on a free port and a team whose coach asks for addresses.
class Backend {
public:
    Backend()
    {
        platform::CloudApp::Options options = bench_backend::options(m_dir.path());
        QString error;
        m_app = platform::CloudApp::create(options, &error);
        if (!m_app) {
            std::fprintf(stderr, "backend: %s\n", qPrintable(error));
            return;
        }
        const QVariantMap member{{u"role"_s, u"coach"_s}};
        runTask([](platform::DocumentStore store, QVariantMap fields) -> QCoro::Task<bool> {
            co_await store.doc(u"teams/team1/members/coach"_s).set(fields);
            co_return true;
        }(m_app->privilegedFirestore(), member));
    }

    bool isReady() const { return m_app != nullptr; }

    // A new upload address for `sizeBytes`.
    QString newAddress(qint64 sizeBytes)
    {
        const QVariantMap request{{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"upload.bin"_s}, {u"sizeBytes"_s, sizeBytes},
                                  {u"teamId"_s, kTeam}, {u"title"_s, u"bench"_s}};
        platform::Caller caller;
        caller.uid = kCoach;
        const auto answer = runTask(m_app->functionDispatcher().invoke(u"createFilmUploadUrl"_s, request, caller,
                                                                       std::chrono::milliseconds(60000)));
        return answer ? answer->value(u"uploadUrl"_s).toString() : QString();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::CloudApp> m_app;
};

// One backend for the whole run, closed while the application still exists.
Backend& backend()
{
    static Backend* instance = [] {
        auto* made = new Backend();
        qAddPostRoutine([] { delete &backend(); });
        return made;
    }();
    return *instance;
}

bool prepareUpload(benchmark::State& state)
{
    if (uploadFile().isEmpty() || !backend().isReady()) {
        state.SkipWithError("could not prepare the upload file or the backend");
        return false;
    }
    bench_media::warmCache(uploadFile());
    return true;
}

// Times `send` on a fresh upload address per iteration; `send` answers why it failed, if it did.
void timeUploads(benchmark::State& state, const std::function<std::optional<QString>(const QString& address)>& send)
{
    if (!prepareUpload(state)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString address = backend().newAddress(kUploadBytes);
        state.ResumeTiming();
        if (const std::optional<QString> error = send(address)) {
            state.SkipWithError(error->toUtf8().constData());
            return;
        }
    }
    state.SetBytesProcessed(kUploadBytes * static_cast<int64_t>(state.iterations()));
}

void BM_UploadOneGigabyteInChunks(benchmark::State& state)
{
    timeUploads(state, [](const QString& address) {
        bool done = false;
        std::optional<QString> error;
        FilmMobileUpload::Callbacks callbacks;
        callbacks.onDone = [&done] { done = true; };
        callbacks.onError = [&error](const QString& text) { error = text; };
        FilmMobileUpload upload(uploadFile(), address, 0, callbacks);
        spinUntil([&] { return done || error.has_value(); });
        return error;
    });
}
BENCHMARK(BM_UploadOneGigabyteInChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnchorCurlUpload(benchmark::State& state)
{
    timeUploads(state, [](const QString& address) -> std::optional<QString> {
        // The service answers on this thread's event loop, so curl runs beside it.
        QProcess curl;
        curl.start(u"curl"_s, {u"-sS"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"-T"_s, uploadFile(), address});
        spinUntil([&] { return curl.state() == QProcess::NotRunning; });
        const QByteArray status = curl.readAllStandardOutput();
        if (curl.exitCode() != 0 || status != "201") {
            return QString::fromUtf8("curl failed: " + status + ' ' + curl.readAllStandardError());
        }
        return std::nullopt;
    });
}
BENCHMARK(BM_AnchorCurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The upload file cut into the 8 MiB chunks FilmMobileUpload sends, kept beside it; empty when
// they could not be made.
const QStringList& uploadChunkFiles()
{
    static const QStringList paths = [] {
        QStringList made;
        const QString folder = QFileInfo(uploadFile()).dir().filePath(u"upload_1gb_chunks"_s);
        QDir().mkpath(folder);
        QFile source(uploadFile());
        if (uploadFile().isEmpty() || !source.open(QIODevice::ReadOnly)) {
            return made;
        }
        for (qint64 offset = 0; offset < kUploadBytes; offset += FilmMobileUpload::kChunkSize) {
            const qint64 length = std::min(FilmMobileUpload::kChunkSize, kUploadBytes - offset);
            const QString path = folder + u"/chunk_%1.bin"_s.arg(made.size(), 4, 10, QLatin1Char('0'));
            if (QFileInfo(path).size() != length) {
                QFile out(path);
                const QByteArray bytes = source.seek(offset) ? source.read(length) : QByteArray();
                if (bytes.size() != length || !out.open(QIODevice::WriteOnly) || out.write(bytes) != length) {
                    return QStringList();
                }
            }
            made.append(path);
        }
        return made;
    }();
    return paths;
}

// Where the time of a chunked upload goes: one curl process sends the same 8 MiB Content-Range
// chunks one after another over one connection, so its gap to the single request is the server's
// share of the chunking and its gap to FilmMobileUpload is the application client's.
void BM_CurlInChunks(benchmark::State& state)
{
    if (uploadChunkFiles().isEmpty()) {
        state.SkipWithError("could not cut the upload file into chunks");
        return;
    }
    for (const QString& chunk : uploadChunkFiles()) {
        bench_media::warmCache(chunk);
    }
    timeUploads(state, [](const QString& address) -> std::optional<QString> {
        QStringList arguments{u"-sS"_s};
        qint64 offset = 0;
        for (const QString& chunk : uploadChunkFiles()) {
            const qint64 length = QFileInfo(chunk).size();
            if (offset > 0) {
                arguments << u"--next"_s;
            }
            arguments << u"-o"_s << u"/dev/null"_s << u"-w"_s << u"%{http_code}\\n"_s << u"-H"_s
                      << u"Content-Range: bytes %1-%2/%3"_s.arg(offset).arg(offset + length - 1).arg(kUploadBytes)
                      << u"-T"_s << chunk << address;
            offset += length;
        }
        QProcess curl;
        curl.start(u"curl"_s, arguments);
        spinUntil([&] { return curl.state() == QProcess::NotRunning; });
        const QList<QByteArray> statuses = curl.readAllStandardOutput().trimmed().split('\n');
        const bool accepted = statuses.size() == uploadChunkFiles().size()
                              && std::all_of(statuses.begin(), statuses.end() - 1,
                                             [](const QByteArray& status) { return status == "308"; })
                              && statuses.last() == "201";
        if (curl.exitCode() != 0 || !accepted) {
            return QString::fromUtf8("chunked curl failed: " + statuses.join(' ').right(200) + ' '
                                     + curl.readAllStandardError());
        }
        return std::nullopt;
    });
}
BENCHMARK(BM_CurlInChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Times `package` writing the film's HLS form into a new folder per iteration; `package` answers
// why it failed, if it did.
void timePackaging(benchmark::State& state, const std::function<std::optional<QString>(const QString& folder)>& package)
{
    const QString& film = bench_media::film1080p10min();
    if (film.isEmpty()) {
        state.SkipWithError("could not make the test film (is the ffmpeg program installed?)");
        return;
    }
    bench_media::warmCache(film);
    for (auto _ : state) {
        QTemporaryDir out;
        if (const std::optional<QString> error = package(out.path())) {
            state.SkipWithError(error->toUtf8().constData());
            return;
        }
    }
    state.SetBytesProcessed(QFileInfo(film).size() * static_cast<int64_t>(state.iterations()));
}

void BM_PackageTenMinuteFilm(benchmark::State& state)
{
    timePackaging(state, [&state](const QString& folder) -> std::optional<QString> {
        const platform::VideoPackager::Result result = platform::VideoPackager::package(bench_media::film1080p10min(), folder);
        state.counters["seconds_of_film"] = result.durationSeconds;
        return result.error;
    });
}
BENCHMARK(BM_PackageTenMinuteFilm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnchorFfmpegHlsStreamCopy(benchmark::State& state)
{
    timePackaging(state, [](const QString& folder) -> std::optional<QString> {
        const QDir out(folder);
        const bool done = bench_media::runFfmpeg(
            {u"-i"_s, bench_media::film1080p10min(), u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s,
             QString::number(platform::VideoPackager::kSegmentSeconds),
             u"-hls_list_size"_s, u"0"_s, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s,
             out.filePath(u"segment_%05d.ts"_s), out.filePath(u"index.m3u8"_s)});
        return done ? std::nullopt : std::optional<QString>(u"ffmpeg failed"_s);
    });
}
BENCHMARK(BM_AnchorFfmpegHlsStreamCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
