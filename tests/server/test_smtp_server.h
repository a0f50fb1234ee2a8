#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace server_testing {

// Enough of an SMTP server for the team server's reset mail, on 127.0.0.1 and a free port, served
// by the test's event loop: EHLO offering STARTTLS (TLS with the given certificate), AUTH PLAIN
// after TLS only, MAIL, RCPT, DATA (dot-unstuffed), RSET, NOOP, QUIT. Before TLS it refuses AUTH
// and MAIL ("530"), so a mail that arrives proves the client used STARTTLS. With offerStartTls
// false it never offers TLS, and a client that requires it must send nothing.
class TestSmtpServer : public QTcpServer {
    Q_OBJECT

public:
    struct Mail {
        QString from;
        QStringList recipients;
        QByteArray data;
        bool overTls = false;
        QString user; // who logged in; empty without a login
        QString password;
    };

    TestSmtpServer(QSslCertificate certificate, QSslKey key, bool offerStartTls = true);

    // Listens on 127.0.0.1; false when it cannot.
    bool start();
    quint16 port() const { return serverPort(); }
    const QList<Mail>& mails() const { return m_mails; }
    // Commands other than EHLO, HELO, STARTTLS and QUIT that were received.
    const QStringList& otherCommands() const { return m_otherCommands; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_offerStartTls;
    QList<Mail> m_mails;
    QStringList m_otherCommands;
};

} // namespace server_testing
