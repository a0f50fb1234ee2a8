#pragma once

#include <app/services/film_upload_backend.h>
#include <app/services/film_upload_driver.h>
#include <app/services/film_upload_exception.h>
#include <app/services/upload_http_client.h>

#include <platform/server/loopback_http_server.h>
#include <tests/support/test_support.h>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace upload_testing {

// An upload address that answers each request as the test scripts it, and records what came.
class ScriptedUploadServer {
public:
    struct Answer {
        int status = 308;
        QByteArray range; // the "Range" header; none when empty
        bool silent = false; // never answers
    };
    struct Received {
        QByteArray contentRange;
        qint64 bodyBytes = 0;
        QString name; // the address's last segment
    };

    ScriptedUploadServer()
    {
        platform::HttpRouteOptions options;
        options.maxBodyBytes = 9 * 1024 * 1024;
        platform::LoopbackHttpLimits limits;
        limits.maxBufferedBytes = 20 * 1024 * 1024;
        m_server.setLimits(limits);
        m_server.addRoute(
            QStringLiteral("/up/"),
            [this](const platform::HttpRequest& request, const QString& name, platform::HttpResponder responder) {
                received.push_back({request.header("Content-Range"), request.body().size(), name});
                std::deque<Answer>& queue = scripts.contains(name) ? scripts[name] : script;
                Answer answer = queue.empty() ? Answer{} : queue.front();
                if (!queue.empty()) {
                    queue.pop_front();
                }
                if (answer.silent) {
                    held.push_back(std::move(responder));
                    return;
                }
                platform::HttpHeaders headers;
                if (!answer.range.isEmpty()) {
                    headers.append({"Range", answer.range});
                }
                responder.send(answer.status, {}, headers);
            },
            options);
        EXPECT_TRUE(m_server.start());
    }

    QString url(const QString& name = QStringLiteral("one")) const
    {
        return m_server.baseUrl().toString() + QStringLiteral("/up/") + name;
    }

    // The answers of an address of its own name, else of `script`.
    std::map<QString, std::deque<Answer>> scripts;
    std::deque<Answer> script;
    std::vector<Received> received;
    std::vector<platform::HttpResponder> held;

private:
    platform::LoopbackHttpServer m_server;
};

// The film service's upload calls as a script: each request is recorded and answered with the
// target, or fails with `failure`.
class FakeUploadBackend final : public FilmUploadBackend {
public:
    QCoro::Task<FilmUploadTarget> createFilmUploadUrl(FilmUploadRequest request) override
    {
        requests.push_back(request);
        if (failure) {
            throw *failure;
        }
        co_return target;
    }
    QCoro::Task<void> deleteVideo(QString teamId, QString videoId) override
    {
        deleted.append(teamId + u'/' + videoId);
        co_return;
    }

    FilmUploadTarget target;
    std::optional<FilmUploadException> failure;
    std::vector<FilmUploadRequest> requests;
    QStringList deleted;
};

// A queue's driver the test drives by hand: its stored jobs are the test's, its transfers never
// run by themselves (the test calls the listeners), and it records what the queue asks of it.
class HandDriver final : public FilmUploadDriver {
public:
    void setListeners(DoneListener done, FailedListener failed, ProgressListener progress) override
    {
        this->done = std::move(done);
        this->failed = std::move(failed);
        this->progress = std::move(progress);
    }
    QCoro::Task<QList<UploadJob>> loadJobs() override { co_return stored; }
    QCoro::Task<QHash<QString, NativeStatus>> nativeStatus() override { co_return {}; }
    QCoro::Task<void> saveJob(UploadJob job) override
    {
        saves.append(job);
        co_return;
    }
    QCoro::Task<void> deleteJob(UploadJob) override { co_return; }
    QCoro::Task<void> start(UploadJob job) override
    {
        starts.append(job.id);
        co_return;
    }
    QCoro::Task<void> pause(UploadJob job) override
    {
        pauses.append(job.id);
        co_return;
    }
    QCoro::Task<void> cancel(UploadJob job) override
    {
        cancelled.append(job.id);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> queryCommittedOffset(UploadJob) override { co_return std::nullopt; }

    QList<UploadJob> stored;
    QList<UploadJob> saves;
    QStringList starts;
    QStringList pauses;
    QStringList cancelled;
    DoneListener done;
    FailedListener failed;
    ProgressListener progress;
};

// Sends one PUT with `client` and waits (up to `timeoutMs`) for its callback; nothing when none came.
inline std::optional<UploadHttpClient::Result> putAndWait(UploadHttpClient& client, const QUrl& url, const QByteArray& body,
                                                          const UploadHttpClient::Headers& headers = {},
                                                          int timeoutMs = 5000)
{
    std::optional<UploadHttpClient::Result> result;
    client.put(url, headers, body, [&result](const UploadHttpClient::Result& answer) { result = answer; });
    testing_support::waitUntil([&] { return result.has_value(); }, timeoutMs);
    return result;
}

// The answer's field `name` (in any case); empty when it has none.
inline QByteArray headerOf(const UploadHttpClient::Result& result, QByteArrayView name)
{
    for (const auto& [field, value] : result.headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

} // namespace upload_testing
