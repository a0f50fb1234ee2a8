/*
 * Plays the server side of an SMTP conversation so a test can see which mail a client sent and
 * how. Each accepted connection gets a TLS-capable socket and a session object that cuts the
 * incoming bytes into lines and answers them one at a time. A mode decides whether a line is a
 * command, a login or message text. Finished mails and received commands go into lists owned by
 * the server, which outlast the connection for the test to inspect.
 */
#include "test_smtp_server.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>

using namespace Qt::StringLiterals;

namespace server_testing {
namespace {

// One client's conversation; lives as long as its socket.
class SmtpSession : public QObject {
public:
    SmtpSession(QSslSocket* socket, bool offerStartTls, QList<TestSmtpServer::Mail>& mails, QStringList& otherCommands)
        : QObject(socket), m_socket(socket), m_offerStartTls(offerStartTls), m_mails(mails),
          m_otherCommands(otherCommands)
    {
        connect(socket, &QSslSocket::readyRead, this, [this] { readLines(); });
        // Deleting the socket also deletes this session, its child. The deletion is deferred
        // because the socket itself is emitting the signal.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        reply("220 test-smtp ESMTP ready");
    }

private:
    enum class Mode { Commands, AuthPlain, Data };

    void reply(const QByteArray& line) { m_socket->write(line + "\r\n"); }

    void readLines()
    {
        m_buffer += m_socket->readAll();
        qsizetype end = 0;
        // One read may hold several lines or only part of one. After "NOOP\r\nQU" the NOOP is
        // answered and "QU" waits in the buffer for the next read.
        while ((end = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            if (!handle(line)) {
                // What a client sent before the TLS handshake is not taken into the encrypted part.
                m_buffer.clear();
                return;
            }
        }
    }

    // False when the rest of the buffer must be dropped.
    bool handle(const QByteArray& line)
    {
        if (m_mode == Mode::Data) {
            if (line == ".") {
                m_mode = Mode::Commands;
                // Encryption and login belong to the connection, so they are copied into the mail
                // only now, when it is complete.
                m_current.overTls = m_socket->isEncrypted();
                m_current.user = m_user;
                m_current.password = m_password;
                m_mails.append(m_current);
                m_current = {};
                reply("250 2.0.0 queued");
            } else {
                // A client doubles a leading dot so that text cannot look like the end mark:
                // "..end" is stored as ".end". The line break removed by readLines() is put back.
                m_current.data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return true;
        }
        if (m_mode == Mode::AuthPlain) {
            // The mode is reset first, so even a malformed login is followed by ordinary commands.
            m_mode = Mode::Commands;
            takePlainLogin(line);
            return true;
        }
        const QByteArray verb = line.split(' ').value(0).toUpper();
        const QByteArray argument = line.mid(verb.size()).trimmed();
        const bool tls = m_socket->isEncrypted();
        if (verb == "EHLO") {
            reply("250-test-smtp");
            // STARTTLS and AUTH are never offered together, so a client sees AUTH only by sending
            // EHLO again after the handshake. A hyphen after the code means more lines follow; a
            // space marks the last.
            if (!tls && m_offerStartTls) {
                reply("250-STARTTLS");
            }
            if (tls) {
                reply("250-AUTH PLAIN");
            }
            reply("250 8BITMIME");
            return true;
        }
        if (verb == "HELO") {
            reply("250 test-smtp");
            return true;
        }
        if (verb == "STARTTLS" && !tls && m_offerStartTls) {
            reply("220 2.0.0 Ready to start TLS");
            // The client waits for this reply in plain text before it begins the handshake, so it
            // is pushed out before encryption starts.
            m_socket->flush();
            m_socket->startServerEncryption();
            return false;
        }
        if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            m_socket->disconnectFromHost();
            return false;
        }
        // Recorded before the TLS check, so refused commands show up in the list too.
        m_otherCommands.append(QString::fromUtf8(verb));
        if (!tls && verb != "NOOP" && verb != "RSET") {
            reply("530 5.7.0 Must issue a STARTTLS command first");
            return true;
        }
        if (verb == "AUTH") {
            const QList<QByteArray> parts = argument.split(' ');
            if (parts.value(0).toUpper() != "PLAIN") {
                reply("504 5.5.4 Unrecognized authentication type");
            } else if (parts.size() > 1) {
                takePlainLogin(parts.value(1));
            } else {
                m_mode = Mode::AuthPlain;
                // An empty challenge: the client's next line is taken as the login, whatever it
                // looks like.
                reply("334 ");
            }
        } else if (verb == "MAIL") {
            m_current = {};
            m_current.from = angled(argument);
            reply("250 2.1.0 Ok");
        } else if (verb == "RCPT") {
            m_current.recipients.append(angled(argument));
            reply("250 2.1.5 Ok");
        } else if (verb == "DATA") {
            m_mode = Mode::Data;
            reply("354 End data with <CR><LF>.<CR><LF>");
        } else if (verb == "RSET" || verb == "NOOP") {
            reply("250 2.0.0 Ok");
        } else {
            reply("502 5.5.2 Command not recognized");
        }
        return true;
    }

    void takePlainLogin(const QByteArray& encoded)
    {
        // The decoded login is three fields parted by NUL bytes: "\0coach\0pw" gives "", "coach"
        // and "pw". The first is ignored, and any user and password are accepted and kept for
        // later mails on this connection.
        const QList<QByteArray> fields = QByteArray::fromBase64(encoded).split('\0');
        if (fields.size() != 3) {
            reply("501 5.5.2 Malformed login");
            return;
        }
        m_user = QString::fromUtf8(fields.at(1));
        m_password = QString::fromUtf8(fields.at(2));
        reply("235 2.7.0 Authentication successful");
    }

    static QString angled(const QByteArray& argument)
    {
        const qsizetype open = argument.indexOf('<');
        const qsizetype close = argument.indexOf('>', open);
        return open < 0 || close < 0 ? QString() : QString::fromUtf8(argument.mid(open + 1, close - open - 1));
    }

    QSslSocket* m_socket;
    bool m_offerStartTls;
    QList<TestSmtpServer::Mail>& m_mails;
    QStringList& m_otherCommands;
    QByteArray m_buffer;
    Mode m_mode = Mode::Commands;
    TestSmtpServer::Mail m_current;
    QString m_user;
    QString m_password;
};

} // namespace

TestSmtpServer::TestSmtpServer(QSslCertificate certificate, QSslKey key, bool offerStartTls)
    : m_certificate(std::move(certificate)), m_key(std::move(key)), m_offerStartTls(offerStartTls)
{
}

bool TestSmtpServer::start()
{
    // Port 0 lets the system pick a free port, so port() is useful only after this succeeds.
    return listen(QHostAddress::LocalHost, 0);
}

void TestSmtpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Certificate and key must be set before the session can start encryption. The connection
    // itself begins in plain text.
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    new SmtpSession(socket, m_offerStartTls, m_mails, m_otherCommands);
}

} // namespace server_testing
