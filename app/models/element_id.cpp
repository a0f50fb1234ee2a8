/*
 * Holds identifiers in one of two forms and turns them back into text. Both constructors try
 * compactOf first and fall back to keeping the text. toString() reverses the packing with the same
 * dash positions and digit order, so the two loops must change together. Equality and hashing work
 * on the held form without rebuilding the text, which relies on both constructors choosing the
 * form by the same test.
 */
#include "element_id.h"

#include <optional>

namespace {

constexpr qsizetype kCanonicalLength = 36;

bool isDashAt(qsizetype index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

int lowerHexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

// The 16 bytes of canonical UUID text; nothing for any other text (upper-case digits included,
// whose text the bytes could not give back).
std::optional<std::array<unsigned char, 16>> compactOf(QStringView text)
{
    // Checked first so that each index in the loop is valid and, with four dashes, exactly 32
    // digits remain to fill the 16 bytes.
    if (text.size() != kCanonicalLength) {
        return std::nullopt;
    }
    std::array<unsigned char, 16> bytes{};
    int nibble = 0;
    for (qsizetype i = 0; i < kCanonicalLength; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isDashAt(i)) {
            if (c != u'-') {
                return std::nullopt;
            }
            continue;
        }
        const int value = lowerHexValue(c);
        if (value < 0) {
            return std::nullopt;
        }
        // `nibble` counts digits but not dashes. The first digit of a pair sets the high half and
        // the second is merged in: "a7" gives 10 << 4 = 160, then 160 | 7 = 167, which is 0xA7.
        bytes[nibble / 2] = static_cast<unsigned char>(nibble % 2 == 0 ? value << 4 : bytes[nibble / 2] | value);
        ++nibble;
    }
    return bytes;
}

} // namespace

ElementId::ElementId(const QString& text)
{
    if (std::optional<Compact> compact = compactOf(text)) {
        m_value = *compact;
    } else {
        // Keeping the QString shares the caller's storage, which isSharedWith can then detect.
        m_value = text;
    }
}

ElementId::ElementId(QStringView text)
{
    if (std::optional<Compact> compact = compactOf(text)) {
        m_value = *compact;
    } else {
        // A view does not own its characters, so they must be copied to outlive the caller's
        // buffer.
        m_value = text.toString();
    }
}

QString ElementId::toString() const
{
    if (const QString* text = std::get_if<QString>(&m_value)) {
        return *text;
    }
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    const Compact& bytes = std::get<Compact>(m_value);
    // The characters start uninitialised, which is fine only because the loop writes each of the
    // 36 positions, dashes included.
    QString text(kCanonicalLength, Qt::Uninitialized);
    QChar* out = text.data();
    int nibble = 0;
    for (qsizetype i = 0; i < kCanonicalLength; ++i) {
        if (isDashAt(i)) {
            out[i] = u'-';
            continue;
        }
        const unsigned char byte = bytes[nibble / 2];
        // Even counts take the high half and odd counts the low: 0xA7 gives "a", then "7".
        out[i] = kDigits[nibble % 2 == 0 ? byte >> 4 : byte & 0x0F];
        ++nibble;
    }
    return text;
}

bool ElementId::isEmpty() const
{
    // An identifier held as bytes stands for 36 characters, so only the text form can be empty.
    const QString* text = std::get_if<QString>(&m_value);
    return text != nullptr && text->isEmpty();
}

bool ElementId::isSharedWith(const ElementId& other) const
{
    const QString* text = std::get_if<QString>(&m_value);
    const QString* otherText = std::get_if<QString>(&other.m_value);
    // Compares addresses, not contents: equal texts in separate buffers answer false, and so do
    // two empty ones.
    return text != nullptr && otherText != nullptr && !text->isEmpty() && text->constData() == otherText->constData();
}

bool operator==(const ElementId& a, const ElementId& b)
{
    // A text is held compactly exactly when it is canonical UUID text, so equal texts are held
    // alike and the held values can be compared directly.
    return a.m_value == b.m_value;
}

size_t ElementId::hash(size_t seed) const
{
    // Equal identifiers are held in the same form and so take the same branch, which keeps the
    // hash in step with operator==. For canonical UUID text the result need not equal qHash of the
    // QString.
    if (const QString* text = std::get_if<QString>(&m_value)) {
        return qHash(*text, seed);
    }
    const Compact& bytes = std::get<Compact>(m_value);
    return qHashBits(bytes.data(), bytes.size(), seed);
}
