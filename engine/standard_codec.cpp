/*
 * Converts QVariant trees, method calls and answers to bytes and back. A value is a tag byte
 * followed by its payload, and lists and maps nest further values recursively. Writer appends to a
 * buffer and Reader walks one with a position; both return false at the first problem and leave a
 * text in `error`, which the StandardCodec functions turn into a failed result, discarding partial
 * output. A call is a text and an argument value; an answer starts with an envelope byte that
 * tells success from error, and an answer of no bytes means not implemented.
 */
#include "standard_codec.h"

#include <engine/method_call.h>
#include <engine/method_outcome.h>

#include <QStringDecoder>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace engine {
namespace {

// These numbers are the wire format, so both sides must agree on them. The gaps are unassigned:
// Reader refuses a tag such as 3 or 5 as unknown.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kList = 12,
    kMap = 13,
};

constexpr quint8 kEnvelopeSuccess = 0;
constexpr quint8 kEnvelopeError = 1;

// "U+D83C at 4": the first surrogate of `text` that is not half of a high-low pair.
QString describeLoneSurrogate(QStringView text)
{
    // Positions count UTF-16 units. For 'a', D83D, DE00, DC00 the pair at 1 is stepped over as a
    // whole and the result is "U+DC00 at 3".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return u"U+%1 at %2"_s.arg(QString::number(text[i].unicode(), 16).toUpper()).arg(i);
        }
    }
    return {};
}

class Writer {
public:
    QByteArray bytes;
    QString error;

    void writeByte(quint8 byte) { bytes.append(static_cast<char>(byte)); }

