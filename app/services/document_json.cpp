/*
 * Parses the text of one JSON object into a QVariantMap by recursive descent. The reading methods
 * share one cursor, m_pos, which moves forward through the bytes: readValue picks a reader by the
 * next character, and readObject and readArray call it again for what they contain. Each reader
 * leaves the cursor just past what it consumed, so its caller can check the separator that
 * follows. A mismatch throws from fail with the cursor's offset, so no partial result reaches the
 * caller.
 */
#include "document_json.h"

#include <platform/backend_error.h>

#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {

// Reads JSON text into document values, keeping the written kind of each number (Qt's own JSON
// reader turns "1.0" into an integer).
class JsonToDocument {
public:
    explicit JsonToDocument(const QByteArray& text) : m_text(text) {}

    QVariantMap object()
    {
        skipSpace();
        if (peek() != '{') {
            fail("an object");
        }
        QVariantMap result = readObject(0);
        skipSpace();
        if (m_pos != m_text.size()) {
            fail("the end of the text");
        }
        return result;
    }

private:
    // Bounds the recursion. The outer object has depth 0 and its values depth 1, so a value at
    // depth 64 is still read and one at 65 fails.
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail(const char* expected) const
    {
        throw platform::BackendError(u"invalid-argument"_s,
                                     u"Not a JSON document: expected %1 at offset %2"_s.arg(QLatin1StringView(expected)).arg(m_pos));
    }

    // The end of the text reads as '\0', which matches no token, so callers can test the next
    // character without a bounds check of their own.
    char peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : '\0'; }

    void skipSpace()
    {
        while (m_pos < m_text.size() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) {
            ++m_pos;
        }
    }

    void expect(char c)
    {
        skipSpace();
        if (peek() != c) {
            const char expected[] = {'"', c, '"', '\0'};
            fail(expected);
        }
        ++m_pos;
    }

    QVariant readValue(int depth)
    {
        if (depth > kMaxDepth) {
            fail("less nesting");
        }
        skipSpace();
        switch (peek()) {
        case '{':
            return readObject(depth);
        case '[':
            return readArray(depth);
        case '"':
            return readString();
        case 't':
            readWord("true");
            return true;
        case 'f':
            readWord("false");
            return false;
        case 'n':
            readWord("null");
            return QVariant();
        default:
            return readNumber();
        }
    }

    QVariantMap readObject(int depth)
    {
        expect('{');
        QVariantMap map;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return map;
        }
        for (;;) {
            skipSpace();
            // Also reached after a comma, so {"a":1,} fails here.
            if (peek() != '"') {
                fail("a key");
            }
            const QString key = readString();
            expect(':');
            // A repeated key replaces the earlier value, so the last one wins.
            map.insert(key, readValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            expect('}');
            return map;
        }
    }

    QVariantList readArray(int depth)
    {
        expect('[');
        QVariantList list;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return list;
        }
        for (;;) {
            // After a trailing comma, as in [1,], this meets "]" and fails in readNumber, which
            // finds an empty token.
            list.append(readValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            expect(']');
            return list;
        }
    }

    void readWord(const char* word)
    {
        const QByteArrayView expected(word);
        // Near the end of the text mid() returns fewer bytes, which then compare unequal, so a
        // cut-off "tru" fails.
        if (m_text.mid(m_pos, expected.size()) != expected) {
            fail(word);
        }
        m_pos += expected.size();
    }

    // Collects the characters a number may hold and leaves judging their order to the Qt
    // conversions. "3" gives the integer 3, while "3.0" and "3e0" give a real.
    QVariant readNumber()
    {
        const qsizetype start = m_pos;
        bool real = false;
        while (m_pos < m_text.size()) {
            const char c = peek();
            if (c == '.' || c == 'e' || c == 'E') {
                real = true;
            } else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
                break;
            }
            ++m_pos;
        }
        const QByteArray token = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (!real) {
            const qint64 integer = token.toLongLong(&ok);
            if (ok) {
                return integer;
            }
        }
        // Integers beyond the range of qint64 also arrive here and become reals:
        // 9223372036854775808 is one too large.
        const double value = token.toDouble(&ok);
        if (!ok) {
            // Moves back so that the reported offset is where the token starts, not where scanning
            // stopped.
            m_pos = start;
            fail("a value");
        }
        return value;
    }

    QString readString()
    {
        ++m_pos; // the opening quote
        QString result;
        qsizetype runStart = m_pos;
        // Appends the unescaped bytes since runStart in one piece, so that a multi-byte UTF-8
        // character is decoded whole. It must run before m_pos moves past the quote or backslash
        // that ends the run.
        const auto flushRun = [&] {
            if (m_pos > runStart) {
                result += QString::fromUtf8(m_text.constData() + runStart, m_pos - runStart);
            }
        };
        while (m_pos < m_text.size()) {
            const char c = peek();
            if (c == '"') {
                flushRun();
                ++m_pos;
                return result;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushRun();
            ++m_pos;
            const char escaped = peek();
            ++m_pos;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                result += QChar::fromLatin1(escaped);
                break;
            case 'b':
                result += u'\b';
                break;
            case 'f':
                result += u'\f';
                break;
            case 'n':
                result += u'\n';
                break;
            case 'r':
                result += u'\r';
                break;
            case 't':
                result += u'\t';
                break;
            case 'u': {
                bool ok = false;
                const ushort unit = m_text.mid(m_pos, 4).toUShort(&ok, 16);
                // The length check is needed because mid() may return fewer than four digits that
                // still convert.
                if (!ok || m_pos + 4 > m_text.size()) {
                    fail("four hex digits");
                }
                // Adds one UTF-16 unit; a character outside the basic plane comes as two escapes
                // in a row, whose units form the surrogate pair.
                result += QChar(unit);
                m_pos += 4;
                break;
            }
            default:
                fail("an escape");
            }
            runStart = m_pos;
        }
        fail("the end of a string");
    }

    // Held by reference, so the text must outlive the reader.
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QVariantMap documentDataFromJson(const QByteArray& objectText)
{
    return JsonToDocument(objectText).object();
}
