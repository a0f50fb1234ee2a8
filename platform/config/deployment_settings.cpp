/*
 * Turns the deployment JSON file into a DeploymentSettings and back. Most fields are described
 * once in a table, kFields, which drives reading, writing and the check for unknown names; the
 * format version and the two backend fields are handled by hand. load() parses the file, hands the
 * object to fromJson(), logs the problems found there and then reads the certificate file. Reading
 * starts from an object that already holds the defaults and overwrites a field only with a value
 * that passed its check, so a bad ordinary field costs just itself. A bad backend field instead
 * makes load() answer nothing.
 */
#include "deployment_settings.h"

#include <platform/log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The rule a value must meet, applied by checkValue(). Text, Host, Address and ClientId accept an
// empty value; Region and Path do not, so an empty region is reported and the default stays.
enum class FieldKind {
    Text,     // any text
    Host,     // empty, or host[:port]
    Address,  // empty, or an http(s) address; a trailing "/" is dropped
    Region,   // [a-z0-9-]+
    ClientId, // text without white space
    Path,     // an absolute address path: "/" and then no white space, "?", "#" or "\\"
};

// One field of the file: its group (empty for top-level fields), its name, its kind, and where it
// lives in DeploymentSettings.
struct Field {
    QLatin1StringView group;
    QLatin1StringView name;
    FieldKind kind;
    // Answers a reference into the object passed in, so the same function serves readField() for
    // storing and toJson() for reading. The lambdas below capture nothing, which lets them convert
    // to this plain function pointer.
    QString& (*access)(DeploymentSettings&);
};

using S = DeploymentSettings;

// A new ordinary field needs a member in DeploymentSettings and a row here. Without the row its
// value would be ignored and reported as unknown, and toJson() would not write it. The order of
// the rows is the order in which field problems are logged.
const std::array kFields{
    Field{"cloudProject"_L1, "apiKey"_L1, FieldKind::Text, [](S& s) -> QString& { return s.cloudProject.apiKey; }},
    Field{"cloudProject"_L1, "appId"_L1, FieldKind::Text, [](S& s) -> QString& { return s.cloudProject.appId; }},
    Field{"cloudProject"_L1, "messagingSenderId"_L1, FieldKind::Text,
          [](S& s) -> QString& { return s.cloudProject.messagingSenderId; }},
    Field{"cloudProject"_L1, "projectId"_L1, FieldKind::Text,
          [](S& s) -> QString& { return s.cloudProject.projectId; }},
    Field{"cloudProject"_L1, "storageBucket"_L1, FieldKind::Text,
          [](S& s) -> QString& { return s.cloudProject.storageBucket; }},
    Field{"cloudProject"_L1, "bundleId"_L1, FieldKind::Text, [](S& s) -> QString& { return s.cloudProject.bundleId; }},
    Field{{}, "functionsRegion"_L1, FieldKind::Region, [](S& s) -> QString& { return s.functionsRegion; }},
    Field{{}, "updateManifestHost"_L1, FieldKind::Host, [](S& s) -> QString& { return s.updateManifestHost; }},
    Field{{}, "updateManifestPath"_L1, FieldKind::Path, [](S& s) -> QString& { return s.updateManifestPath; }},
    Field{"videoService"_L1, "streamingHost"_L1, FieldKind::Host,
          [](S& s) -> QString& { return s.videoService.streamingHost; }},
    Field{"videoService"_L1, "thumbnailHost"_L1, FieldKind::Host,
          [](S& s) -> QString& { return s.videoService.thumbnailHost; }},
    Field{"videoService"_L1, "uploadHost"_L1, FieldKind::Host,
          [](S& s) -> QString& { return s.videoService.uploadHost; }},
    Field{{}, "webAppAddress"_L1, FieldKind::Address, [](S& s) -> QString& { return s.webAppAddress; }},
    Field{{}, "footerSiteAddress"_L1, FieldKind::Text, [](S& s) -> QString& { return s.footerSiteAddress; }},
    Field{"signIn"_L1, "googleClientId"_L1, FieldKind::ClientId,
          [](S& s) -> QString& { return s.signIn.googleClientId; }},
    Field{"signIn"_L1, "googleServerClientId"_L1, FieldKind::ClientId,
          [](S& s) -> QString& { return s.signIn.googleServerClientId; }},
    Field{"signIn"_L1, "appleServiceId"_L1, FieldKind::ClientId,
          [](S& s) -> QString& { return s.signIn.appleServiceId; }},
};

// These three names have no row in kFields because their values follow rules of their own.
// knownNames() and toJson() therefore add them by hand, and a further name of this sort must be
// added in both.
const QLatin1StringView kFormatVersionKey = "formatVersion"_L1;
const QLatin1StringView kBackendKey = "backend"_L1;
const QLatin1StringView kBackendCertificateKey = "backendCertificate"_L1;

