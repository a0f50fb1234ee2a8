#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <thread>

namespace platform {

// The deployment settings: which backend, cloud project, hosts and sign-in clients this
// installation uses.
//
// They live in one JSON file, "deployment.json" in the application's config folder
// (QStandardPaths::AppConfigLocation). On first start the file is written with the defaults, which
// serve the embedded backend. The file holds no secret: keys that the backend needs (such as the
// token-signing key) are generated per installation by InstallationSecrets, never kept here.
//
// Format (every field optional; a missing or invalid field takes its default and logs one line
// "[DeploymentSettings] <file>: "<field>" ...; using the default"; unknown fields are logged and
// ignored; a file that is not a JSON object is logged, left untouched, and all defaults apply;
// the file is never rewritten once it exists). The two backend fields are the exception: absent,
// they mean the embedded backend, and an invalid one stops the start (see load()), since falling
// back to the embedded backend would quietly put the coach's work on this machine alone:
//
//   {
//     "formatVersion": 1,
//     "backend": "embedded",                 "embedded": the backend in the data folder, on this
//                                            machine alone; or the https address of a team server
//                                            ("https://teams.example.org", a port and path prefix
//                                            allowed) that this installation works on
//     "backendCertificate": "",              a PEM file of the certificate (or authority) trusted
//                                            for that team server besides the system's
//                                            authorities, for a server with a self-signed
//                                            certificate: a path relative to this file's folder
//                                            or absolute; empty: the system's authorities alone.
//                                            Read only with a team server
//     "cloudProject": {
//       "apiKey": "",                        web API key of the cloud project (not a secret)
//       "appId": "gridwright-desktop",       application identifier
//       "messagingSenderId": "",             sender identifier
//       "projectId": "gridwright-local",     project identifier
//       "storageBucket": "gridwright-local", file-storage bucket
//       "bundleId": "com.gridwright.app"     bundle identifier
//     },
//     "functionsRegion": "us-central1",      region of the callable functions: [a-z0-9-]+
//     "updateManifestHost": "",              https host[:port] serving the update manifest;
//                                            empty: no update check
//     "updateManifestPath": "/downloads/macos.json",  the manifest's path on that host
//     "videoService": {                      host[:port] of each part of the video service;
//       "streamingHost": "",                 empty: the embedded backend's loopback server
//       "thumbnailHost": "",
//       "uploadHost": ""
//     },
//     "webAppAddress": "",                   http(s) address of the web application, which begins
//                                            upload-link addresses (a trailing "/" is dropped);
//                                            empty: no upload links are offered (the embedded
//                                            backend's loopback server serves no upload page)
//     "footerSiteAddress": "",               the product's web address printed in PDF footers;
//                                            empty: none is printed
//     "signIn": {                            OAuth client identifiers; empty: that sign-in is not
//       "googleClientId": "",                configured and fails at once with a clear error
//       "googleServerClientId": "",          (the cloud project's web client)
//       "appleServiceId": ""
//     }
//   }
//
// Hosts are names or addresses with an optional port, without scheme or path
// ("video.example.com", "127.0.0.1:8443"); client identifiers contain no white space.
class DeploymentSettings {
public:
    static constexpr int kFormatVersion = 1;

    struct CloudProject {
        QString apiKey;
        QString appId = QStringLiteral("gridwright-desktop");
        QString messagingSenderId;
        QString projectId = QStringLiteral("gridwright-local");
        QString storageBucket = QStringLiteral("gridwright-local");
        QString bundleId = QStringLiteral("com.gridwright.app");
        bool operator==(const CloudProject&) const = default;
    };

    struct VideoService {
        QString streamingHost;
        QString thumbnailHost;
        QString uploadHost;
        bool operator==(const VideoService&) const = default;
    };

    struct SignIn {
        QString googleClientId;
        QString googleServerClientId;
        QString appleServiceId;
        bool operator==(const SignIn&) const = default;
    };

    static constexpr QLatin1StringView kEmbeddedBackend{"embedded"};

    // kEmbeddedBackend or the team server's https address.
    QString backend = QString(kEmbeddedBackend);
    // The certificate file as the settings name it; empty when none is named.
    QString backendCertificate;
    // What load() read from that file (PEM, at least one certificate); empty when none is named or
    // the backend is embedded.
    QByteArray backendCertificatePem;
    CloudProject cloudProject;
    QString functionsRegion = QStringLiteral("us-central1");
    QString updateManifestHost;
    QString updateManifestPath = QStringLiteral("/downloads/macos.json");
    VideoService videoService;
    QString webAppAddress;
    QString footerSiteAddress;
    SignIn signIn;

    bool operator==(const DeploymentSettings&) const = default;

    static DeploymentSettings defaults() { return DeploymentSettings(); }

    // True when "backend" names a team server.
    bool usesTeamServer() const { return backend != kEmbeddedBackend; }
    // The team server's address; empty for the embedded backend.
    QUrl teamServerAddress() const;

    // "deployment.json" in the application's config folder.
    static QString defaultPath();

    // Reads the settings file; when it does not exist, writes the defaults there first. Whatever
    // else cannot be read takes its default, with a log line naming the problem. Fails only on the
    // backend fields, with nothing answered and one line in `error` naming the settings file and
    // the field: a "backend" that is neither "embedded" nor an https address, or, with a team
    // server, a "backendCertificate" that is not text or names a file that cannot be read or holds
    // no PEM certificate.
    static std::optional<DeploymentSettings> load(const QString& path, QString* error = nullptr);
    // The same, except that the defaults are written on a thread of their own, which `writing`
    // then holds: writing waits on the disk, and the answer does not depend on it. Whoever relies
    // on the file joins `writing` first. The file is written atomically, so a crash meanwhile
    // leaves no file, and the next start writes it again.
    static std::optional<DeploymentSettings> load(const QString& path, std::jthread* writing, QString* error);

    // Reads settings from a parsed file; each problem (missing, mistyped or invalid field,
    // unknown field) is appended to `problems` as a phrase naming the field and what was done.
    // A problem of the backend fields, which has no default to fall back on, goes to `fatal`
    // instead (a phrase naming the field), and the backend fields are then left at their defaults;
    // the certificate file is not read here (see load()).
    static DeploymentSettings fromJson(const QJsonObject& json, QStringList* problems, QString* fatal = nullptr);

    // The file form, every field present.
    QJsonObject toJson() const;

    // Writes the file form atomically (the old file stays whole until the new one is complete).
    bool save(const QString& path, QString* error) const;
};

} // namespace platform
