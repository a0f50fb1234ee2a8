// What the film room's access checks cost on the embedded backend, in one run: a player's
// playback token for a ready game film ("getFilmPlaybackToken" through the functions, as the
// application calls it), and the document writes the film room's rules judge most: a player's
// watch-session heartbeat (alone, and among many earlier sessions of the game, which the backend
// sums again into the game's summary) and a coach's rename of a video. The anchor is the same
// heartbeat written with the backend's own rights, past the rules, so that what the rules add
// shows beside it. To compare with a build before a change to the checks, build this file there
// and run both in turns on the same machine.
//
// Each figure is wall time, and beside it ("CPU") the processor time of the whole process, every
// thread's: the work runs on the backend's worker threads while the caller waits, and on a
// machine busy with other work the processor time varies far less than the wall time.

#include <bench/support/bench_backend.h>

#include <platform/caller.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>
#include <platform/documents/field_value.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/video_asset_record.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kBenchTeam = u"T1"_s;
const QString kBenchVideo = u"v1"_s;
const QString kBenchAsset = u"AssetOfTheBenchFilm0000000000000000000001"_s;
const QString kBenchPlayback = u"PlaybackOfTheBenchFilm000000000000000001"_s;
const QString kBenchSession = u"filmWatch/T1/sessions/s1"_s;

platform::Caller callerOf(const QString& uid)
{
    platform::Caller caller;
    caller.uid = uid;
    return caller;
}

// A ready asset of the team's film in the video service's folder, as packaging leaves it; the
// service reads it when it opens.
void placeReadyAsset(const QString& dataDirectory)
{
    platform::VideoAssetRecord asset;
    asset.assetId = kBenchAsset;
    asset.playbackId = kBenchPlayback;
    asset.uploadId = u"UploadOfTheBenchFilm"_s;
    asset.status = platform::VideoAssetRecord::Status::Ready;
    asset.durationSeconds = 3600.0;
    asset.sizeBytes = 1000;
    asset.published = true;
    asset.metadata.teamId = kBenchTeam;
    asset.metadata.videoId = kBenchVideo;
    asset.metadata.assetType = u"game"_s;
    asset.metadata.announcedBytes = 1000;
    const QDir folder(QDir(dataDirectory).filePath(u"video/assets/"_s + kBenchAsset));
    QDir().mkpath(folder.path());
    QFile record(folder.filePath(u"asset.json"_s));
    QFile playlist(folder.filePath(u"index.m3u8"_s));
    if (!record.open(QIODevice::WriteOnly) || !playlist.open(QIODevice::WriteOnly)) {
        qFatal("Cannot place the bench's asset");
    }
    record.write(QJsonDocument(asset.toJson()).toJson());
    playlist.write("#EXTM3U\n#EXT-X-ENDLIST\n");
}

// A team with its owner, a coach and a player, a ready film of an hour and the player's watch
// session of it, started an hour ago.
struct FilmTeam {
    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> app;