    void writeRaw(const void* data, size_t size)
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }

    // Lowest byte first whatever the machine's byte order, matching Reader::readUint64: 258
    // (0x0102) becomes 02 01 and six zero bytes.
    void writeUint64(quint64 value)
    {
        for (int i = 0; i < 8; ++i) {
            writeByte(static_cast<quint8>(value >> (8 * i)));
        }
    }

    // Lengths below 254 take one byte. 254 and 255 are markers for a two-byte or four-byte length,
    // lowest byte first, so 253 is FD, 254 is FE FE 00 and 300 (0x012C) is FE 2C 01.
    void writeSize(quint64 size)
    {
        if (size < 254) {
            writeByte(static_cast<quint8>(size));
        } else if (size <= 0xFFFF) {
            writeByte(254);
            writeByte(static_cast<quint8>(size));
            writeByte(static_cast<quint8>(size >> 8));
        } else {
            writeByte(255);
            for (int i = 0; i < 4; ++i) {
                writeByte(static_cast<quint8>(size >> (8 * i)));
            }
        }
    }

    // A text that is not well-formed UTF-16 (a lone surrogate, which UTF-8 cannot carry) is
    // refused: sent anyway it would arrive as another text.
    bool writeText(const QString& text)
    {
        if (!QStringView(text).isValidUtf16()) {
            error = u"a text holds a lone surrogate (%1), which cannot be sent"_s.arg(describeLoneSurrogate(text));
            return false;
        }
        const QByteArray utf8 = text.toUtf8();
        // The length counts UTF-8 bytes, not characters: "é" is written with length 2.
        writeSize(static_cast<quint64>(utf8.size()));
        bytes.append(utf8);
        return true;
    }

    // Appends one value and returns false with `error` set when it, or anything inside it, cannot
    // be sent. Bytes already appended stay in the buffer, so the buffer is meaningful only after
    // true. The top value has depth 0 and each variant list or map adds one for its items.
    bool writeValue(const QVariant& value, int depth)
    {
        if (depth > StandardCodec::kMaxNestingDepth) {
            error = u"value nested deeper than %1 levels"_s.arg(StandardCodec::kMaxNestingDepth);
            return false;
        }
        // A null QString is still a valid variant, so it does not end here but is written as an
        // empty text.
        if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
            writeByte(kNull);
            return true;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            writeByte(value.toBool() ? kTrue : kFalse);
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            writeByte(kInt64);
            // Signed types of every width share one 64-bit form and are read back as qint64. The
            // cast keeps the two's complement bits: -1 is sent as eight FF bytes.
            writeUint64(static_cast<quint64>(value.toLongLong()));
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 unsignedValue = value.toULongLong();
            // The wire has only signed integers. 9223372036854775807 still fits; one more would be
            // read back as a negative number, so it is refused.
            if (unsignedValue > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
                error = u"unsigned integer %1 does not fit in 64 signed bits"_s.arg(unsignedValue);
                return false;
            }
            writeByte(kInt64);
            writeUint64(unsignedValue);
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            // A float is widened to double, so the receiver gets a double in both cases.
            const double real = value.toDouble();
            quint64 bits = 0;
            // Copies the bit pattern, so NaN payloads aside from float conversion, infinities and
            // negative zero need no special form.
            std::memcpy(&bits, &real, sizeof bits);
            writeByte(kFloat64);
            writeUint64(bits);
            return true;
        }
        case QMetaType::QString:
            writeByte(kString);
            return writeText(value.toString());
        // Written with the general list tag, so it is read back as a QVariantList of texts.
        case QMetaType::QStringList: {
            const QStringList list = value.toStringList();
            writeByte(kList);
            writeSize(static_cast<quint64>(list.size()));
            for (const QString& item : list) {
                writeByte(kString);
                if (!writeText(item)) {
                    return false;
                }
            }
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            writeByte(kList);
            writeSize(static_cast<quint64>(list.size()));
            for (const QVariant& item : list) {
                if (!writeValue(item, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            writeByte(kMap);
            writeSize(static_cast<quint64>(map.size()));
            // QVariantMap iterates in key order, so equal maps are written with their entries in
            // the same order.
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                writeByte(kString);
                // A key carries a text tag like any other text, and Reader insists on it.
                if (!writeText(it.key()) || !writeValue(it.value(), depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            // Copied into a sorted map, so the hash's arbitrary order does not reach the wire. The
            // depth stays the same because this adds no level to the message.
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                map.insert(it.key(), it.value());
            }
            return writeValue(map, depth);
        }
        // Any type without a case above, QByteArray for example, fails the whole encoding.
        default:
            error = u"values of type %1 cannot be sent"_s.arg(QString::fromLatin1(value.typeName()));
            return false;
        }
    }
};

// Reads from a borrowed buffer: the QByteArray given to the constructor must outlive the reader.
// Each read checks remaining() before it advances, so m_pos never passes m_size and the
// subtraction in remaining() cannot wrap.
class Reader {
public:
    explicit Reader(const QByteArray& input) : m_data(input.constData()), m_size(static_cast<size_t>(input.size())) {}

    QString error;

    bool atEnd() const { return m_pos == m_size; }
    size_t remaining() const { return m_size - m_pos; }

    bool readByte(quint8& out)
    {
        if (remaining() < 1) {
            return fail(u"unexpected end of message"_s);
        }
        out = static_cast<quint8>(m_data[m_pos++]);
        return true;
    }

    bool readUint64(quint64& out)
    {
        if (remaining() < 8) {
            return fail(u"unexpected end of message in a 64-bit value"_s);
        }
        out = 0;
        for (int i = 0; i < 8; ++i) {
            // The cast to quint8 comes first because char may be signed; a byte such as FF would
            // otherwise be sign-extended and set all higher bits.
            out |= static_cast<quint64>(static_cast<quint8>(m_data[m_pos + static_cast<size_t>(i)])) << (8 * i);
        }
        m_pos += 8;
        return true;
    }

    bool readSize(quint64& out)
    {
        quint8 first = 0;
        if (!readByte(first)) {
            return false;
        }
        if (first < 254) {
            out = first;
            return true;
        }
        // The inverse of Writer::writeSize: FE 2C 01 gives a width of 2 and 0x2C | 0x01 << 8 =
        // 300.
        const int width = first == 254 ? 2 : 4;
        if (remaining() < static_cast<size_t>(width)) {
            return fail(u"unexpected end of message in a length"_s);
        }
        out = 0;
        for (int i = 0; i < width; ++i) {
            out |= static_cast<quint64>(static_cast<quint8>(m_data[m_pos + static_cast<size_t>(i)])) << (8 * i);
        }
        m_pos += static_cast<size_t>(width);
        return true;
    }

    bool readText(QString& out)
    {
        quint64 length = 0;
        if (!readSize(length)) {
            return false;
        }
        // Compared with what is left before the view is built, so a false length cannot make the
        // decoder read past the buffer.
        if (length > remaining()) {
            return fail(u"text length %1 runs past the end of the message"_s.arg(length));
        }
        // Every text is decoded as a whole of its own, and a leading U+FEFF is part of it: a
        // byte-order mark skipped here would make "\uFEFFx" and "x" one map key.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        out = decoder.decode(QByteArrayView(m_data + m_pos, static_cast<qsizetype>(length)));
        if (decoder.hasError()) {
            return fail(u"text is not valid UTF-8"_s);
        }
        m_pos += length;
        return true;
    }

    // Reads one value with everything nested in it. `out` is set only on success; after false the
    // position is somewhere inside the value and reading cannot resume.
    bool readValue(QVariant& out, int depth)
    {
        // Checked before the tag is read, so a message made of nested lists cannot drive the
        // recursion deeper than the limit.
        if (depth > StandardCodec::kMaxNestingDepth) {
            return fail(u"value nested deeper than %1 levels"_s.arg(StandardCodec::kMaxNestingDepth));
        }
        quint8 tag = 0;
        if (!readByte(tag)) {
            return false;
        }
        switch (tag) {
        case kNull:
            out = QVariant();
            return true;
        case kTrue:
            out = QVariant(true);
            return true;
        case kFalse:
            out = QVariant(false);
            return true;
        case kInt64: {
            quint64 bits = 0;
            if (!readUint64(bits)) {
                return false;
            }
            out = QVariant(static_cast<qint64>(bits));
            return true;
        }
        case kFloat64: {
            quint64 bits = 0;
            if (!readUint64(bits)) {
                return false;
            }
            double real = 0;
            std::memcpy(&real, &bits, sizeof real);
            out = QVariant(real);
            return true;
        }
        case kString: {
            QString text;
            if (!readText(text)) {
                return false;
            }
            out = QVariant(text);
            return true;
        }
        case kList: {
            quint64 count = 0;
            if (!readSize(count)) {
                return false;
            }
            // Every element takes at least one byte, so a larger count is a lie.
            if (count > remaining()) {
                return fail(u"list of %1 elements runs past the end of the message"_s.arg(count));
            }
            QVariantList list;
            // Reserved only after the check above, so a short message claiming millions of
            // elements is refused before memory is set aside.
            list.reserve(static_cast<qsizetype>(count));
            for (quint64 i = 0; i < count; ++i) {
                QVariant item;
                if (!readValue(item, depth + 1)) {
                    return false;
                }
                list.append(std::move(item));
            }
            out = QVariant(std::move(list));
            return true;
        }
        case kMap: {
            quint64 count = 0;
            if (!readSize(count)) {
                return false;
            }
            // A coarse bound of two bytes per entry: with 7 bytes left, 3 entries pass and 4 are
            // refused. The reads below catch an entry that is cut short.
            if (count > remaining() / 2) {
                return fail(u"map of %1 entries runs past the end of the message"_s.arg(count));
            }
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                quint8 keyTag = 0;
                if (!readByte(keyTag)) {
                    return false;
                }
                if (keyTag != kString) {
                    return fail(u"map key is not text"_s);
                }
                QString key;
                if (!readText(key)) {
                    return false;
                }
                QVariant item;
                if (!readValue(item, depth + 1)) {
                    return false;
                }
                // One value per key: keeping either copy of a repeated key would hide the other.
                const qsizetype before = map.size();
                // insert() overwrites an existing key, so a size that did not grow reveals a
                // repeated one.
                map.insert(key, std::move(item));
                if (map.size() == before) {
                    return fail(u"map key \"%1\" appears more than once"_s.arg(key));
                }
            }
            out = QVariant(std::move(map));
            return true;
        }
        default:
            return fail(u"unknown value tag %1"_s.arg(tag));
        }
    }

    // Returns false so that callers can write `return fail(...)`; the first message is kept.
    bool fail(const QString& message)
    {
        if (error.isEmpty()) {
            error = message;
        }
        return false;
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

CodecResult<QByteArray> StandardCodec::encodeValue(const QVariant& value)
{
    Writer writer;
    if (!writer.writeValue(value, 0)) {
        return CodecResult<QByteArray>::failure(writer.error);
    }
    return std::move(writer.bytes);
}

CodecResult<QVariant> StandardCodec::decodeValue(const QByteArray& bytes)
{
    Reader reader(bytes);
    QVariant value;
    if (!reader.readValue(value, 0)) {
        return CodecResult<QVariant>::failure(reader.error);
    }
    // A message holds exactly one value, so leftover bytes make the whole message invalid.
    if (!reader.atEnd()) {
        return CodecResult<QVariant>::failure(u"%1 unexpected bytes after the value"_s.arg(reader.remaining()));
    }
    return value;
}

CodecResult<QByteArray> StandardCodec::encodeMethodCall(const QString& method, const QVariant& arguments)
{
    Writer writer;
    writer.writeByte(kString);
    if (!writer.writeText(method) || !writer.writeValue(arguments, 0)) {
        return CodecResult<QByteArray>::failure(writer.error);
    }
    return std::move(writer.bytes);
}

CodecResult<MethodCall> StandardCodec::decodeMethodCall(const QByteArray& bytes)
{
    Reader reader(bytes);
    quint8 tag = 0;
    if (!reader.readByte(tag)) {
        return CodecResult<MethodCall>::failure(reader.error);
    }
    if (tag != kString) {
        return CodecResult<MethodCall>::failure(u"method name is not text"_s);
    }
    MethodCall call;
    // Read in the order encodeMethodCall writes them: the name's text after its tag, then one
    // argument value, which is a null tag when there are no arguments.
    if (!reader.readText(call.method) || !reader.readValue(call.arguments, 0)) {
        return CodecResult<MethodCall>::failure(reader.error);
    }
    if (!reader.atEnd()) {
        return CodecResult<MethodCall>::failure(u"%1 unexpected bytes after the call"_s.arg(reader.remaining()));
    }
    return call;
}

CodecResult<QByteArray> StandardCodec::encodeSuccess(const QVariant& value)
{
    Writer writer;
    writer.writeByte(kEnvelopeSuccess);
    if (!writer.writeValue(value, 0)) {
        return CodecResult<QByteArray>::failure(writer.error);
    }
    return std::move(writer.bytes);
}

CodecResult<QByteArray> StandardCodec::encodeError(const QString& code, const QString& message,
                                                   const QVariant& details)
{
    Writer writer;
    writer.writeByte(kEnvelopeError);
    writer.writeByte(kString);
    // The && chain below keeps the first failure: after a refused code neither the message nor the
    // details are written, so writer.error still names the code's problem.
    bool written = writer.writeText(code);
    // A null message is sent as a null value and an empty one as an empty text, so decodeOutcome
    // can restore the difference.
    if (message.isNull()) {
        writer.writeByte(kNull);
    } else {
        writer.writeByte(kString);
        written = written && writer.writeText(message);
    }
    if (!written || !writer.writeValue(details, 0)) {
        return CodecResult<QByteArray>::failure(writer.error);
    }
    return std::move(writer.bytes);
}

MethodOutcome StandardCodec::decodeOutcome(const QByteArray& bytes)
{
    // Must come before the envelope is read: this is the empty answer sent by
    // MethodResult::notImplemented().
    if (bytes.isEmpty()) {
        return MethodOutcome::notImplemented();
    }
    Reader reader(bytes);
    quint8 envelope = 0;
    reader.readByte(envelope);
    // Prefers the reader's own message, and uses `why` for bytes that were readable but had the
    // wrong shape.
    auto malformed = [&reader](const QString& why) {
        return MethodOutcome::error(QString::fromUtf16(kChannelErrorMalformed),
                                    u"Malformed answer: "_s + (reader.error.isEmpty() ? why : reader.error));
    };
    if (envelope == kEnvelopeSuccess) {
        QVariant value;
        if (!reader.readValue(value, 0)) {
            return malformed(QString());
        }
        if (!reader.atEnd()) {
            return malformed(u"unexpected bytes after the value"_s);
        }
        return MethodOutcome::success(std::move(value));
    }
    if (envelope == kEnvelopeError) {
        QVariant code;
        QVariant message;
        QVariant details;
        if (!reader.readValue(code, 0) || !reader.readValue(message, 0) || !reader.readValue(details, 0)) {
            return malformed(QString());
        }
        // The code must be text, while the message may also be null, as encodeError writes it. The
        // details may be any value.
        if (code.typeId() != QMetaType::QString
            || (message.isValid() && message.typeId() != QMetaType::QString)) {
            return malformed(u"error code or message is not text"_s);
        }
        if (!reader.atEnd()) {
            return malformed(u"unexpected bytes after the error"_s);
        }
        return MethodOutcome::error(code.toString(), message.toString(), details);
    }
    return malformed(u"unknown envelope %1"_s.arg(envelope));
}

bool StandardCodec::isEncodable(const QVariant& value)
{
    // Runs a full encoding and discards the bytes, so it agrees with encodeValue() but costs as
    // much.
    Writer writer;
    return writer.writeValue(value, 0);
}

} // namespace engine
