/*
 * Holds the trust of one team server and turns it into what the TLS clients take. make() checks
 * the address and certificate and fills one Server, which copies of the trust then share through a
 * shared_ptr. covers() decides whether an address belongs to that server, and
 * tlsConfigurationFor() adds the server's certificate only when it does. The configuration and the
 * bundle file are built on first request under the Server's mutex and kept for later calls.
 */
#include "server_trust.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace platform {

// base, pem and certificates are filled by make() before a copy of the trust can exist and do not
// change afterwards, so they are read without the mutex. The members below the mutex are filled
// later and are touched only while it is held.
struct ServerTrust::Server {
    QUrl base;
    QByteArray pem;
    QList<QSslCertificate> certificates;

    std::mutex mutex;
    // Made on first use, under the mutex.
    std::optional<QSslConfiguration> tls;
    // Owns the folder bundlePath lies in: QTemporaryDir deletes it on destruction, so the path
    // holds only as long as some copy of the trust lives.
    std::unique_ptr<QTemporaryDir> folder;
    QString bundlePath;
};

namespace {

// The base's path with one trailing "/", so that "/team" covers "/team/x" but not "/teams".
QString folderPath(const QUrl& base)
{
    QString path = base.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

void setError(QString* error, const QString& text)
{
    if (error != nullptr) {
        *error = text;
    }
}

} // namespace

std::optional<ServerTrust> ServerTrust::make(const QUrl& addressBase, const QByteArray& certificatePem, QString* error)
{
    if (!addressBase.isValid() || addressBase.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0
        || addressBase.host().isEmpty() || !addressBase.userInfo().isEmpty() || addressBase.hasQuery()
        || addressBase.hasFragment()) {
        setError(error, u"The server's address is not an https address with a host: \"%1\"."_s.arg(addressBase.toString()));
        return std::nullopt;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);
    if (certificates.isEmpty() || std::any_of(certificates.begin(), certificates.end(), [](const QSslCertificate& c) {
            return c.isNull();
        })) {
        setError(error, u"The server's certificate is not a PEM certificate."_s);
        return std::nullopt;
    }
    ServerTrust trust;
    trust.m_server = std::make_shared<Server>();
    trust.m_server->base = addressBase.adjusted(QUrl::NormalizePathSegments);
    trust.m_server->pem = certificatePem;
    trust.m_server->certificates = certificates;
    return trust;
}

QUrl ServerTrust::addressBase() const
{
    return m_server ? m_server->base : QUrl();
}

QByteArray ServerTrust::certificatePem() const
{
    return m_server ? m_server->pem : QByteArray();
}

QList<QSslCertificate> ServerTrust::certificates() const
{
    return m_server ? m_server->certificates : QList<QSslCertificate>();
}

bool ServerTrust::covers(const QUrl& address) const
{
    if (!m_server || !address.isValid() || address.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QUrl& base = m_server->base;
    if (address.host().compare(base.host(), Qt::CaseInsensitive) != 0 || address.port(443) != base.port(443)) {
        return false;
    }
    const QString folder = folderPath(base);
    // The address gets the same treatment as the base: with the base "/team", "/team" itself
    // becomes "/team/" and is covered, while "/team/../x" is reduced to "/x/" and is not.
    const QString path = folderPath(address.adjusted(QUrl::NormalizePathSegments));
    return path.startsWith(folder);
}

QSslConfiguration ServerTrust::tlsConfigurationFor(const QUrl& address) const
{
    // An empty trust covers nothing and leaves here, so m_server is not null below.
    if (!covers(address)) {
        return QSslConfiguration::defaultConfiguration();
    }
    const std::lock_guard lock(m_server->mutex);
    if (!m_server->tls) {
        // Adding authorities to a configuration ends its loading of the system's on demand: they
        // are listed here in full.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_server->certificates);
        m_server->tls = tls;
    }
    return *m_server->tls;
}

QString ServerTrust::authorityBundlePath(QString* error) const
{
    if (!m_server) {
        setError(error, u"No server is trusted."_s);
        return {};
    }
    // Held until the file is written, so copies asking at the same time get one file. A failure
    // leaves bundlePath empty, and the next call tries again.
    const std::lock_guard lock(m_server->mutex);
    if (!m_server->bundlePath.isEmpty()) {
        return m_server->bundlePath;
    }
    // QTemporaryDir makes its folder for the owner alone.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/gridwright-trust-XXXXXX"_s);
    if (!folder->isValid()) {
        setError(error, u"The file of trusted certificates cannot be written: "_s + folder->errorString());
        return {};
    }
    QByteArray bundle;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
        bundle += certificate.toPem();
    }
    for (const QSslCertificate& certificate : std::as_const(m_server->certificates)) {
        bundle += certificate.toPem();
    }
    const QString path = folder->filePath(u"authorities.pem"_s);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bundle) != bundle.size() || !file.commit()) {
        setError(error, u"The file of trusted certificates cannot be written: "_s + file.errorString());
        return {};
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Handed over only once the file is complete; on the failing returns above, the local folder
    // deletes itself.
    m_server->folder = std::move(folder);
    m_server->bundlePath = path;
    return path;
}

} // namespace platform
