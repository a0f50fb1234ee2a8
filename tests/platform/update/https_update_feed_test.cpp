/*
 * Runs HttpsUpdateFeed against a real HTTPS server in the same process and checks what it sends,
 * what it returns and when it fails. A certificate is generated with OpenSSL and handed to
 * CannedHttpsServer, which records each request and replies with a fixed answer built by
 * httpAnswer. The feed gets options that skip peer verification, since no authority vouches for
 * that certificate. The last test goes through CloudApp instead and checks that its settings file
 * decides whether a feed exists and which address it has.
 */
#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/update/https_update_feed.h>

#include <tests/support/doubles/fake_connectivity.h>
#include <tests/support/test_support.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// A self-signed certificate and its key for 127.0.0.1, made for the test.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// BIO_get_mem_data yields a pointer into the BIO's own buffer. QByteArray copies the bytes, so the
// result stays valid after the BIO is freed.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

TestCertificate makeTestCertificate()
{
    // The OpenSSL objects sit in unique_ptr with their matching free functions, so they are
    // released on return.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago until an hour from now; the backdated start keeps the certificate
    // from being not yet valid at the moment of use.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name and the signature is made with the certificate's own
    // key, which is what makes it self-signed. Signing comes last because the signature covers the
    // fields set before it.
    X509_set_issuer_name(cert.get(), name);
    X509_sign(cert.get(), key.get(), EVP_sha256());
    const std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(certBio.get(), cert.get());
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are passed, so the key is written unencrypted and QSslKey can
    // read it back without one.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    // The QSsl::Ec argument has to agree with the kind of key generated above, or QSslKey can't
    // load it.
    return {QSslCertificate(bioBytes(certBio.get()), QSsl::Pem), QSslKey(bioBytes(keyBio.get()), QSsl::Ec, QSsl::Pem)};
}

// An HTTPS server on 127.0.0.1 that answers every request with one canned answer and keeps the
// requests it read.
class CannedHttpsServer {
public:
    explicit CannedHttpsServer(QByteArray answer) : m_answer(std::move(answer))
    {
        const TestCertificate identity = makeTestCertificate();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.certificate);
        tls.setPrivateKey(identity.key);
        // Client certificates are not asked for.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            // Takes connections until the queue is empty, when nextPendingConnection returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so they are gathered until the blank
                    // line that ends the headers. The buffer is shared by all connections, so
                    // requests have to come one after another, and a request body is not waited
                    // for.
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        requests.append(m_request);
                        m_request.clear();
                        socket->write(m_answer);
                        // disconnectFromHost sends what is still waiting to be written before it
                        // closes, so the answer isn't cut off.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system choose a free port; host() reads the chosen one, so it is only
        // useful after this call.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QString host() const { return u"127.0.0.1:"_s + QString::number(m_server.serverPort()); }

