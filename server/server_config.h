#pragma once

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <optional>

namespace server {

// The team server's configuration, read from one JSON object:
//   "listen"          "address:port" it listens on ("[::1]:8443" for IPv6; port 0 picks one)
//   "publicAddress"   the https address clients use ("https://teams.example.org"), also a name
//                     the Host field may carry
//   "certificateFile" PEM certificate (chain) for the public address
//   "keyFile"         PEM private key of the certificate (RSA or EC, unencrypted)
//   "database"        libpq connection string; a password goes in its passfile, never here
//   "dataFolder"      where the server keeps its files (made when missing)
// and three optional ones:
//   "mediaFolder"     where stored files (and video) lie, one folder every instance of the team
//                     shares (made when missing); "<dataFolder>/media" when not given
//   "smtp"            the mail server that sends password-reset mail (STARTTLS is required):
//                     {"host", "port", "from", and optionally "user" with "passwordFile" (a file
//                     holding only the password) and "caFile" (PEM certificates to trust for it
//                     instead of the system's)}; without it the mail goes to "auth/outbox" in the
//                     data folder
//   "authRateLimit"   {"perAddress", "perEmail", "windowSeconds"}: requests to the sign-in
//                     routes one client address, and one e-mail address, may make per window
// Every other field is required and no unknown one is accepted, so that a misspelt field is not
// silently ignored. load() checks each field and reads the certificate, the key and the mail
// password; the database is checked when the server opens it.
struct ServerConfig {
    struct Smtp {
        QString host;
        quint16 port = 0;
        QString fromAddress;
        QString user;       // empty: no login
        QByteArray password; // from "passwordFile"; never logged
        QString caFile;     // empty: the system's certificates
    };
    struct AuthRateLimit {
        int perAddress = 120;
        int perEmail = 10;
        qint64 windowMs = 60'000;
    };

    QHostAddress listenAddress;
    quint16 listenPort = 0;
    QUrl publicAddress;
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
    QString databaseConnection;
    QString dataFolder;
    QString mediaFolder;
    std::optional<Smtp> smtp;
    AuthRateLimit authRateLimit;

    // The configuration in the file, or nothing and one line naming the field and what is wrong
    // with it ("keyFile: cannot read /etc/x.pem: No such file or directory").
    static std::optional<ServerConfig> load(const QString& filePath, QString* error);
    // The same, from the file's bytes.
    static std::optional<ServerConfig> parse(const QByteArray& json, QString* error);
};

} // namespace server
