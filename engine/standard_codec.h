#pragma once

#include <engine/codec_result.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace engine {

struct MethodCall;
struct MethodOutcome;

// The binary codec shared by both ends of a method channel.
//
// Values are QVariants of exactly these kinds: null (an invalid QVariant), bool, 64-bit integer
// (qint64), double, text (QString, sent as UTF-8), list (QVariantList) and text-keyed map
// (QVariantMap). Integers and reals stay distinct kinds across a round trip, and every text comes
// back code unit for code unit (a leading U+FEFF included). Encoding rejects any
// other kind instead of guessing, and a text that is not well-formed UTF-16 (a lone surrogate,
// which UTF-8 cannot carry) instead of sending another; decoding checks every length against the buffer, limits nesting
// and rejects trailing bytes, texts that are not UTF-8 and a map key given twice, so malformed
// input gives an error and never a read past the end, and every value decoded encodes back to it.
class StandardCodec {
public:
    static constexpr int kMaxNestingDepth = 256;

    static CodecResult<QByteArray> encodeValue(const QVariant& value);
    static CodecResult<QVariant> decodeValue(const QByteArray& bytes);

    static CodecResult<QByteArray> encodeMethodCall(const QString& method, const QVariant& arguments);
    static CodecResult<MethodCall> decodeMethodCall(const QByteArray& bytes);

    // Envelopes of answers. An empty byte array is the "not implemented" answer.
    static CodecResult<QByteArray> encodeSuccess(const QVariant& value);
    static CodecResult<QByteArray> encodeError(const QString& code, const QString& message,
                                               const QVariant& details);
    static MethodOutcome decodeOutcome(const QByteArray& bytes);

    // True when the variant is of a kind the codec carries (recursively).
    static bool isEncodable(const QVariant& value);
};

} // namespace engine
