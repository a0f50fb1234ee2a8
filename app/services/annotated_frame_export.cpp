/*
 * Downloads a frame image, has the strokes painted over it on a worker thread and shares the
 * resulting PNG. The steps run in order in one coroutine, and a failed step throws, so sharing is
 * reached only with a finished picture.
 */
#include "annotated_frame_export.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

QCoro::Task<ShareOutcome> exportAnnotatedFrame(QNetworkAccessManager* network, ShareService* share, FrameComposer compose,
                                               QString fileName, QList<AnnotationStroke> strokes, QUrl frameUrl)
{
    QNetworkRequest request(frameUrl);
    request.setTransferTimeout(kFrameFetchTimeoutMs);
    // The coroutine may be resumed from within one of the reply's signals, so the reply is
    // released with deleteLater() rather than deleted on the spot.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network->get(request),
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(kFrameFetchTimeoutMs));
    if (!finished) {
        reply->abort();
        throw FrameExportError(u"Frame fetch timed out"_s);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came, so the network's own error text is reported. Any
    // status but 200 fails below, even another success such as 204.
    if (!status.isValid()) {
        throw FrameExportError(reply->errorString());
    }
    if (status.toInt() != 200) {
        throw FrameExportError(u"Frame fetch failed ("_s + QString::number(status.toInt()) + u')');
    }
    const QByteArray body = reply->readAll();
    // Decoding, painting and encoding a full-HD frame take a tenth of a second: they run on a
    // thread of their own ("FrameComposer"), started once this coroutine waits for its end, so
    // the window keeps painting meanwhile.
    AnnotatedFramePng png;
    // The thread writes into png, so png is declared first and destroyed last: should the
    // coroutine end early, the deleter waits for a running thread before png goes.
    const std::unique_ptr<QThread, void (*)(QThread*)> worker(
        QThread::create([&png, compose, body, strokes] { png = compose(body, strokes); }), [](QThread* thread) {
            thread->wait();
            delete thread;
        });
    worker->setObjectName(u"FrameComposer"_s);
    QTimer::singleShot(0, worker.get(), [thread = worker.get()] { thread->start(); });
    co_await qCoro(worker.get(), &QThread::finished);
    if (!png.ok()) {
        throw FrameExportError(png.error);
    }
    const QString mediaType = u"image/png"_s;
    const ShareOutcome outcome = co_await share->shareFile(png.bytes, mediaType, fileName);
    co_return outcome;
}