// The name used in log lines: "signIn.googleClientId" for a grouped field, plain "functionsRegion"
// for a top-level one.
QString fieldPath(const Field& field)
{
    return field.group.isEmpty() ? QString(field.name) : field.group + u'.' + field.name;
}

// Tests the characters first and then lets QUrl judge the structure, since neither is enough
// alone. "video.example.com:8443" and "[::1]:8443" pass; "example.com/x" fails on the slash, and
// "example.com:99999" has only allowed characters but fails as a URL because the port is out of
// range.
bool isHost(const QString& text)
{
    // The pattern ends in "\\z" rather than "$" because "$" would also match before a final line
    // break and let "example.com\n" through. The other patterns here do the same.
    static const QRegularExpression allowed(u"^[A-Za-z0-9.\\-\\[\\]:]+\\z"_s);
    if (!allowed.match(text).hasMatch()) {
        return false;
    }
    const QUrl url(u"https://"_s + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && url.userInfo().isEmpty();
}

// Checks (and for addresses, tidies) a value of the given kind; answers the problem, or nothing.
QString checkValue(FieldKind kind, QString& value)
{
    switch (kind) {
    case FieldKind::Text:
        return {};
    case FieldKind::Host:
        return value.isEmpty() || isHost(value) ? QString() : u"is not a host name with an optional port"_s;
    case FieldKind::Address: {
        while (value.endsWith(u'/')) {
            value.chop(1);
        }
        if (value.isEmpty()) {
            return {};
        }
        const QUrl url(value, QUrl::StrictMode);
        const bool web = url.scheme() == u"https"_s || url.scheme() == u"http"_s;
        return url.isValid() && web && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment()
                   ? QString()
                   : u"is not an http or https address"_s;
    }
    case FieldKind::Region: {
        static const QRegularExpression region(u"^[a-z0-9-]+\\z"_s);
        return region.match(value).hasMatch() ? QString() : u"is not a region name"_s;
    }
    case FieldKind::ClientId: {
        static const QRegularExpression space(u"\\s"_s);
        return value.contains(space) ? u"contains white space"_s : QString();
    }
    case FieldKind::Path: {
        static const QRegularExpression path(u"^/[^\\s?#\\\\]*\\z"_s);
        // A leading "//" is refused although the pattern allows it, because a URL reference
        // starting that way names a host: "//other/x" would mean path "/x" on host "other". The
        // strict parse catches what the pattern does not, such as a malformed percent escape.
        const bool valid = path.match(value).hasMatch() && !value.startsWith(u"//"_s)
                           && QUrl(value, QUrl::StrictMode).isValid();
        return valid ? QString() : u"is not an address path"_s;
    }
    }
    return {};
}

// Stores one field if it is present, is text and passes its check. In the other cases it appends
// one problem and leaves `settings` alone, so the caller must pass an object that already holds
// the defaults. `problems` must not be null; fromJson() sees to that.
void readField(const Field& field, const QJsonObject& container, DeploymentSettings& settings, QStringList* problems)
{
    const QString path = fieldPath(field);
    const QJsonValue json = container.value(field.name);
    if (json.isUndefined()) {
        problems->append(u"\"%1\" is missing; using the default"_s.arg(path));
        return;
    }
    if (!json.isString()) {
        problems->append(u"\"%1\" is not text; using the default"_s.arg(path));
        return;
    }
    // checkValue() may shorten an address in place, so it works on this local copy, and the tidied
    // form is what gets stored.
    QString value = json.toString();
    const QString problem = checkValue(field.kind, value);
    if (!problem.isEmpty()) {
        problems->append(u"\"%1\" %2; using the default"_s.arg(path, problem));
        return;
    }
    field.access(settings) = value;
}

// Lists the names allowed at one level of the file. For a group these are its fields; for the top
// level (empty `group`) they are the ungrouped fields, the group names and the three names handled
// outside the table.
QStringList knownNames(QLatin1StringView group)
{
    QStringList names;
    for (const Field& field : kFields) {
        if (field.group == group) {
            names.append(field.name);
        } else if (group.isEmpty() && !names.contains(QString(field.group))) {
            names.append(field.group);
        }
    }
    if (group.isEmpty()) {
        names.append({kFormatVersionKey, kBackendKey, kBackendCertificateKey});
    }
    return names;
}

bool isTeamServerAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty() && url.userInfo().isEmpty()
           && !url.hasQuery() && !url.hasFragment();
}

