/*
 * Two paths share this code. A transfer loops on the event loop: start() measures the file,
 * sendNext() sends the chunk at m_offset, and onChunkAnswered() moves m_offset on and calls
 * sendNext() again; failures and timeouts go through retry(), whose timer leads back to sendNext()
 * at the same offset. m_requestId tells the awaited answer from late ones, and m_cancelled is
 * checked again after callbacks because a callback may cancel. Apart from that,
 * queryCommittedOffset() asks an address once, through a short-lived StatusQuestion, how much it
 * holds. Both paths read the server's "Range" answer with nextOffsetFromRange().
 */
#include "film_mobile_upload.h"

#include "upload_http_client.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QNetworkRequest>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

QNetworkRequest uploadRequest(const QString& uploadUrl, const QByteArray& contentRange,
                              const platform::ServerTrust& trust)
{
    const QUrl url(uploadUrl);
    QNetworkRequest request{url};
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0) {
        request.setSslConfiguration(trust.tlsConfigurationFor(url));
    }
    // 308 means "continue" in this protocol but is also HTTP's permanent redirect. With the manual
    // policy Qt follows no redirect itself, so the status reaches finish() as it came.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader("Content-Range", contentRange);
    return request;
}

std::optional<QString> rangeHeader(const QNetworkReply* reply)
{
    // Header names are compared without regard to case.
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (name.toLower() == "range") {
            return QString::fromLatin1(value);
        }
    }
    return std::nullopt;
}

// One status question with a client of its own, closed when the answer is in.
class StatusQuestion final : public QObject {
    Q_OBJECT
public:
    StatusQuestion(const QString& uploadUrl, qint64 sizeBytes, TimerFactory timers, const platform::ServerTrust& trust)
        : m_client(new QNetworkAccessManager(this)), m_sizeBytes(sizeBytes)
    {
        m_timer = timers ? timers() : qtTimerFactory()();
        QNetworkReply* reply =
            m_client->put(uploadRequest(uploadUrl, "bytes */" + QByteArray::number(sizeBytes), trust), QByteArray());
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
        m_timer->start(FilmMobileUpload::kStatusTimeoutMs, [this, reply] {
            // Queued, so that finish() does not run inside the timer's own callback. Qt drops the
            // call if this object is gone by then.
            QMetaObject::invokeMethod(this, [this, reply] { finish(reply, true); }, Qt::QueuedConnection);
        });
    }

    bool isAnswered() const { return m_answered; }
    std::optional<qint64> answer() const { return m_answer; }

signals:
    void answered();

private:
    void finish(QNetworkReply* reply, bool timedOut = false)
    {
        // Only the first ending counts; a late timeout or reply must neither change the answer nor
        // emit answered() twice.
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_timer->stop();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A timeout gives no answer even if a status is there, and a network failure has no valid
        // status; both leave m_answer empty.
        if (!timedOut && status.isValid()) {
            const int code = status.toInt();
            if (code == 200 || code == 201) {
                m_answer = m_sizeBytes;
            } else if (code == 308) {
                // Without a usable range the server has confirmed nothing, so the offset is 0.
                // That is an answer, unlike the empty m_answer of a failure.
                m_answer = nextOffsetFromRange(rangeHeader(reply)).value_or(0);
            }
        }
        // Disconnected first, because abort() makes the reply emit finished() again.
        reply->disconnect(this);
        reply->abort();
        emit answered();
    }

    QNetworkAccessManager* m_client;
    std::unique_ptr<TimerSource> m_timer;
    qint64 m_sizeBytes;
    // Empty while m_answered is true means that the question ended without a usable answer.
    std::optional<qint64> m_answer;
    bool m_answered = false;
};

} // namespace

