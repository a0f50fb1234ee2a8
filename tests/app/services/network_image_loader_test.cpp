#include <app/services/network_image_loader.h>

#include <tests/support/test_support.h>

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// A loopback HTTP server that answers every request with one canned answer.
class CannedImageServer {
public:
    explicit CannedImageServer(QByteArray answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        m_request.clear();
                        socket->write(m_answer);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QUrl address(const QString& path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

QByteArray photoAnswer(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(NetworkImageLoader, LoadsAPictureFromAnHttpAddress)
{
    CannedImageServer server(photoAnswer("200 OK", pngBytes()));
    NetworkImageLoader loader;
    const std::optional<std::optional<QImage>> image = runTask(loader.load(server.address(u"/me.png"_s)));
    ASSERT_TRUE(image.has_value() && image->has_value());
    EXPECT_EQ((*image)->size(), QSize(8, 6));
}

TEST(NetworkImageLoader, AnythingButAPictureAnswersNothing)
{
    NetworkImageLoader loader;
    const struct {
        const char* what;
        QByteArray answer;
    } cases[] = {
        {"not found", photoAnswer("404 Not Found", pngBytes())},
        {"not an image", photoAnswer("200 OK", "<html>hello</html>")},
        {"too large", photoAnswer("200 OK", QByteArray(NetworkImageLoader::kMaxBytes + 1, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CannedImageServer server(c.answer);
        const std::optional<std::optional<QImage>> image = runTask(loader.load(server.address(u"/me.png"_s)));
        ASSERT_TRUE(image.has_value());
        EXPECT_FALSE(image->has_value());
    }
    const std::optional<std::optional<QImage>> file = runTask(loader.load(QUrl(u"file:///etc/hostname"_s)));
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->has_value());
}
