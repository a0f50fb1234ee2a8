/*
 * Makes short-lived TLS identities by running the openssl program and turns them into server
 * settings. selfSignedCertificate has the key and certificate written as PEM files, loads the
 * certificate and caches the outcome by name. serverTls reads the key back from its file on every
 * call, so it needs the folder to exist still.
 */
#include "test_certificate.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace testing_support {

QSslConfiguration TestCertificate::serverTls() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    QFile keyFile(keyPath);
    if (keyFile.open(QIODevice::ReadOnly)) {
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    }
    // As a server, this asks connecting clients for no certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

const TestCertificate& selfSignedCertificate(const QString& name, QString* error)
{
    struct Made {
        TestCertificate certificate;
        QString failure;
    };
    // The folder lives as long as the program and is removed at its exit; the certificates are kept
    // to the end. Tests make their certificates on the main thread.
    static QTemporaryDir folderAtExit;
    QTemporaryDir* folder = &folderAtExit;
    static QHash<QString, Made>* made = new QHash<QString, Made>();
    auto found = made->find(name);
    if (found == made->end()) {
        Made result;
        const QString cert = folder->filePath(name + u"-cert.pem"_s);
        const QString key = folder->filePath(name + u"-key.pem"_s);
        QProcess openssl;
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, key,
                                     u"-out"_s, cert, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                     u"subjectAltName=IP:127.0.0.1"_s});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0) {
            result.failure = u"openssl could not make a certificate: "_s + QString::fromLocal8Bit(openssl.readAllStandardError())
                             + openssl.errorString();
        } else {
            // value(0) yields a null certificate, not an out-of-range access, when the list read
            // from the file is empty.
            result.certificate = TestCertificate{cert, key, QSslCertificate::fromPath(cert).value(0)};
        }
        // Failures are stored too: a later call with the same name reports the same reason without
        // starting openssl again.
        found = made->insert(name, result);
    }
    // Written on success as well, where the empty failure clears old text in the caller's string.
    if (error != nullptr) {
        *error = found->failure;
    }
    return found->certificate;
}

} // namespace testing_support
