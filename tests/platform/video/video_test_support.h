#pragma once

#include <platform/backend_error.h>
#include <platform/caller.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/video_service.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <tests/support/test_support.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace video_testing {

// Runs the ffmpeg program with the arguments (after "-v error -y"); answers its error output when
// it failed or could not start.
inline std::optional<QString> runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                        QStringLiteral("-nostdin"), QStringLiteral("-y")}
                                                + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QString::fromUtf8(process.readAllStandardError()) + process.errorString();
    }
    return std::nullopt;
}

// A clip of FFmpeg's test pattern with a 440 Hz tone: H.264 (with B-frames, a key frame every
// second) and AAC in MP4, of the given length and size.
inline std::optional<QString> makeClip(const QString& path, double seconds, const QString& size = QStringLiteral("320x240"),
                                       int fps = 30)
{
    const QString length = QString::number(seconds);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=%1:rate=%2").arg(size).arg(fps), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                      QStringLiteral("-t"), length, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"), QString::number(fps),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                      QStringLiteral("-shortest"), path});
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct HttpReply {
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
};

// One request, run to its end on the event loop; redirects (308 among them) are not followed.
inline HttpReply httpSend(QNetworkAccessManager& network, const QByteArray& verb, const QUrl& url,
                          const QList<std::pair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {})
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // A custom "HEAD" would make the client wait for the body its Content-Length announces.
    QNetworkReply* reply = verb == "HEAD" ? network.head(request) : network.sendCustomRequest(request, verb, body);
    testing_support::waitUntil([reply] { return reply->isFinished(); }, 30000);
    HttpReply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                     reply->rawHeaderPairs()};
    reply->deleteLater();
    return answer;
}

inline QByteArray rangeText(qint64 first, qint64 last, qint64 total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
}

// What a callable function answered: its map, or its error.
struct FunctionOutcome {
    std::optional<QVariantMap> result;
    QString code;
    QString message;
    QVariantMap details;
};

inline QCoro::Task<FunctionOutcome> captureFunction(QCoro::Task<QVariantMap> task)
{
    try {
        QVariantMap map = co_await std::move(task);
        co_return FunctionOutcome{std::move(map), {}, {}, {}};
    } catch (const platform::BackendError& error) {
        co_return FunctionOutcome{std::nullopt, error.code(), error.message(), error.details()};
    }
}

// Where a backend's video service keeps its records, when a test program puts it elsewhere than
// the files beside the media (the platform's tests: video_records_under_test.h); called with the
// options and the data folder.
inline std::function<void(platform::CloudApp::Options&, const QString&)>& videoRecordsUnderTest()
{
    static std::function<void(platform::CloudApp::Options&, const QString&)> hook;
    return hook;
}

// Runs one disabled test of this program in a process of its own, with `variables` added to its
// environment, and answers whether it was killed (it kills itself at the moment it tests); false,
// with a test failure, when it ended otherwise or not in time.
inline bool runChildUntilKilled(const QString& testName, const QList<std::pair<QString, QString>>& variables,
                                int timeoutMs = 180000)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) {
        environment.insert(name, value);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForStarted());
    EXPECT_TRUE(testing_support::waitUntil([&] { return child.state() == QProcess::NotRunning; }, timeoutMs));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    return child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::CrashExit;
}

