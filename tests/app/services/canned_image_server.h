/*
 * Answers HTTP requests on the loopback interface with a fixed response, so that image downloads
 * can be tested without a network. A test builds the response with photoAnswer, often around
 * pngBytes, passes it to the server and requests address(path). Replies are sent from socket
 * signals, so the Qt event loop must run while a test waits.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace canned_image {

// A loopback HTTP server that answers every request with one canned answer.
class CannedImageServer {
public:
    explicit CannedImageServer(QByteArray answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // A request may arrive in several pieces; the blank line ends its headers, and
                    // no request body is awaited.
                    if (m_request.contains("\r\n\r\n")) {
                        m_request.clear();
                        socket->write(m_answer);
                        // Closes only after the pending answer has been written.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, which address() reads back.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QUrl address(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

// An HTTP answer with that status line whose body is an image.
inline QByteArray photoAnswer(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// A red picture of 8 by 6 pixels, as PNG.
inline QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace canned_image
