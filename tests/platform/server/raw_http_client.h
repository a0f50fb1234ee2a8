#pragma once

#include <tests/support/test_support.h>

#include <QByteArray>
#include <QByteArrayView>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

// A client connection to 127.0.0.1 on a plain non-blocking socket, for driving a server with
// exactly the bytes a test chooses. It holds nothing in user space beyond what it has received:
// what the kernel will not take now is simply not sent (so a driver pushing large bodies does
// not itself grow in memory).
class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            closeSocket();
        }
    }
    ~RawHttpClient() { closeSocket(); }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Sends what the kernel takes now; answers how many bytes that was (0 when the server closed).
    qint64 sendSome(QByteArrayView bytes)
    {
        if (m_fd < 0 || bytes.isEmpty()) {
            return 0;
        }
        const ssize_t sent = ::send(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        return sent > 0 ? sent : 0;
    }

    // Sends everything, running the event loop while the kernel is full.
    bool sendAll(QByteArrayView bytes, int timeoutMs = 5000)
    {
        qsizetype done = 0;
        return waitUntil(
            [&] {
                done += sendSome(bytes.sliced(done));
                return done == bytes.size() || poll();
            },
            timeoutMs) && done == bytes.size();
    }

    // Takes in what has arrived; true once the server has closed the connection.
    bool poll()
    {
        char buffer[16384];
        while (m_fd >= 0 && !m_closed) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                m_received.append(buffer, got);
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_closed = true;
            } else {
                break;
            }
        }
        return m_closed || m_fd < 0;
    }

    // Runs the event loop until the server closed the connection.
    bool waitForClose(int timeoutMs = 5000)
    {
        return waitUntil([this] { return poll(); }, timeoutMs);
    }

    // Runs the event loop until `count` complete answers (heads with their Content-Length bodies)
    // have arrived or the connection closed; answers whether they did.
    bool waitForAnswers(int count = 1, int timeoutMs = 5000)
    {
        return waitUntil([&] { return answerCount() >= count || poll(); }, timeoutMs) && answerCount() >= count;
    }

    const QByteArray& received() const { return m_received; }
    // Answers to HEAD carry a length but no body.
    void expectHeadOnly(bool headOnly) { m_headOnly = headOnly; }

    // The status of the n-th answer received, 0 when there is none (interim "100 Continue"
    // answers count as answers).
    int status(int n = 0) const
    {
        const QList<QByteArray> answers = split();
        return n < answers.size() ? answers.at(n).mid(9, 3).toInt() : 0;
    }
    // The n-th answer, head and body.
    QByteArray answer(int n = 0) const { return split().value(n); }
    int answerCount() const { return static_cast<int>(split().size()); }

private:
    QList<QByteArray> split() const
    {
        QList<QByteArray> answers;
        qsizetype start = 0;
        while (start < m_received.size()) {
            const qsizetype headEnd = m_received.indexOf("\r\n\r\n", start);
            if (headEnd < 0) {
                break;
            }
            const QByteArray head = m_received.mid(start, headEnd - start).toLower();
            const qsizetype field = head.indexOf("\r\ncontent-length:");
            qint64 length = 0;
            if (field >= 0) {
                const qsizetype valueEnd = head.indexOf("\r\n", field + 2);
                length = head.mid(field + 17, valueEnd < 0 ? -1 : valueEnd - field - 17).trimmed().toLongLong();
            }
            // The body of an answer to HEAD is absent; callers of HEAD read only heads.
            if (m_headOnly) {
                length = 0;
            }
            const qsizetype end = headEnd + 4 + length;
            if (end > m_received.size()) {
                break;
            }
            answers.append(m_received.mid(start, end - start));
            start = end;
        }
        return answers;
    }

    void closeSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd = -1;
    bool m_closed = false;
    bool m_headOnly = false;
    QByteArray m_received;
};

} // namespace testing_support