    QList<QByteArray> requests;

private:
    QSslServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

platform::HttpsUpdateFeed::Options trustingOptions()
{
    platform::HttpsUpdateFeed::Options options;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The test's own certificate is self-signed.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    options.tls = tls;
    return options;
}

// Content-Length is computed from the body, so "{}" gives 2. Each line in extraHeaders must bring
// its own CRLF, because the blank line that ends the headers is added straight after it.
QByteArray httpAnswer(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace

TEST(HttpsUpdateFeed, GetsTheManifestPathWithoutCacheAndAnswersStatusAndBody)
{
    CannedHttpsServer server(httpAnswer("200 OK", R"({"build": 42, "url": "https://h/x"})"));
    platform::HttpsUpdateFeed feed(server.host(), u"/downloads/macos.json"_s, trustingOptions());
    EXPECT_EQ(feed.address().toString(), u"https://"_s + server.host() + u"/downloads/macos.json"_s);
    const std::optional<platform::UpdateFeedAnswer> answer = runTask(feed.fetchManifest());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->httpStatus, 200);
    EXPECT_EQ(answer->body, QByteArray(R"({"build": 42, "url": "https://h/x"})"));
    // Exactly one request: a retry or a second fetch would show up here.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.first().startsWith("GET /downloads/macos.json HTTP/1.1\r\n"));
    // The request is lowercased first because header names are case-insensitive and their spelling
    // on the wire doesn't matter.
    EXPECT_TRUE(server.requests.first().toLower().contains("\r\ncache-control: no-cache\r\n"));
}

TEST(HttpsUpdateFeed, RedirectsAndErrorStatusesAreAnswersNotFollowed)
{
    for (const QByteArray& status : {QByteArray("302 Found"), QByteArray("404 Not Found")}) {
        // The Location header is sent with the 404 as well, where it has no meaning; both statuses
        // must come back as plain answers.
        CannedHttpsServer server(httpAnswer(status, "{}", "Location: https://evil.example.net/m.json\r\n"));
        platform::HttpsUpdateFeed feed(server.host(), u"/m.json"_s, trustingOptions());
        const std::optional<platform::UpdateFeedAnswer> answer = runTask(feed.fetchManifest());
        ASSERT_TRUE(answer.has_value());
        // The first three characters are the code, so "302 Found" gives 302. Seeing 302 here shows
        // the redirect itself was returned, not the page it points to.
        EXPECT_EQ(answer->httpStatus, status.left(3).toInt());
        EXPECT_EQ(server.requests.size(), 1);
    }
}

TEST(HttpsUpdateFeed, AnOversizedBodyOrNoServerFails)
{
    // One byte over the limit, the smallest body that has to be refused.
    CannedHttpsServer server(httpAnswer("200 OK", QByteArray(platform::HttpsUpdateFeed::kMaxBodyBytes + 1, 'x')));
    platform::HttpsUpdateFeed big(server.host(), u"/m.json"_s, trustingOptions());
    // The lambda captures nothing and takes the feed as a parameter, because parameters are copied
    // into the coroutine's frame while captures stay in the lambda object.
    EXPECT_TRUE(runTask(testing_support::failureOf([](platform::HttpsUpdateFeed* feed) -> QCoro::Task<void> {
                    co_await feed->fetchManifest();
                }(&big)))
                    ->contains(u"resource-exhausted"_s));

    // A port nobody listens on.
    quint16 freePort = 0;
    {
        // The probe binds a port chosen by the system, and its destructor at the end of the block
        // releases it, so the feed then connects to a port without a listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    platform::HttpsUpdateFeed nowhere(u"127.0.0.1:"_s + QString::number(freePort), u"/m.json"_s, trustingOptions());
    // A failure with some text is enough here, whereas the oversized body must name
    // resource-exhausted.
    EXPECT_FALSE(runTask(testing_support::failureOf([](platform::HttpsUpdateFeed* feed) -> QCoro::Task<void> {
                     co_await feed->fetchManifest();
                 }(&nowhere)))
                     ->isEmpty());
}

TEST(HttpsUpdateFeed, TheCloudAppMakesOneOnlyForAConfiguredHost)
{
    QTemporaryDir dir;
    // Writes the settings over any earlier ones and creates an app from them. A failed creation is
    // reported with its reason but still returns null, so callers assert on the result before
    // using it.
    const auto open = [&dir](const QByteArray& settings) {
        QFile file(dir.filePath(u"deployment.json"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(settings);
        file.close();
        platform::CloudApp::Options options;
        options.dataDirectory = dir.filePath(u"data"_s);
        options.settingsPath = dir.filePath(u"deployment.json"_s);
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        options.connectivity = std::make_shared<platform::FakeConnectivity>();
        options.startServer = false;
        QString error;
        std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
        EXPECT_TRUE(app) << error.toStdString();
        return app;
    };
    std::unique_ptr<platform::CloudApp> none = open(R"({"formatVersion": 1})");
    ASSERT_TRUE(none);
    // Without a configured host the answer is a null feed, which callers must expect.
    EXPECT_EQ(none->makeUpdateFeed(), nullptr);
    // Both apps use the same data directory and settings file, so the first is destroyed before
    // the second is created.
    none.reset();

    std::unique_ptr<platform::CloudApp> configured =
        open(R"({"formatVersion": 1, "updateManifestHost": "downloads.example.com", "updateManifestPath": "/d/linux.json"})");
    ASSERT_TRUE(configured);
    const std::unique_ptr<platform::UpdateFeed> feed = configured->makeUpdateFeed();
    ASSERT_NE(feed, nullptr);
    // The cast is unchecked and relies on makeUpdateFeed building an HttpsUpdateFeed; address()
    // isn't reached through the UpdateFeed pointer.
    EXPECT_EQ(static_cast<platform::HttpsUpdateFeed*>(feed.get())->address(),
              QUrl(u"https://downloads.example.com/d/linux.json"_s));
}
