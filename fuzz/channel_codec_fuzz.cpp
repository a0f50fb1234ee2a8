// The channel codec's readers on any bytes: a value, a method call and an answer. Every message
// accepted encodes again and decodes to the same thing; every message refused says why.

#include "fuzz_check.h"

#include <engine/method_call.h>
#include <engine/method_outcome.h>
#include <engine/standard_codec.h>

#include <cstddef>
#include <cstdint>

using engine::MethodOutcome;
using engine::StandardCodec;

namespace {

// The round trip compares values and not bytes, so input that spells a value differently from
// encodeValue still passes. A refusal must return early, because decoded.value() is there to use
// only after success.
void checkValue(const QByteArray& bytes)
{
    const auto decoded = StandardCodec::decodeValue(bytes);
    if (!decoded) {
        fuzz::requireReason(decoded.error(), "decodeValue");
        return;
    }
    const auto encoded = StandardCodec::encodeValue(decoded.value());
    fuzz::require(encoded.ok(), "a decoded value encodes");
    const auto again = StandardCodec::decodeValue(encoded.value());
    fuzz::require(again.ok() && fuzz::sameValue(again.value(), decoded.value()), "a value reads back as it was");
}

// Both parts of the call must survive: the name by text equality, the arguments by sameValue,
// which also tells apart kinds that QVariant's own comparison can treat as equal, such as 1 and
// 1.0.
void checkCall(const QByteArray& bytes)
{
    const auto decoded = StandardCodec::decodeMethodCall(bytes);
    if (!decoded) {
        fuzz::requireReason(decoded.error(), "decodeMethodCall");
        return;
    }
    const auto encoded = StandardCodec::encodeMethodCall(decoded.value().method, decoded.value().arguments);
    fuzz::require(encoded.ok(), "a decoded call encodes");
    const auto again = StandardCodec::decodeMethodCall(encoded.value());
    fuzz::require(again.ok() && again.value().method == decoded.value().method
                      && fuzz::sameValue(again.value().arguments, decoded.value().arguments),
                  "a call reads back as it was");
}

void checkOutcome(const QByteArray& bytes)
{
    const MethodOutcome outcome = StandardCodec::decodeOutcome(bytes);
    // This answer has no envelope to build again, so the check ends here once the bytes are known
    // to be empty.
    if (outcome.isNotImplemented()) {
        fuzz::require(bytes.isEmpty(), "only an empty answer means not implemented");
        return;
    }
    // decodeOutcome returns a plain MethodOutcome with no separate failure state, so refused bytes
    // arrive as an error with this code and the reason in its message.
    if (outcome.isError() && outcome.code == QString::fromUtf16(engine::kChannelErrorMalformed)) {
        fuzz::requireReason(outcome.message, "decodeOutcome");
        return;
    }
    const auto encoded = outcome.isSuccess()
                             ? StandardCodec::encodeSuccess(outcome.value)
                             : StandardCodec::encodeError(outcome.code, outcome.message, outcome.details);
    fuzz::require(encoded.ok(), "a decoded answer encodes");
    const MethodOutcome again = StandardCodec::decodeOutcome(encoded.value());
    // Every field is compared whichever kind the answer has, so a success must also come back with
    // the same code, message and details.
    fuzz::require(again.kind == outcome.kind && fuzz::sameValue(again.value, outcome.value)
                      && again.code == outcome.code && again.message == outcome.message
                      && fuzz::sameValue(again.details, outcome.details),
                  "an answer reads back as it was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes are copied, with an explicit size, so zero bytes inside the input don't cut it
    // short.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkValue(bytes);
    checkCall(bytes);
    checkOutcome(bytes);
    return 0;
}
