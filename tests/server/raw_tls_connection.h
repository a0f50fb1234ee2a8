#pragma once

#include <QByteArray>
#include <QSslSocket>

namespace server_testing {

// One TLS connection to the server under test that sends exactly the bytes it is given (a head
// announcing more body than follows, say) and keeps whatever comes back; it trusts only the test
// certificate.
class RawTlsConnection {
public:
    explicit RawTlsConnection(quint16 port);

    bool isEncrypted() const { return m_socket.isEncrypted(); }
    // Sends the bytes and waits until the socket has handed them all to the kernel.
    bool send(const QByteArray& bytes);
    enum class Answer { Whole, HeadOnly };
    // Waits for a whole answer (its head and as much body as it announces; HeadOnly: its head, as
    // to a HEAD) or the end of the connection; false when neither came.
    bool waitForAnswer(Answer expected = Answer::Whole, int timeoutMs = 20'000);
    const QByteArray& answer() const { return m_answer; }
    // The status of the answer's first line, 0 when there is none.
    int status() const;
    void abort() { m_socket.abort(); }

private:
    QSslSocket m_socket;
    QByteArray m_answer;
};

} // namespace server_testing
