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
// Every field is required and no other is accepted, so that a misspelt field is not silently
// ignored. load() checks each field and reads the certificate and key; the database is checked
// when the server opens it.
struct ServerConfig {
    QHostAddress listenAddress;
    quint16 listenPort = 0;
    QUrl publicAddress;
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
    QString databaseConnection;
    QString dataFolder;

    // The configuration in the file, or nothing and one line naming the field and what is wrong
    // with it ("keyFile: cannot read /etc/x.pem: No such file or directory").
    static std::optional<ServerConfig> load(const QString& filePath, QString* error);
    // The same, from the file's bytes.
    static std::optional<ServerConfig> parse(const QByteArray& json, QString* error);
};

} // namespace server
