/*
 * Turns the JSON configuration into a ServerConfig, or into one line saying what is wrong. load()
 * reads the file and hands its bytes to parse(), which rejects unknown names first and then takes
 * the fields one by one through the helpers. A helper that meets a fault calls refuse(), whose
 * Refusal unwinds to the catch in parse(), so the first fault found is the one reported and no
 * half-filled configuration gets out. The order matters in places: the media folder's default is
 * built from the data folder already resolved, and folders are made on disk while parsing.
 */
#include "server_config.h"

#include <platform/postgres/postgres_document_storage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace server {
namespace {

// Used with kOptionalFields only to recognise names; a required field that is absent is noticed
// later, when textField() looks for it.
const QStringList kFields = {u"listen"_s,  u"publicAddress"_s, u"certificateFile"_s,
                             u"keyFile"_s, u"database"_s,      u"dataFolder"_s};
const QStringList kOptionalFields = {u"smtp"_s, u"authRateLimit"_s, u"mediaFolder"_s};
const QStringList kSmtpFields = {u"host"_s, u"port"_s, u"from"_s, u"user"_s, u"passwordFile"_s, u"caFile"_s};
const QStringList kRateLimitFields = {u"perAddress"_s, u"perEmail"_s, u"windowSeconds"_s};

// Thrown inside parse() with the one line to report.
struct Refusal {
    // The complete message, "<field>: <reason>", already escaped by refuse().
    QString line;
};

// The refusal is one line, whatever the configuration's texts hold: control characters in them
// are written as escapes.
[[noreturn]] void refuse(const QString& field, const QString& reason)
{
    // The field name is escaped along with the reason, because for an unknown field it is a key
    // copied from the configuration.
    const QString text = field + u": "_s + reason;
    QString line;
    for (const QChar c : text) {
        if (c == u'\n') {
            line += u"\\n"_s;
        } else if (c == u'\r') {
            line += u"\\r"_s;
        } else if (c.category() == QChar::Other_Control) {
            line += u"\\u%1"_s.arg(static_cast<uint>(c.unicode()), 4, 16, QChar(u'0'));
        } else {
            line += c;
        }
    }
    throw Refusal{line};
}

// `field` of `object`, or of the member `parent` of the configuration when one is named.
QString textField(const QJsonObject& object, const QString& field, const QString& parent = {})
{
    // An absent member reads as undefined, which is distinct from a JSON null: the first is
    // refused as missing, the second as not being text.
    const QJsonValue value = object.value(field);
    const QString name = parent.isEmpty() ? field : parent + u'.' + field;
    if (value.isUndefined()) {
        refuse(name, u"missing"_s);
    }
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        refuse(name, u"expected non-empty text"_s);
    }
    // Trimming serves only the test for blank text; the value goes back with its outer spaces
    // intact.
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
    // Asking for one byte more than the limit shows that a file is too large without reading all
    // of it; a file of exactly 1048576 bytes still passes.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        refuse(field, u"%1 is larger than a certificate or key can be"_s.arg(path));
    }
    return bytes;
}

// An object field's members, each named "<field>.<member>" in a refusal.
QJsonObject objectField(const QJsonObject& object, const QString& field, const QStringList& members)
{
    const QJsonValue value = object.value(field);
    if (!value.isObject()) {
        refuse(field, u"expected a JSON object"_s);
    }
    const QJsonObject inner = value.toObject();
    // Only unknown members are caught here. A missing one is refused when textField() or
    // integerField() asks for it.
    for (auto it = inner.begin(); it != inner.end(); ++it) {
        if (!members.contains(it.key())) {
            refuse(field + u'.' + it.key(), u"unknown field"_s);
        }
    }
    return inner;
}

int integerField(const QJsonObject& object, const QString& field, const QString& member, int low, int high)
{
    const QJsonValue value = object.value(member);
    const QString name = field + u'.' + member;
    if (value.isUndefined()) {
        refuse(name, u"missing"_s);
    }
    const double number = value.toDouble(-1);
    // JSON numbers arrive as doubles, so wholeness is tested by hand: for a port, 587 passes,
    // while 587.5, 70000 and the text "587" are refused. The range test also keeps the cast below
    // within int.
    if (!value.isDouble() || number != std::floor(number) || number < low || number > high) {
        refuse(name, u"expected a whole number from %1 to %2"_s.arg(low).arg(high));
    }
    return static_cast<int>(number);
}