// The JSON object a child left in `path`.
inline QJsonObject readJsonObject(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// An embedded backend with its server on a free port, on a folder of its own (or a given one,
// to start it again on the same data), with a clock the test moves.
class VideoBackend {
public:
    // `adjust` changes the options last (the video service's records, limits).
    explicit VideoBackend(const QString& directory, platform::Clock* clock = nullptr,
                          const std::function<void(platform::CloudApp::Options&)>& adjust = {})
    {
        platform::CloudApp::Options options;
        options.dataDirectory = directory;
        options.useDefaultSettings = true;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        options.connectivity = std::make_shared<platform::FakeConnectivity>();
        options.clock = clock;
        if (videoRecordsUnderTest()) {
            videoRecordsUnderTest()(options, directory);
        }
        if (adjust) {
            adjust(options);
        }
        QString error;
        m_app = platform::CloudApp::create(options, &error);
        EXPECT_TRUE(m_app) << error.toStdString();
    }

    platform::CloudApp& app() { return *m_app; }
    platform::VideoService& video() { return m_app->video(); }

    FunctionOutcome call(const QString& name, const QVariantMap& data, const QString& uid)
    {
        platform::Caller caller;
        caller.uid = uid;
        auto outcome = testing_support::runTask(captureFunction(
            m_app->functionDispatcher().invoke(name, data, caller, std::chrono::milliseconds(60000))), 60000);
        EXPECT_TRUE(outcome.has_value()) << "the function did not answer";
        return outcome.value_or(FunctionOutcome{std::nullopt, QStringLiteral("timeout"), {}, {}});
    }

    void setDocument(const QString& path, const QVariantMap& fields)
    {
        EXPECT_TRUE(testing_support::runTask(m_app->privilegedFirestore().doc(path).set(fields)));
    }
    void removeDocument(const QString& path)
    {
        EXPECT_TRUE(testing_support::runTask(m_app->privilegedFirestore().doc(path).remove()));
    }
    QVariantMap document(const QString& path)
    {
        auto snapshot = testing_support::runTask(m_app->privilegedFirestore().doc(path).get());
        return snapshot ? snapshot->data() : QVariantMap();
    }
    bool exists(const QString& path)
    {
        auto snapshot = testing_support::runTask(m_app->privilegedFirestore().doc(path).get());
        return snapshot && snapshot->exists();
    }

    // A team owned by `ownerUid`, with member documents for the given uids and roles.
    void seedTeam(const QString& teamId, const QString& ownerUid, const QList<std::pair<QString, QString>>& members = {})
    {
        setDocument(QStringLiteral("teams/") + teamId, {{QStringLiteral("name"), QStringLiteral("Eagles")},
                                                        {QStringLiteral("ownerId"), ownerUid}});
        setDocument(QStringLiteral("teams/%1/members/%2").arg(teamId, ownerUid),
                    {{QStringLiteral("uid"), ownerUid}, {QStringLiteral("role"), QStringLiteral("owner")}});
        for (const auto& [uid, role] : members) {
            setDocument(QStringLiteral("teams/%1/members/%2").arg(teamId, uid),
                        {{QStringLiteral("uid"), uid}, {QStringLiteral("role"), role}});
        }
    }

    // Uploads the file at `path` as game film of the team, as `ownerUid`, and waits until the
    // video service has published it; answers the video's id and playback id (empty on failure,
    // which the expectations report).
    std::pair<QString, QString> publishGameFilm(const QString& teamId, const QString& ownerUid, const QString& path)
    {
        const QByteArray bytes = readAll(path);
        const auto made = call(QStringLiteral("createFilmUploadUrl"),
                               {{QStringLiteral("assetType"), QStringLiteral("game")},
                                {QStringLiteral("fileName"), QStringLiteral("film.mp4")},
                                {QStringLiteral("sizeBytes"), bytes.size()},
                                {QStringLiteral("teamId"), teamId},
                                {QStringLiteral("title"), QStringLiteral("film")}},
                               ownerUid);
        EXPECT_TRUE(made.result) << made.message.toStdString();
        if (!made.result) {
            return {};
        }
        QSignalSpy published(&video(), &platform::VideoService::videoPublished);
        QNetworkAccessManager network;
        EXPECT_EQ(httpSend(network, "PUT", QUrl(made.result->value(QStringLiteral("uploadUrl")).toString()), {}, bytes).status,
                  201);
        EXPECT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 120000));
        const QString videoId = made.result->value(QStringLiteral("videoId")).toString();
        return {videoId, document(QStringLiteral("teams/%1/videos/%2").arg(teamId, videoId))
                             .value(QStringLiteral("muxPlaybackId"))
                             .toString()};
    }

private:
    std::unique_ptr<platform::CloudApp> m_app;
};

// What Qt Multimedia's player made of an address: where it stopped, its error text, how many
// pictures it showed and the duration it found.
struct Playthrough {
    QMediaPlayer::MediaStatus status = QMediaPlayer::NoMedia;
    QString error;
    int frames = 0;
    qint64 durationMs = 0;
};

// Plays the address the way the film screens do (a player on an HLS address that follows the
// playlist's segment addresses) until the end, an error or `timeoutMs`.
inline Playthrough playToEnd(const QUrl& address, int timeoutMs = 60000)
{
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    Playthrough outcome;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&outcome](const QVideoFrame& frame) {
        outcome.frames += frame.isValid() ? 1 : 0;
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player,
                     [&outcome](QMediaPlayer::Error, const QString& text) { outcome.error = text; });
    player.setSource(address);
    player.play();
    testing_support::waitUntil(
        [&] { return player.mediaStatus() == QMediaPlayer::EndOfMedia || !outcome.error.isEmpty(); }, timeoutMs);
    outcome.status = player.mediaStatus();
    outcome.durationMs = player.duration();
    return outcome;
}

} // namespace video_testing