std::optional<qint64> nextOffsetFromRange(const std::optional<QString>& range)
{
    if (!range) {
        return std::nullopt;
    }
    // The last dash is taken, so only the end of the range matters; where the range starts is not
    // looked at.
    const qsizetype dash = range->lastIndexOf(u'-');
    if (dash < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 last = range->mid(dash + 1).trimmed().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return last + 1;
}

// m_client and both timers are built from m_trust and m_timers. Members are initialised in the
// order the header declares them, so those two must stay declared before the others.
FilmMobileUpload::FilmMobileUpload(QString filePath, QString uploadUrl, qint64 startOffset, Callbacks callbacks,
                                   TimerFactory timers, platform::ServerTrust trust, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_uploadUrl(std::move(uploadUrl)),
      m_callbacks(std::move(callbacks)), m_timers(timers ? std::move(timers) : qtTimerFactory()),
      m_trust(std::move(trust)), m_client(std::make_unique<UploadHttpClient>(m_trust)), m_chunkTimer(m_timers()), m_retryTimer(m_timers()),
      m_offset(std::max<qint64>(0, startOffset))
{
    // The creator keeps the new transfer before it may hear of it.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

FilmMobileUpload::~FilmMobileUpload()
{
    cancel();
}

void FilmMobileUpload::emitLog(const QString& line)
{
    if (m_callbacks.log) {
        m_callbacks.log(line);
    }
}

void FilmMobileUpload::start()
{
    // The owner may have cancelled between the constructor and this queued call.
    if (m_cancelled) {
        return;
    }
    const QFileInfo info(m_filePath);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        if (m_callbacks.onError) {
            m_callbacks.onError(u"Couldn't read the file."_s);
        }
        return;
    }
    // The size is read once and used in each Content-Range. If the file shrinks later, sendNext()
    // notices the short read.
    m_totalBytes = info.size();
    // Rounded up: 20,000,000 bytes make 3 chunks. The number is for the log only and counts the
    // whole file, even when the transfer resumes further on.
    const qint64 chunks = (m_totalBytes + kChunkSize - 1) / kChunkSize;
    emitLog(u"mobile upload start: size=%1 chunk=%2 chunks=%3"_s.arg(m_totalBytes).arg(kChunkSize).arg(chunks));
    sendNext();
}

void FilmMobileUpload::sendNext()
{
    if (m_cancelled) {
        return;
    }
    // Also true at the first call for an empty file or a start offset at the end: onDone comes
    // without any request.
    if (m_offset >= m_totalBytes) {
        emitLog(u"all chunks sent; offset=%1/%2"_s.arg(m_offset).arg(m_totalBytes));
        if (m_callbacks.onDone) {
            m_callbacks.onDone();
        }
        return;
    }
    // `end` is exclusive, while Content-Range names the last byte. With 20,000,000 bytes and
    // offset 16,777,216, `end` is 20,000,000 and the range is "bytes 16777216-19999999/20000000".
    const qint64 end = std::min(m_offset + kChunkSize, m_totalBytes);
    // The chunk is read whole (at most kChunkSize bytes in memory per transfer) and the client
    // sends it from that buffer, with no reads back into the file mid-request.
    QFile file(m_filePath);
    QByteArray chunk;
    if (file.open(QIODevice::ReadOnly) && file.seek(m_offset)) {
        chunk = file.read(end - m_offset);
    }
    // One check covers a failed open, a failed seek and a short read, since each leaves fewer
    // bytes than the range would announce.
    if (chunk.size() != end - m_offset) {
        const QString reason = u"file read failed: "_s
            + (file.error() != QFileDevice::NoError ? file.errorString() : u"the file ended early"_s);
        retry(reason);
        return;
    }
    file.close();
    const QString rangeText = u"bytes %1-%2/%3"_s.arg(m_offset).arg(end - 1).arg(m_totalBytes);
    emitLog(u"PUT %1 (attempt %2)"_s.arg(rangeText).arg(m_attempts + 1));
    // Numbers are never reused and start at 1, so an answer to an earlier request cannot match,
    // and 0 stays free for "none awaited".
    const quint64 requestId = ++m_lastRequestId;
    m_requestId = requestId;
    const UploadHttpClient::Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")},
                                            {QByteArrayLiteral("Content-Range"), rangeText.toLatin1()}};
    m_client->put(QUrl(m_uploadUrl), headers, chunk, [this, requestId, end](const UploadHttpClient::Result& result) {
        if (requestId != m_requestId) {
            return; // a request that was given up
        }
        m_requestId = 0;
        m_chunkTimer->stop();
        if (m_cancelled) {
            return;
        }
        // No status means that no answer head came, which is worth another try. Any status at all
        // is the server's decision and goes to onChunkAnswered().
        if (!result.status) {
            retry(u"request failed: "_s + result.error);
            return;
        }
        std::optional<QString> range;
        for (const auto& [name, value] : result.headers) {
            // Header names are compared without regard to case.
            if (name.toLower() == "range") {
                range = QString::fromLatin1(value);
                break;
            }
        }
        onChunkAnswered(*result.status, range, end);
    });
    m_chunkTimer->start(kChunkTimeoutMs, [this] {
        QMetaObject::invokeMethod(this, [this] { onChunkTimeout(); }, Qt::QueuedConnection);
    });
}

void FilmMobileUpload::onChunkAnswered(int status, const std::optional<QString>& range, qint64 chunkEnd)
{
    emitLog(u"chunk status=%1 range=%2"_s.arg(status).arg(range.value_or(u"null"_s)));
    if (status == 200 || status == 201) {
        m_offset = m_totalBytes;
        m_attempts = 0;
        // Reports go out in the order committed, progress, done, with m_cancelled read again in
        // between, so that a callback that cancels is the last one called.
        if (m_callbacks.onCommitted) {
            m_callbacks.onCommitted(m_totalBytes);
        }
        if (m_cancelled) {
            return;
        }
        if (m_callbacks.onProgress) {
            m_callbacks.onProgress(100.0);
        }
        emitLog(u"final PUT success (%1)"_s.arg(status));
        if (!m_cancelled && m_callbacks.onDone) {
            m_callbacks.onDone();
        }
        return;
    }
    if (status == 308) {
        // The server may keep less than was sent: "bytes=0-4194303" after the first full chunk
        // makes the next one start at 4,194,304. Without a usable range the whole chunk counts as
        // held, whereas the status question then answers 0.
        m_offset = nextOffsetFromRange(range).value_or(chunkEnd);
        // Progress clears the count, so kMaxRetries limits failures in a row and not those of the
        // whole transfer.
        m_attempts = 0;
        if (m_callbacks.onCommitted) {
            m_callbacks.onCommitted(m_offset);
        }
        if (m_cancelled) {
            return;
        }
        if (m_callbacks.onProgress) {
            m_callbacks.onProgress(m_totalBytes > 0 ? static_cast<double>(m_offset) * 100.0 / m_totalBytes : 100.0);
        }
        sendNext();
        return;
    }
    // No retry and no sendNext() here: any other status ends the transfer.
    if (m_callbacks.onError) {
        m_callbacks.onError(u"Upload failed: server responded %1."_s.arg(status));
    }
}

void FilmMobileUpload::onChunkTimeout()
{
    // With 0 no chunk is waiting for an answer, so there is nothing to give up.
    if (m_cancelled || m_requestId == 0) {
        return;
    }
    // The client that waited in vain is closed; the next try gets a new one.
    m_requestId = 0;
    // m_requestId is already 0, so an answer that still comes out of the old client is ignored.
    resetClient();
    retry(u"timeout after 120s"_s);
}

void FilmMobileUpload::resetClient()
{
    closeClient();
    m_client = std::make_unique<UploadHttpClient>(m_trust);
}

// The client goes from the event loop: this may run inside one of its own signals.
void FilmMobileUpload::closeClient()
{
    if (m_client) {
        m_client->abort();
        // release() also empties m_client, so closing twice does nothing; only resetClient() fills
        // it again.
        m_client.release()->deleteLater();
    }
}

void FilmMobileUpload::retry(const QString& reason)
{
    if (m_cancelled) {
        return;
    }
    // The first send is not a retry, so a chunk is sent up to six times: once, then five more with
    // m_attempts at 1 to 5.
    if (m_attempts >= kMaxRetries) {
        if (m_callbacks.onError) {
            m_callbacks.onError(u"Upload stalled and could not recover ("_s + reason + u")."_s);
        }
        return;
    }
    ++m_attempts;
    emitLog(u"retry at offset=%1 (%2), attempt %3"_s.arg(m_offset).arg(reason).arg(m_attempts));
    // Only the delay is set here; sendNext() reads the chunk from the file again.
    m_retryTimer->start(kRetryDelayMs, [this] {
        QMetaObject::invokeMethod(this, [this] { sendNext(); }, Qt::QueuedConnection);
    });
}

void FilmMobileUpload::cancel()
{
    if (m_cancelled) {
        return;
    }
    // Set before anything is stopped, so that whatever still runs during the clean-up sees it.
    // There is no way back: the client is not made again.
    m_cancelled = true;
    m_chunkTimer->stop();
    m_retryTimer->stop();
    m_requestId = 0;
    closeClient();
}

QCoro::Task<std::optional<qint64>> FilmMobileUpload::queryCommittedOffset(QString uploadUrl, qint64 sizeBytes,
                                                                         TimerFactory timers,
                                                                         platform::ServerTrust trust)
{
    auto question = std::make_unique<StatusQuestion>(uploadUrl, sizeBytes, std::move(timers), trust);
    // If the answer is already in, its signal has been emitted and waiting for it would never end.
    if (!question->isAnswered()) {
        co_await qCoro(question.get(), &StatusQuestion::answered);
    }
    const std::optional<qint64> answer = question->answer();
    // The question's client goes with it, from the event loop, after its reply has let go.
    question.release()->deleteLater();
    co_return answer;
}

#include "film_mobile_upload.moc"
