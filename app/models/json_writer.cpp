#include "json_writer.h"

#include <platform/well_formed_text.h>

#include <QLocale>

#include <cmath>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// U+FEFF in UTF-8. Qt's JSON reader drops it where a text or key starts (its UTF-8 decoder takes
// it for a byte-order mark), and so does QString::fromUtf8. Written as a JSON escape, it reads back
// wherever it stands. No other character is lost or changed by Qt 6.4's reader (checked over every
// code point, at the start, middle and end of texts and keys).
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool isByteOrderMarkAt(const char* data, qsizetype size, qsizetype i)
{
    return size - i >= 3 && static_cast<unsigned char>(data[i]) == kByteOrderMark[0]
           && static_cast<unsigned char>(data[i + 1]) == kByteOrderMark[1]
           && static_cast<unsigned char>(data[i + 2]) == kByteOrderMark[2];
}

// The text of `utf8` inside a JSON string, escaped where JSON (or Qt's reader) needs it.
void appendEscapedBody(QByteArray& out, const QByteArray& utf8)
{
    const char* data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == kByteOrderMark[0] && isByteOrderMarkAt(data, size, i)) {
            out.append(data + runStart, i - runStart);
            out.append("\\ufeff", 6);
            i += 2;
            runStart = i + 1;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
            break;
        }
        }
    }
    out.append(data + runStart, size - runStart);
}

// A JSON string of `text`, code unit for code unit. In a text that is not `wellFormed`, a lone
// surrogate, which UTF-8 has no form for, is written as its JSON escape ("\ud83c"), which reads
// back as itself.
void appendEscaped(QByteArray& out, QStringView text, bool wellFormed)
{
    out.append('"');
    qsizetype runStart = 0;
    qsizetype lone = wellFormed ? -1 : platform::WellFormedText::firstLoneSurrogate(text);
    while (lone >= 0) {
        appendEscapedBody(out, text.sliced(runStart, lone - runStart).toUtf8());
        const char16_t unit = text[lone].unicode();
        const char escape[] = {'\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                               kHex[unit & 0xF]};
        out.append(escape, sizeof escape);
        runStart = lone + 1;
        // The rest is searched on its own: the unit after a lone surrogate never pairs with it.
        const qsizetype next = platform::WellFormedText::firstLoneSurrogate(text.sliced(runStart));
        lone = next < 0 ? -1 : runStart + next;
    }
    appendEscapedBody(out, text.sliced(runStart).toUtf8());
    out.append('"');
}

} // namespace

void JsonWriter::noteUnkeepable(QStringView text, const QString& what)
{
    if (m_refusal.isEmpty()) {
        m_refusal = what + u' ' + platform::WellFormedText::fault(text);
    }
}

void JsonWriter::separate()
{
    if (m_needsComma) {
        m_out.append(',');
    }
    m_needsComma = false;
}

void JsonWriter::beginObject()
{
    separate();
    m_out.append('{');
}

void JsonWriter::endObject()
{
    m_out.append('}');
    m_needsComma = true;
}

void JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
}

void JsonWriter::endArray()
{
    m_out.append(']');
    m_needsComma = true;
}

void JsonWriter::key(QLatin1StringView name)
{
    m_lastKey = name;
    separate();
    m_out.append('"');
    m_out.append(name.data(), name.size());
    m_out.append("\":", 2);
}

void JsonWriter::textKey(const QString& name)
{
    const bool wellFormed = platform::WellFormedText::isWellFormed(name);
    if (!wellFormed) {
        noteUnkeepable(name, QStringLiteral("a key"));
    }
    separate();
    appendEscaped(m_out, name, wellFormed);
    m_out.append(':');
}

void JsonWriter::string(const QString& value)
{
    const bool wellFormed = platform::WellFormedText::isWellFormed(value);
    if (!wellFormed) {
        noteUnkeepable(value, m_lastKey.isEmpty() ? QStringLiteral("a text") : u'"' + QString(m_lastKey) + u'"');
    }
    separate();
    appendEscaped(m_out, value, wellFormed);
    m_needsComma = true;
}

void JsonWriter::real(double value)
{
    separate();
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    const QByteArray number = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    m_out.append(number);
    if (!number.contains('.') && !number.contains('e')) {
        m_out.append(".0", 2);
    }
    m_needsComma = true;
}

void JsonWriter::integer(qint64 value)
{
    separate();
    m_out.append(QByteArray::number(value));
    m_needsComma = true;
}

void JsonWriter::boolean(bool value)
{
    separate();
    if (value) {
        m_out.append("true", 4);
    } else {
        m_out.append("false", 5);
    }
    m_needsComma = true;
}

void JsonWriter::null()
{
    separate();
    m_out.append("null", 4);
    m_needsComma = true;
}

void JsonWriter::raw(const QByteArray& encodedValue)
{
    separate();
    m_out.append(encodedValue);
    m_needsComma = true;
}

void JsonWriter::optionalField(QLatin1StringView name, const std::optional<QString>& value)
{
    key(name);
    if (value) {
        string(*value);
    } else {
        null();
    }
}

void JsonWriter::optionalRealField(QLatin1StringView name, const std::optional<double>& value)
{
    key(name);
    if (value) {
        real(*value);
    } else {
        null();
    }
}
