#pragma once

#include <app/services/cloud_timeout.h>

#include <platform/tls/server_trust.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class TimerSource;
class UploadHttpClient;

// The transfer of one local file to a one-time upload address by one run of an upload job, in
// chunks of 8 MiB sent by resumable PUT, one after another.
//
// Each chunk carries "Content-Range: bytes <first>-<last>/<total>"; it is read from the file whole
// just before it is sent, and the transfer's own HTTP client (UploadHttpClient) writes it into the
// connection from that buffer (at most one chunk in memory; the file is never copied). The
// server's answer moves the transfer on: 308 continues after the last byte its "Range" header
// names (or after the chunk when it names none), 200 or 201 means the server holds the whole file,
// anything else ends the transfer. Network failures, file read failures and a chunk without an
// answer head within 120 s are tried again from the same offset after 2 s, five times in a row at
// most. Everything runs on the event loop; the outcome arrives through the callbacks only, never
// as an exception, and cancelling calls none of them.
class FilmMobileUpload : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kChunkSize = 8 * 1024 * 1024;
    static constexpr int kMaxRetries = 5;
    static constexpr int kRetryDelayMs = 2000;
    static constexpr int kChunkTimeoutMs = 120'000;
    static constexpr int kStatusTimeoutMs = 30'000;

    struct Callbacks {
        std::function<void(qint64 offset)> onCommitted; // an offset the server confirmed holding
        std::function<void(const QString& reason)> onError;
        std::function<void(const QString& line)> log;
        std::function<void(double percent)> onProgress; // 0 to 100 of the file the server holds
        std::function<void()> onDone;
    };

    // Starts the transfer from `startOffset` (negative counts as 0) on the next turn of the event
    // loop. `timers` time the chunks and the retries (real timers when empty); an https upload
    // address is verified with `trust` (see UploadHttpClient).
    FilmMobileUpload(QString filePath, QString uploadUrl, qint64 startOffset, Callbacks callbacks,
                     TimerFactory timers = {}, platform::ServerTrust trust = {}, QObject* parent = nullptr);
    ~FilmMobileUpload() override;

    // Stops at once: the request in flight is aborted, a pending retry never fires, and no
    // callback follows. Owners drop a transfer with deleteLater(): it may be inside one of its
    // own callbacks.
    void cancel();

    const QString& filePath() const { return m_filePath; }
    const QString& uploadUrl() const { return m_uploadUrl; }
    qint64 offset() const { return m_offset; }
    bool isCancelled() const { return m_cancelled; }

    // How many bytes the upload address holds: its size for 200 or 201, the offset after the
    // "Range" header of a 308 (0 without one), nothing for any other answer, a failure or no
    // answer head within 30 s (an https address verified with `trust`).
    static QCoro::Task<std::optional<qint64>> queryCommittedOffset(QString uploadUrl, qint64 sizeBytes,
                                                                  TimerFactory timers = {},
                                                                  platform::ServerTrust trust = {});

private:
    void start();
    void sendNext();
    void onChunkAnswered(int status, const std::optional<QString>& range, qint64 chunkEnd);
    void onChunkTimeout();
    void retry(const QString& reason);
    void emitLog(const QString& line);
    void resetClient();
    void closeClient();

    QString m_filePath;
    QString m_uploadUrl;
    Callbacks m_callbacks;
    TimerFactory m_timers;
    platform::ServerTrust m_trust;
    std::unique_ptr<UploadHttpClient> m_client;
    quint64 m_requestId = 0;      // the request whose answer is awaited; 0 for none
    quint64 m_lastRequestId = 0;
    std::unique_ptr<TimerSource> m_chunkTimer;
    std::unique_ptr<TimerSource> m_retryTimer;
    qint64 m_offset = 0;
    qint64 m_totalBytes = 0;
    int m_attempts = 0;
    bool m_cancelled = false;
};

// The offset after a "Range" answer header: the number after its last "-" plus one; nothing for
// nothing, a header without "-" or a tail that is not a number. "bytes=0-8388607" gives 8388608.
std::optional<qint64> nextOffsetFromRange(const std::optional<QString>& range);
