#include "server_config.h"

#include <platform/postgres/postgres_document_storage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace server {
namespace {

const QStringList kFields = {u"listen"_s,  u"publicAddress"_s, u"certificateFile"_s,
                             u"keyFile"_s, u"database"_s,      u"dataFolder"_s};

// Thrown inside parse() with the one line to report.
struct Refusal {
    QString line;
};

[[noreturn]] void refuse(const QString& field, const QString& reason)
{
    throw Refusal{field + u": "_s + reason};
}

QString textField(const QJsonObject& object, const QString& field)
{
    const QJsonValue value = object.value(field);
    if (value.isUndefined()) {
        refuse(field, u"missing"_s);
    }
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        refuse(field, u"expected non-empty text"_s);
    }
    return value.toString();
}

QByteArray readFile(const QString& field, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(field, u"cannot read %1: %2"_s.arg(path, file.errorString()));
    }
    // Certificates and keys are small; anything larger is not one.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        refuse(field, u"%1 is larger than a certificate or key can be"_s.arg(path));
    }
    return bytes;
}

void parseListen(const QString& text, ServerConfig& config)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        refuse(u"listen"_s, u"expected \"address:port\", got \"%1\""_s.arg(text));
    }
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    QHostAddress address;
    if (!address.setAddress(host)) {
        refuse(u"listen"_s, u"\"%1\" is not an IP address"_s.arg(host));
    }
    if (!ok || port > 65535) {
        refuse(u"listen"_s, u"\"%1\" is not a port"_s.arg(text.mid(colon + 1)));
    }
    config.listenAddress = address;
    config.listenPort = static_cast<quint16>(port);
}

void parsePublicAddress(const QString& text, ServerConfig& config)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
        refuse(u"publicAddress"_s, u"expected an https address such as \"https://teams.example.org\", got \"%1\""_s.arg(text));
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() || (!url.path().isEmpty() && url.path() != u"/")) {
        refuse(u"publicAddress"_s, u"expected only a scheme, a host and a port, got \"%1\""_s.arg(text));
    }
    config.publicAddress = url.adjusted(QUrl::StripTrailingSlash);
    config.publicAddress.setPath({});
}

QSslKey parseKey(const QString& path, const QByteArray& bytes)
{
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(bytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            return key;
        }
    }
    refuse(u"keyFile"_s, u"%1 holds no unencrypted RSA or EC private key in PEM"_s.arg(path));
}

void prepareDataFolder(const QString& path, ServerConfig& config)
{
    const QString absolute = QDir(path).absolutePath();
    if (!QDir().mkpath(absolute)) {
        refuse(u"dataFolder"_s, u"cannot make %1"_s.arg(absolute));
    }
    const QFileInfo info(absolute);
    if (!info.isDir() || !info.isWritable()) {
        refuse(u"dataFolder"_s, u"%1 is not a writable folder"_s.arg(absolute));
    }
    config.dataFolder = absolute;
}

} // namespace

std::optional<ServerConfig> ServerConfig::load(const QString& filePath, QString* error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr) {
            *error = u"config: cannot read %1: %2"_s.arg(filePath, file.errorString());
        }
        return std::nullopt;
    }
    return parse(file.read(1024 * 1024), error);
}

std::optional<ServerConfig> ServerConfig::parse(const QByteArray& json, QString* error)
{
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            refuse(u"config"_s, u"not JSON (%1 at byte %2)"_s.arg(parseError.errorString()).arg(parseError.offset));
        }
        if (!document.isObject()) {
            refuse(u"config"_s, u"expected a JSON object"_s);
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!kFields.contains(it.key())) {
                refuse(it.key(), u"unknown field"_s);
            }
        }
        ServerConfig config;
        parseListen(textField(object, u"listen"_s), config);
        parsePublicAddress(textField(object, u"publicAddress"_s), config);

        const QString certificatePath = textField(object, u"certificateFile"_s);
        const QByteArray certificateBytes = readFile(u"certificateFile"_s, certificatePath);
        config.certificateChain = QSslCertificate::fromData(certificateBytes, QSsl::Pem);
        if (config.certificateChain.isEmpty() || config.certificateChain.first().isNull()) {
            refuse(u"certificateFile"_s, u"%1 holds no certificate in PEM"_s.arg(certificatePath));
        }
        const QString keyPath = textField(object, u"keyFile"_s);
        config.privateKey = parseKey(keyPath, readFile(u"keyFile"_s, keyPath));
        if (config.privateKey.algorithm() != config.certificateChain.first().publicKey().algorithm()) {
            refuse(u"keyFile"_s, u"%1 is not the key of the certificate in %2"_s.arg(keyPath, certificatePath));
        }

        config.databaseConnection = textField(object, u"database"_s);
        if (QString reason; !platform::PostgresDocumentStorage::isAcceptableConnectionString(config.databaseConnection,
                                                                                            &reason)) {
            refuse(u"database"_s, reason);
        }
        prepareDataFolder(textField(object, u"dataFolder"_s), config);
        return config;
    } catch (const Refusal& refusal) {
        if (error != nullptr) {
            *error = refusal.line;
        }
        return std::nullopt;
    }
}

} // namespace server
