#pragma once

#include <app/services/share_service.h>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <utility>

// What an export of a drawn frame meets in tests: a frame server on the loopback that gives one
// fixed answer, and a share that remembers what it was handed.

// A loopback server that answers every request with one fixed response.
class FixedAnswerServer {
public:
    explicit FixedAnswerServer(QByteArray response) : m_response(std::move(response))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write(m_response);
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/frame.jpg").arg(m_server.serverPort())); }
    // The image base of a playback service whose frames come from here.
    QString imageBase() const { return QStringLiteral("http://127.0.0.1:%1/image/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_response;
};

// An HTTP/1.1 response with the status line and body, closing the connection.
inline QByteArray httpAnswer(const QByteArray& statusLine, const QByteArray& body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// Remembers the names of the files it is handed and shares every one.
class CountingShare : public ShareService {
public:
    QCoro::Task<ShareOutcome> shareFile(QByteArray, QString, QString name) override
    {
        names.append(name);
        if (log != nullptr) {
            log->append(name);
        }
        co_return ShareOutcome::shared;
    }
    QStringList names;
    // Where the names are also written: a list that may outlive the share.
    QStringList* log = nullptr;
};
