/*
 * Carries a handler's single answer to the worker that owns the connection. Each of send, sendFile
 * and receiveBody posts one task through the link, tagged with the connection and exchange ids,
 * and then drops the link. A null link therefore means that the responder is spent, and further
 * calls do nothing.
 */
#include "http_responder.h"

#include "loopback_http_answer.h"
#include "loopback_http_link.h"
#include "loopback_http_worker.h"

namespace platform {

HttpResponder::HttpResponder(std::shared_ptr<LoopbackHttpLink> link, quint64 connectionId, quint64 exchangeId)
    : m_link(std::move(link)), m_connectionId(connectionId), m_exchangeId(exchangeId)
{
}

HttpResponder::HttpResponder(HttpResponder&& other) noexcept
    : m_link(std::move(other.m_link)), m_connectionId(other.m_connectionId), m_exchangeId(other.m_exchangeId)
{
    other.m_link.reset();
}

HttpResponder& HttpResponder::operator=(HttpResponder&& other) noexcept
{
    // Without this test, moving a responder onto itself would answer 500 and lose the link.
    if (this != &other) {
        // The request this responder still owed an answer gets its 500 before the ids are
        // overwritten.
        release();
        m_link = std::move(other.m_link);
        m_connectionId = other.m_connectionId;
        m_exchangeId = other.m_exchangeId;
        other.m_link.reset();
    }
    return *this;
}

HttpResponder::~HttpResponder()
{
    release();
}

void HttpResponder::release()
{
    if (m_link) {
        send(500);
    }
}

void HttpResponder::send(int status, QByteArray body, HttpHeaders headers)
{
    if (!m_link) {
        return;
    }
    LoopbackHttpAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    // The ids and the answer travel inside the task, since this responder may be destroyed before
    // it runs.
    m_link->post([connection = m_connectionId, exchange = m_exchangeId, answer = std::move(answer)](
                     LoopbackHttpWorker& worker) mutable { worker.answer(connection, exchange, std::move(answer)); });
    // From here on the destructor finds no link and adds no second answer.
    m_link.reset();
}

void HttpResponder::sendFile(QString filePath, HttpHeaders headers)
{
    if (!m_link) {
        return;
    }
    LoopbackHttpAnswer answer;
    // Provisional: the connection picks the real status once it has opened the file.
    answer.status = 200;
    answer.filePath = std::move(filePath);
    answer.headers = std::move(headers);
    m_link->post([connection = m_connectionId, exchange = m_exchangeId, answer = std::move(answer)](
                     LoopbackHttpWorker& worker) mutable { worker.answer(connection, exchange, std::move(answer)); });
    m_link.reset();
}

void HttpResponder::receiveBody(BodyTarget target, QObject* context, BodyCallback callback)
{
    if (!m_link) {
        return;
    }
    auto waiter = std::make_shared<BodyWaiter>(BodyWaiter{context, std::move(callback)});
    m_link->post([connection = m_connectionId, exchange = m_exchangeId, target = std::move(target),
                  waiter = std::move(waiter)](LoopbackHttpWorker& worker) mutable {
        worker.receiveBody(connection, exchange, std::move(target), std::move(waiter));
    });
    // The callback gets a new responder for the answer, so this one must not send a 500 when it is
    // destroyed.
    m_link.reset();
}

} // namespace platform