// Reads the backend fields, which have no default to fall back on once given: answers the problem
// that stops the start, or nothing.
QString readBackend(const QJsonObject& json, DeploymentSettings& settings)
{
    const QJsonValue backend = json.value(kBackendKey);
    if (!backend.isUndefined()) {
        if (!backend.isString()) {
            return u"\"%1\" is not text"_s.arg(kBackendKey);
        }
        const QString value = backend.toString();
        // The comparison is exact, so "Embedded" is not the embedded backend; it is then tried as
        // an address and refused for lacking the https scheme.
        if (value != DeploymentSettings::kEmbeddedBackend && !isTeamServerAddress(value)) {
            return u"\"%1\" is neither \"%2\" nor an https address: \"%3\""_s.arg(
                kBackendKey, DeploymentSettings::kEmbeddedBackend, value);
        }
        settings.backend = value;
    }
    const QJsonValue certificate = json.value(kBackendCertificateKey);
    if (!certificate.isUndefined()) {
        if (!certificate.isString()) {
            // The backend may already have been stored above, so it is set back here. With
            // "backend" an https address and "backendCertificate" the number 5, the settings end
            // up embedded, and a caller that goes on using them does not get a team server without
            // its certificate setting.
            settings.backend = DeploymentSettings::kEmbeddedBackend;
            return u"\"%1\" is not text"_s.arg(kBackendCertificateKey);
        }
        settings.backendCertificate = certificate.toString();
    }
    return {};
}

// Reads the certificate file the settings at `settingsPath` name for their team server; answers
// the problem, or nothing.
QString readBackendCertificate(const QString& settingsPath, DeploymentSettings& settings)
{
    // Needs the backend fields already read. With the embedded backend a named certificate file is
    // not opened at all, so a stale name there does no harm.
    if (!settings.usesTeamServer() || settings.backendCertificate.isEmpty()) {
        return {};
    }
    // A relative name is resolved against the folder of the settings file, not the working
    // directory, while an absolute one is kept. For "/etc/app/deployment.json",
    // "../certs/team.pem" becomes "/etc/certs/team.pem".
    const QString certificatePath =
        QDir::cleanPath(QFileInfo(settingsPath).absoluteDir().filePath(settings.backendCertificate));
    const QFileInfo info(certificatePath);
    QFile file(certificatePath);
    // Folders and other things that are not regular files are turned away before opening. A
    // missing file passes this test on purpose: open() below fails on it and supplies the system's
    // reason for the message.
    if (info.exists() && !info.isFile()) {
        return u"\"%1\" names %2, which cannot be read (not a file)"_s.arg(kBackendCertificateKey, certificatePath);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return u"\"%1\" names %2, which cannot be read (%3)"_s.arg(kBackendCertificateKey, certificatePath,
                                                                      file.errorString());
    }
    const QByteArray pem = file.readAll();
    // Parsing only proves that at least one certificate is there; the bytes are kept as read, with
    // all the certificates the file holds.
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty()) {
        return u"\"%1\" names %2, which holds no PEM certificate"_s.arg(kBackendCertificateKey, certificatePath);
    }
    settings.backendCertificatePem = pem;
    return {};
}

void reportUnknown(const QJsonObject& object, QLatin1StringView group, QStringList* problems)
{
    const QStringList known = knownNames(group);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            const QString path = group.isEmpty() ? it.key() : group + u'.' + it.key();
            problems->append(u"\"%1\" is not a known field and is ignored"_s.arg(path));
        }
    }
}

} // namespace

QString DeploymentSettings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/deployment.json"_s;
}

QUrl DeploymentSettings::teamServerAddress() const
{
    return usesTeamServer() ? QUrl(backend, QUrl::StrictMode) : QUrl();
}

// Reads the backend fields, then the version, then the unknown names and the table fields. It
// touches no file, so backendCertificatePem stays empty in the answer.
DeploymentSettings DeploymentSettings::fromJson(const QJsonObject& json, QStringList* problems, QString* fatal)
{
    // Stands in when the caller wants no problem list, so the code below can append without
    // testing for null.
    QStringList ignored;
    if (problems == nullptr) {
        problems = &ignored;
    }
    DeploymentSettings settings;
    if (const QString problem = readBackend(json, settings); !problem.isEmpty() && fatal != nullptr) {
        *fatal = problem;
    }

    const QJsonValue version = json.value(kFormatVersionKey);
    if (version.isUndefined()) {
        // The version affects only what is reported: whatever it says, the same fields are read in
        // the same way.
        problems->append(u"\"%1\" is missing; reading the file as format 1"_s.arg(kFormatVersionKey));
    } else if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInt())
               || version.toInt() < 1) {
        problems->append(u"\"%1\" is not a format number; reading the file as format 1"_s.arg(kFormatVersionKey));
    } else if (version.toInt() > kFormatVersion) {
        problems->append(u"\"%1\" %2 is newer than this application's %3; reading the fields it knows"_s.arg(
            kFormatVersionKey, QString::number(version.toInt()), QString::number(kFormatVersion)));
    }

    reportUnknown(json, {}, problems);
    // Groups already dealt with, whether reported as absent or searched for unknown names. It
    // keeps both steps to once per group although the loop meets a group again at each of its
    // fields.
    QStringList checkedGroups;
    for (const Field& field : kFields) {
        if (field.group.isEmpty()) {
            readField(field, json, settings, problems);
            continue;
        }
        const QJsonValue group = json.value(field.group);
        if (!group.isObject()) {
            // One line per group, not per field of it.
            if (!checkedGroups.contains(QString(field.group))) {
                checkedGroups.append(field.group);
                problems->append(
                    (group.isUndefined() ? u"\"%1\" is missing; using the defaults of its fields"_s
                                         : u"\"%1\" is not an object; using the defaults of its fields"_s)
                        .arg(field.group));
            }
            continue;
        }
        if (!checkedGroups.contains(QString(field.group))) {
            checkedGroups.append(field.group);
            reportUnknown(group.toObject(), field.group, problems);
        }
        readField(field, group.toObject(), settings, problems);
    }
    return settings;
}

