#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace testing_support {

// A self-signed certificate for 127.0.0.1 (its subject alternative name) and its RSA key, as a
// team server under test shows.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
    QSslCertificate certificate;

    QByteArray pem() const { return certificate.toPem(); }
    // The settings of a server that shows this certificate (HttpEndpoint::tls).
    QSslConfiguration serverTls() const;
};

// The certificate called `name`, made with openssl once per program and name in a folder of its
// own; two names give two certificates for the same address. Empty paths (with the reason) when
// openssl is missing or fails.
const TestCertificate& selfSignedCertificate(const QString& name, QString* error = nullptr);

} // namespace testing_support
