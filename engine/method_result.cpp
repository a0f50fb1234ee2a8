/*
 * Encodes the answer to one method call and passes it to the responder. Holding the responder
 * means that the call is still open; answer() gives it up, which turns later answers into no-ops
 * and keeps the destructor from sending its fallback error.
 */
#include "method_result.h"

#include <engine/binary_messenger.h>
#include <engine/method_outcome.h>
#include <engine/standard_codec.h>

using namespace Qt::StringLiterals;

namespace engine {

MethodResult::MethodResult(std::unique_ptr<BinaryResponder> responder) : m_responder(std::move(responder)) {}

MethodResult::~MethodResult()
{
    if (m_responder) {
        error(QString::fromUtf16(kChannelErrorNoAnswer), u"The handler finished without answering"_s);
    }
}

void MethodResult::success(const QVariant& value)
{
    if (!m_responder) {
        return;
    }
    auto encoded = StandardCodec::encodeSuccess(value);
    if (!encoded) {
        // The responder is still held here, so the caller learns why the value could not be sent.
        error(QString::fromUtf16(kChannelErrorUnencodable), encoded.error());
        return;
    }
    answer(encoded.value());
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details)
{
    if (!m_responder) {
        return;
    }
    auto encoded = StandardCodec::encodeError(code, message, details);
    if (!encoded) {
        // Retried without the details, which may be what cannot be encoded; code and message still
        // arrive.
        encoded = StandardCodec::encodeError(code, message, QVariant());
    }
    if (!encoded) {
        // A text of the error itself cannot be sent (StandardCodec): say so rather than send
        // another text.
        encoded = StandardCodec::encodeError(QString::fromUtf16(kChannelErrorUnencodable), encoded.error(), QVariant());
    }
    answer(encoded.value());
}

void MethodResult::notImplemented()
{
    answer(QByteArray());
}

void MethodResult::answer(const QByteArray& bytes)
{
    if (!m_responder) {
        return;
    }
    // Moved out before the call, so isAnswered() is already true while respond() runs.
    std::unique_ptr<BinaryResponder> responder = std::move(m_responder);
    responder->respond(bytes);
}

} // namespace engine