// A mail address as SMTP carries it: a local part and a domain, nothing that could end a command
// or a header line.
bool isMailAddress(const QString& text)
{
    static const QRegularExpression kPattern(u"^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9.-]+$"_s);
    // The domain needs no dot, so an address such as ops@localhost is accepted.
    return text.size() <= 254 && kPattern.match(text).hasMatch();
}

void parseSmtp(const QJsonObject& object, ServerConfig& config)
{
    const QString field = u"smtp"_s;
    const QJsonObject smtp = objectField(object, field, kSmtpFields);
    ServerConfig::Smtp settings;
    settings.host = textField(smtp, u"host"_s, field);
    // A name, an IPv4 address, or an IPv6 address (without brackets).
    const bool isIpv6 = settings.host.contains(u':');
    // A colon selects the IPv6 reading, so "mail.example.org:587" is refused here; the port
    // belongs in its own field. Other hosts are tried inside a URL, and the characters ruled out
    // beforehand would shift its parts: "a/b" would otherwise pass with "a" as the host.
    if (isIpv6 ? QHostAddress(settings.host).protocol() != QAbstractSocket::IPv6Protocol
               : (settings.host.contains(u'/') || settings.host.contains(u'@') || settings.host.contains(u' ')
                  || QUrl(u"smtp://"_s + settings.host).host().isEmpty())) {
        refuse(u"smtp.host"_s, u"\"%1\" is not a host name or address"_s.arg(settings.host));
    }
    settings.port = static_cast<quint16>(integerField(smtp, field, u"port"_s, 1, 65535));
    settings.fromAddress = textField(smtp, u"from"_s, field);
    if (!isMailAddress(settings.fromAddress)) {
        refuse(u"smtp.from"_s, u"\"%1\" is not a mail address such as \"noreply@teams.example.org\""_s.arg(
                                   settings.fromAddress));
    }
    const bool hasUser = smtp.contains(u"user"_s);
    // Both or neither may be given; the refusal names the one that is absent.
    if (hasUser != smtp.contains(u"passwordFile"_s)) {
        refuse(hasUser ? u"smtp.passwordFile"_s : u"smtp.user"_s, u"\"user\" and \"passwordFile\" go together"_s);
    }
    if (hasUser) {
        settings.user = textField(smtp, u"user"_s, field);
        const QString passwordPath = textField(smtp, u"passwordFile"_s, field);
        QByteArray password = readFile(u"smtp.passwordFile"_s, passwordPath);
        // Line ends at the end of the file are not part of the password: "abc\r\n" becomes "abc".
        // Trailing spaces are kept.
        while (password.endsWith('\n') || password.endsWith('\r')) {
            password.chop(1);
        }
        // Any line end still present lies inside the text, meaning the file holds more than one
        // line.
        if (password.isEmpty() || password.contains('\n') || password.contains('\r') || password.contains('\0')) {
            refuse(u"smtp.passwordFile"_s, u"%1 must hold the password alone, on one line"_s.arg(passwordPath));
        }
        settings.password = password;
    }
    if (smtp.contains(u"caFile"_s)) {
        settings.caFile = textField(smtp, u"caFile"_s, field);
        // The certificates are parsed only to prove that the file holds some; the configuration
        // keeps the path, not the result.
        if (QSslCertificate::fromData(readFile(u"smtp.caFile"_s, settings.caFile), QSsl::Pem).isEmpty()) {
            refuse(u"smtp.caFile"_s, u"%1 holds no certificate in PEM"_s.arg(settings.caFile));
        }
        // Made absolute so that the path keeps its meaning if the working directory changes later.
        settings.caFile = QFileInfo(settings.caFile).absoluteFilePath();
    }
    config.smtp = settings;
}

