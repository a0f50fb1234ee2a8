/*
 * Drives one encrypted socket by hand: the constructor connects and waits for encryption or a
 * failed connection, send() writes raw bytes, and waitForAnswer() and status() read what came
 * back. A readyRead handler appends incoming bytes to m_answer, which the readers parse afresh on
 * each call. Nothing here clears that buffer, so a second answer would sit behind the first.
 */
#include "raw_tls_connection.h"

#include "server_test_support.h"

#include <tests/support/test_support.h>

#include <QRegularExpression>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace server_testing {

RawTlsConnection::RawTlsConnection(quint16 port)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    m_socket.setSslConfiguration(tls);
    QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { m_answer += m_socket.readAll(); });
    m_socket.connectToHostEncrypted(u"127.0.0.1"_s, port);
    testing_support::waitUntil([this] { return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState; },
                               20'000);
}

bool RawTlsConnection::send(const QByteArray& bytes)
{
    if (!m_socket.isEncrypted() || m_socket.write(bytes) != bytes.size()) {
        return false;
    }
    return testing_support::waitUntil(
        [this] { return m_socket.bytesToWrite() == 0 && m_socket.encryptedBytesToWrite() == 0; }, 20'000);
}

bool RawTlsConnection::waitForAnswer(Answer expected, int timeoutMs)
{
    return testing_support::waitUntil(
        [this, expected] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState) {
                return true;
            }
            const qsizetype headEnd = m_answer.indexOf("\r\n\r\n");
            if (headEnd < 0 || expected == Answer::HeadOnly) {
                return headEnd >= 0;
            }
            static const QRegularExpression kLength(u"\r\nContent-Length: (\\d+)\r\n"_s,
                                                    QRegularExpression::CaseInsensitiveOption);
            // Takes two bytes past headEnd to keep the CRLF of the last header line, because the
            // pattern needs one on both sides of Content-Length.
            const auto match = kLength.match(QString::fromLatin1(m_answer.left(headEnd + 2)));
            const qint64 length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            // The body begins at headEnd + 4: with headEnd 40 and a length of 10, the answer is
            // whole at 54 bytes.
            return m_answer.size() - (headEnd + 4) >= length;
        },
        timeoutMs);
}

int RawTlsConnection::status() const
{
    const QList<QByteArray> first = m_answer.left(m_answer.indexOf("\r\n")).split(' ');
    return first.size() >= 2 ? first.at(1).toInt() : 0;
}

} // namespace server_testing
