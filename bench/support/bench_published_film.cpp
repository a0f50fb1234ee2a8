/*
 * Publishes a film through an embedded backend and hands out playback addresses for it. The
 * constructor does the whole sequence: write the two team members, ask for an upload URL as the
 * coach, send the file with curl, wait for the published signal, then read the playback id from
 * the video's document. That id doubles as the success flag, so every failed step leaves it empty.
 * Calls to the backend run to their end on this thread's event loop, which must therefore be free
 * to turn.
 */
#include "bench_published_film.h"

#include <bench/support/bench_backend.h>
#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>
#include <platform/caller.h>
#include <platform/documents/document_reference.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/video_service.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace bench_published_film {

using bench_event_loop::runTask;

PublishedFilm::PublishedFilm(const QString& filmPath)
{
    platform::CloudApp::Options options = bench_backend::options(m_dir.path());
    QString error;
    m_app = platform::CloudApp::create(options, &error);
    if (!m_app || filmPath.isEmpty()) {
        std::fprintf(stderr, "backend or film: %s\n", qPrintable(error));
        return;
    }
    // runTask returns only when its write has ended, so both members are dealt with before the
    // upload call made in the coach's name.
    for (const auto& [uid, role] : {std::pair{u"coach"_s, u"coach"_s}, std::pair{u"player"_s, u"player"_s}}) {
        runTask([](platform::DocumentStore store, QString path, QVariantMap fields) -> QCoro::Task<bool> {
            co_await store.doc(path).set(fields);
            co_return true;
        }(m_app->privilegedFirestore(), u"teams/team1/members/"_s + uid, {{u"uid"_s, uid}, {u"role"_s, role}}));
    }
    const qint64 size = QFileInfo(filmPath).size();
    const auto made = call(u"createFilmUploadUrl"_s,
                           {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"film.mp4"_s}, {u"sizeBytes"_s, size},
                            {u"teamId"_s, u"team1"_s}, {u"title"_s, u"bench"_s}},
                           u"coach"_s);
    if (!made) {
        return;
    }
    QString publishedStatus;
    // Connected before curl starts, so that the signal cannot come unheard.
    QObject::connect(&m_app->video(), &platform::VideoService::videoPublished, &m_app->video(),
                     [&](const QString&, const QString&, const QString& status) { publishedStatus = status; });
    // The service answers on this thread's event loop, so curl runs beside it.
    QProcess curl;
    curl.start(u"curl"_s, {u"-sS"_s, u"-o"_s, u"/dev/null"_s, u"-T"_s, filmPath, made->value(u"uploadUrl"_s).toString()});
    // Waits for both ends: curl may exit before the film is published, or the signal may arrive
    // while curl is still closing.
    bench_event_loop::spinUntil([&] { return curl.state() == QProcess::NotRunning && !publishedStatus.isEmpty(); }, 1);
    m_videoId = made->value(u"videoId"_s).toString();
    const auto video = runTask([](platform::DocumentStore store, QString path) -> QCoro::Task<QVariantMap> {
        const auto snapshot = co_await store.doc(path).get();
        co_return snapshot.data();
    }(m_app->privilegedFirestore(), u"teams/team1/videos/"_s + m_videoId));
    m_playbackId = video ? video->value(u"muxPlaybackId"_s).toString() : QString();
    if (publishedStatus != u"ready"_s || m_playbackId.isEmpty()) {
        std::fprintf(stderr, "the film was not published: %s\n", qPrintable(publishedStatus));
        // Drops an id read from a film whose status is not ready, so isReady() answers false.
        m_playbackId.clear();
    }
}

std::optional<QVariantMap> PublishedFilm::playbackToken(const QVariantMap& request)
{
    return call(u"getFilmPlaybackToken"_s, request, u"player"_s);
}

QUrl PublishedFilm::playbackAddress()
{
    // Asks for a new token on each call, so no two callers depend on one token's lifetime.
    const auto token = playbackToken({{u"teamId"_s, u"team1"_s}, {u"videoId"_s, m_videoId}, {u"type"_s, u"video"_s}});
    return token ? QUrl(m_app->video().streamBase() + m_playbackId + u".m3u8?token="_s + token->value(u"token"_s).toString())
                 : QUrl();
}

std::optional<QVariantMap> PublishedFilm::call(const QString& name, const QVariantMap& data, const QString& uid)
{
    platform::Caller caller;
    caller.uid = uid;
    // Allows ten minutes (600000 ms); a call that throws is printed by runTask and answers
    // nothing.
    return runTask(m_app->functionDispatcher().invoke(name, data, caller, std::chrono::milliseconds(600000)));
}

PublishedFilm& film1080p()
{
    static PublishedFilm* instance = [] {
        auto* made = new PublishedFilm(bench_media::film1080p10min());
        // Runs while QCoreApplication is being destroyed, earlier than a static object's
        // destructor would after main. The routine must be a plain function, so it captures
        // nothing and finds the instance by calling film1080p() again. The film must not be used
        // after that.
        qAddPostRoutine([] { delete &film1080p(); });
        return made;
    }();
    return *instance;
}

} // namespace bench_published_film
