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
    waitUntil([reply] { return reply->isFinished(); });
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return answer;
}

} // namespace testing_support