// Leaves out backendCertificatePem: the file form holds the certificate's file name, not its
// content.
QJsonObject DeploymentSettings::toJson() const
{
    // The accessors need a mutable object; this one is a copy.
    DeploymentSettings copy = *this;
    QJsonObject json;
    json.insert(kFormatVersionKey, kFormatVersion);
    json.insert(kBackendKey, backend);
    json.insert(kBackendCertificateKey, backendCertificate);
    for (const Field& field : kFields) {
        if (field.group.isEmpty()) {
            json.insert(field.name, field.access(copy));
            continue;
        }
        // value() answers a copy of the group, so the enlarged copy has to be inserted again. For
        // a group's first field there is no such value yet, and toObject() gives an empty object
        // to start from.
        QJsonObject group = json.value(field.group).toObject();
        group.insert(field.name, field.access(copy));
        json.insert(field.group, group);
    }
    return json;
}

bool DeploymentSettings::save(const QString& path, QString* error) const
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error != nullptr) {
            *error = u"cannot create the folder %1"_s.arg(folder);
        }
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    // The result of write() needs no test here: QSaveFile remembers a failed write, and commit()
    // then fails and leaves the existing file as it was.
    file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

// The default file has been written, or the failure logged, by the time this returns.
std::optional<DeploymentSettings> DeploymentSettings::load(const QString& path, QString* error)
{
    std::jthread writing;
    return load(path, &writing, error); // `writing` is joined when it goes, after the answer is made
}

// `writing` must not be null; it is assigned only when the file does not exist. Unreadable files,
// broken JSON and JSON that is not an object give the defaults, while `rejection` is filled only
// for a backend problem.
std::optional<DeploymentSettings> DeploymentSettings::load(const QString& path, std::jthread* writing,
                                                           QString* rejection)
{
    if (!QFileInfo::exists(path)) {
        // The thread gets its own copies of the settings and the path, so it does not depend on
        // the caller's variables. logLine() is called from that thread.
        const DeploymentSettings settings = defaults();
        *writing = std::jthread([settings, path] {
            QString error;
            if (settings.save(path, &error)) {
                logLine(u"[DeploymentSettings] Wrote the default settings to %1"_s.arg(path));
            } else {
                logLine(u"[DeploymentSettings] Cannot write %1: %2; using the defaults"_s.arg(path, error));
            }
        });
        return settings;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(u"[DeploymentSettings] Cannot read %1: %2; using the defaults"_s.arg(path, file.errorString()));
        return defaults();
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        logLine(u"[DeploymentSettings] %1 is not valid JSON (%2 at offset %3); using the defaults"_s.arg(
            path, parseError.errorString(), QString::number(parseError.offset)));
        return defaults();
    }
    if (!document.isObject()) {
        logLine(u"[DeploymentSettings] %1 does not hold a JSON object; using the defaults"_s.arg(path));
        return defaults();
    }
    QStringList problems;
    QString fatal;
    DeploymentSettings settings = fromJson(document.object(), &problems, &fatal);
    // Logged before the fatal check, so the ordinary problems appear in the log even when the
    // settings are rejected.
    for (const QString& problem : problems) {
        logLine(u"[DeploymentSettings] %1: %2"_s.arg(path, problem));
    }
    // The certificate is read only when the backend fields were accepted; otherwise the earlier
    // problem is the one reported.
    if (fatal.isEmpty()) {
        fatal = readBackendCertificate(path, settings);
    }
    if (!fatal.isEmpty()) {
        if (rejection != nullptr) {
            *rejection = u"%1: %2"_s.arg(path, fatal);
        }
        return std::nullopt;
    }
    return settings;
}

} // namespace platform
