#pragma once

#include <tests/support/test_support.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace testing_support {

struct HttpAnswer {
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QByteArray contentType;
};

// One ordinary GET, run to its end on the event loop.
inline HttpAnswer httpGet(QNetworkAccessManager& network, const QUrl& url)
{
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    // Until the answer is in, however busy the machine: a request that is never answered shows as
    // status 0 after two minutes.
    waitUntil([reply] { return reply->isFinished(); }, 120'000);
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return answer;
}

} // namespace testing_support