    FilmTeam()
    {
        placeReadyAsset(dir.path());
        QString error;
        app = platform::CloudApp::create(bench_backend::options(dir.path()), &error);
        if (!app) {
            qFatal("Cannot start the backend: %s", qPrintable(error));
        }
        const platform::DocumentStore admin = app->privilegedFirestore();
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const QList<std::pair<QString, QVariantMap>> documents{
            {u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Hawks"_s}}},
            {u"teams/T1/members/owner"_s, {{u"uid"_s, u"owner"_s}, {u"role"_s, u"owner"_s}}},
            {u"teams/T1/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
            {u"teams/T1/members/player"_s, {{u"uid"_s, u"player"_s}, {u"role"_s, u"player"_s}}},
            {u"teams/T1/videos/v1"_s,
             {{u"teamId"_s, kBenchTeam},
              {u"title"_s, u"vs Eagles"_s},
              {u"status"_s, u"ready"_s},
              {u"muxPlaybackId"_s, kBenchPlayback},
              {u"muxAssetId"_s, kBenchAsset},
              {u"durationSeconds"_s, 3600}}},
            {kBenchSession,
             {{u"teamId"_s, kBenchTeam},
              {u"uid"_s, u"player"_s},
              {u"gameId"_s, u"g1"_s},
              {u"source"_s, u"game"_s},
              {u"videoId"_s, kBenchVideo},
              {u"secondsWatched"_s, 1.0},
              {u"maxPositionSec"_s, 1.0},
              {u"startedAt"_s, hourAgo},
              {u"lastHeartbeatAt"_s, hourAgo}}},
        };
        for (const auto& [path, fields] : documents) {
            QCoro::waitFor(admin.doc(path).set(fields));
        }
    }

    platform::DocumentStore storeOf(const QString& uid) const
    {
        return platform::DocumentStore(app->database(), [uid] { return callerOf(uid); });
    }
};

// Runs a write to its end; a refusal ends the benchmark with its reason instead of a figure.
bool written(benchmark::State& state, QCoro::Task<void> write)
{
    try {
        QCoro::waitFor(std::move(write));
        return true;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
}

QVariantMap heartbeat(int i)
{
    const double seconds = 2.0 + i % 1000;
    return {{u"secondsWatched"_s, seconds},
            {u"maxPositionSec"_s, seconds},
            {u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp()}};
}

// --- getFilmPlaybackToken -----------------------------------------------------------------------

void BM_GetFilmPlaybackToken(benchmark::State& state)
{
    FilmTeam team;
    const QVariantMap request{{u"teamId"_s, kBenchTeam}, {u"videoId"_s, kBenchVideo}, {u"type"_s, u"video"_s}};
    const platform::Caller player = callerOf(u"player"_s);
    for (auto _ : state) {
        const QVariantMap answer = QCoro::waitFor(team.app->functionDispatcher().invoke(
            u"getFilmPlaybackToken"_s, request, player, std::chrono::milliseconds(60000)));
        if (!answer.contains(u"token"_s)) {
            state.SkipWithError("getFilmPlaybackToken answered without a token");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_GetFilmPlaybackToken)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- Document writes under the film room's rules --------------------------------------------------

void BM_SessionHeartbeatWrite(benchmark::State& state)
{
    FilmTeam team;
    const platform::DocumentReference session = team.storeOf(u"player"_s).doc(kBenchSession);
    int i = 0;
    for (auto _ : state) {
        if (!written(state, session.update(heartbeat(i++)))) {
            break;
        }
    }
}
BENCHMARK(BM_SessionHeartbeatWrite)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same heartbeat when the player has watched the game in many sessions before (300, an hour
// apart), all of which the backend reads again to sum the game's summary.
void BM_SessionHeartbeatWriteAmongManySessions(benchmark::State& state)
{
    FilmTeam team;
    const platform::DocumentStore admin = team.app->privilegedFirestore();
    const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-7);
    for (int i = 0; i < 300; ++i) {
        const QDateTime at = weekAgo.addSecs(3600LL * i);
        QCoro::waitFor(admin.doc(u"filmWatch/T1/sessions/earlier%1"_s.arg(i))
                           .set({{u"teamId"_s, kBenchTeam},
                                 {u"uid"_s, u"player"_s},
                                 {u"gameId"_s, u"g1"_s},
                                 {u"source"_s, i % 2 == 0 ? u"game"_s : u"cut"_s},
                                 {u"cutId"_s, i % 2 == 0 ? QVariant() : QVariant(u"c%1"_s.arg(i % 40))},
                                 {u"videoId"_s, kBenchVideo},
                                 {u"secondsWatched"_s, 30.0 + i % 50},
                                 {u"maxPositionSec"_s, 60.0},
                                 {u"startedAt"_s, at},
                                 {u"lastHeartbeatAt"_s, at.addSecs(60)}}));
    }
    const platform::DocumentReference session = team.storeOf(u"player"_s).doc(kBenchSession);
    int i = 0;
    for (auto _ : state) {
        if (!written(state, session.update(heartbeat(i++)))) {
            break;
        }
    }
}
BENCHMARK(BM_SessionHeartbeatWriteAmongManySessions)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_VideoRenameWrite(benchmark::State& state)
{
    FilmTeam team;
    const platform::DocumentReference video = team.storeOf(u"coach"_s).doc(u"teams/T1/videos/v1"_s);
    int i = 0;
    for (auto _ : state) {
        if (!written(state, video.update(QVariantMap{{u"title"_s, u"vs Eagles %1"_s.arg(i++ % 1000)}}))) {
            break;
        }
    }
}
BENCHMARK(BM_VideoRenameWrite)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AnchorPrivilegedHeartbeatWrite(benchmark::State& state)
{
    FilmTeam team;
    const platform::DocumentReference session = team.app->privilegedFirestore().doc(kBenchSession);
    int i = 0;
    for (auto _ : state) {
        if (!written(state, session.update(heartbeat(i++)))) {
            break;
        }
    }
}
BENCHMARK(BM_AnchorPrivilegedHeartbeatWrite)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