void parseAuthRateLimit(const QJsonObject& object, ServerConfig& config)
{
    const QString field = u"authRateLimit"_s;
    const QJsonObject limit = objectField(object, field, kRateLimitFields);
    // Once the section is given, all three members are required; the defaults in
    // ServerConfig::AuthRateLimit apply only when it is left out altogether.
    config.authRateLimit.perAddress = integerField(limit, field, u"perAddress"_s, 1, 1'000'000);
    config.authRateLimit.perEmail = integerField(limit, field, u"perEmail"_s, 1, 1'000'000);
    // Seconds in the file, milliseconds in the configuration: 60 is stored as 60000.
    config.authRateLimit.windowMs = 1000LL * integerField(limit, field, u"windowSeconds"_s, 1, 86'400);
}

void parseListen(const QString& text, ServerConfig& config)
{
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8443"
    // splits into "[::1]" and "8443". No colon gives -1 and an empty address gives 0, both refused
    // below.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        refuse(u"listen"_s, u"expected \"address:port\", got \"%1\""_s.arg(text));
    }
    QString host = text.left(colon);
    // QHostAddress takes an IPv6 address without its brackets.
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    QHostAddress address;
    if (!address.setAddress(host)) {
        refuse(u"listen"_s, u"\"%1\" is not an IP address"_s.arg(host));
    }
    // Port 0 passes on purpose, asking the system to pick one.
    if (!ok || port > 65535) {
        refuse(u"listen"_s, u"\"%1\" is not a port"_s.arg(text.mid(colon + 1)));
    }
    config.listenAddress = address;
    config.listenPort = static_cast<quint16>(port);
}

void parsePublicAddress(const QString& text, ServerConfig& config)
{
    // Strict mode makes a malformed address invalid where the default mode would try to repair it.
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
    // QSslKey must be told the algorithm, and a wrong guess yields a null key, so each supported
    // one is tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(bytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            return key;
        }
    }
    refuse(u"keyFile"_s, u"%1 holds no unencrypted RSA or EC private key in PEM"_s.arg(path));
}

// The folder at `path`, made when missing; its absolute path.
QString writableFolder(const QString& field, const QString& path)
{
    // A relative path is resolved against the process's working directory.
    const QString absolute = QDir(path).absolutePath();
    if (!QDir().mkpath(absolute)) {
        refuse(field, u"cannot make %1"_s.arg(absolute));
    }
    const QFileInfo info(absolute);
    // mkpath() also succeeds for a folder that already exists, which says nothing about whether it
    // can be written to.
    if (!info.isDir() || !info.isWritable()) {
        refuse(field, u"%1 is not a writable folder"_s.arg(absolute));
    }
    return absolute;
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
        // Runs before any value is read, so a misspelt "keyfile" is reported as unknown under the
        // name the user typed, not as a missing "keyFile".
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!kFields.contains(it.key()) && !kOptionalFields.contains(it.key())) {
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
        // The storage class judges the string, and its reason becomes the text of the refusal.
        if (QString reason; !platform::PostgresDocumentStorage::isAcceptableConnectionString(config.databaseConnection,
                                                                                            &reason)) {
            refuse(u"database"_s, reason);
        }
        // Folders are made only after the fields above have passed; a later refusal, for example
        // in "smtp", leaves them in place.
        config.dataFolder = writableFolder(u"dataFolder"_s, textField(object, u"dataFolder"_s));
        // Must follow the data folder, whose absolute path it extends: "/srv/data" gives
        // "/srv/data/media".
        config.mediaFolder = writableFolder(u"mediaFolder"_s, object.contains(u"mediaFolder"_s)
                                                                  ? textField(object, u"mediaFolder"_s)
                                                                  : config.dataFolder + u"/media"_s);
        if (object.contains(u"smtp"_s)) {
            parseSmtp(object, config);
        }
        if (object.contains(u"authRateLimit"_s)) {
            parseAuthRateLimit(object, config);
        }
        return config;
    } catch (const Refusal& refusal) {
        // A caller that doesn't want the message may pass null.
        if (error != nullptr) {
            *error = refusal.line;
        }
        return std::nullopt;
    }
}

} // namespace server
