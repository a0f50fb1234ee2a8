/*
 * Turns stored variants into typed values, checking a value's kind before converting it so that
 * Qt's lenient conversions never hide a mismatch. The typed reads go through read(), which looks
 * up the key, passes over absent values and hands a conversion's reason to fail(). The error kept
 * in m_error then makes later typed reads answer their defaults, until finish() returns it in
 * place of the model. value() and isTrue() bypass that path and answer from the map even after a
 * failure.
 */
#include "document_reader.h"

#include <platform/documents/document_values.h>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using platform::document_values::Kind;

Kind kindOf(const QVariant& value)
{
    return platform::document_values::kindOf(value);
}

QString describeKind(const QVariant& value)
{
    switch (kindOf(value)) {
    case Kind::Null: return u"null"_s;
    case Kind::Boolean: return u"a boolean"_s;
    case Kind::Integer: return u"an integer"_s;
    case Kind::Double: return u"a real number"_s;
    case Kind::String: return u"text"_s;
    case Kind::Timestamp: return u"a timestamp"_s;
    case Kind::Array: return u"a list"_s;
    case Kind::Map: return u"a map"_s;
    case Kind::Sentinel:
    case Kind::Unsupported: break;
    }
    return u"a value of no stored kind"_s;
}

// The key as the text a document's map is keyed by. Readers look up the same few literal keys
// again and again: the texts made for the last ones are kept per thread, each found by where the
// key's characters lie and checked against them, so that a look-up mostly allocates nothing.
const QString& keyText(QLatin1StringView key)
{
    struct Entry {
        const char* data = nullptr;
        // No view has size -1, so an unused slot cannot match even a null key, whose data pointer
        // is null too.
        qsizetype size = -1;
        QString text;
    };
    constexpr std::size_t kEntries = 64;
    thread_local std::array<Entry, kEntries> entries;
    thread_local std::size_t nextEntry = 0;
    // A reader mostly asks for the keys in the order it asked for them last time, which is the
    // order they were kept in: the look-up starts after the last key found.
    thread_local std::size_t lastFound = kEntries - 1;
    // Starts one slot behind the first to be tried: from the initial 63 the first step wraps to
    // slot 0.
    std::size_t at = lastFound;
    for (std::size_t looked = 0; looked < kEntries; ++looked) {
        at = at + 1 == kEntries ? 0 : at + 1;
        const Entry& entry = entries[at];
        // Address and size reject most slots cheaply. The text must still match, because a key
        // built in a buffer can reuse an address with other characters.
        if (entry.data == key.data() && entry.size == key.size() && entry.text == key) {
            lastFound = at;
            return entry.text;
        }
    }
    // The new entry counts as the last found, so the next look-up starts at the slot after it.
    lastFound = nextEntry;
    Entry& entry = entries[nextEntry];
    // Slots are overwritten in turn: the 65th key kept replaces slot 0. A returned reference
    // therefore holds its text only until later look-ups on the same thread reuse the slot.
    nextEntry = (nextEntry + 1) % kEntries;
    entry.data = key.data();
    entry.size = key.size();
    entry.text = QString(key);
    return entry.text;
}

// The value as a T when it is of `kind`; else nothing, with the reason.
template <typename T>
std::optional<T> ofKind(const QVariant& stored, Kind kind, const QString& expected, QString* reason)
{
    if (kindOf(stored) != kind) {
        *reason = DocumentReader::wrongKind(stored, expected);
        return std::nullopt;
    }
    return stored.value<T>();
}

// 2^63: the first real beyond the 64-bit integer range.
constexpr double kIntegerLimit = 9223372036854775808.0;

} // namespace

// The reader holds its own implicitly shared copy of the map, so the caller's may change or go
// away meanwhile.
DocumentReader::DocumentReader(const QVariantMap& data, QString document)
    : m_data(data), m_document(std::move(document))
{
}

bool DocumentReader::isAbsent(const QVariant& value)
{
    // A missing key arrives as an invalid QVariant, so this relies on kindOf() reporting that as
    // Null.
    return kindOf(value) == Kind::Null;
}

bool DocumentReader::isText(const QVariant& value)
{
    return kindOf(value) == Kind::String;
}

bool DocumentReader::isMap(const QVariant& value)
{
    return kindOf(value) == Kind::Map;
}

bool DocumentReader::isList(const QVariant& value)
{
    return kindOf(value) == Kind::Array;
}

QString DocumentReader::wrongKind(const QVariant& value, const QString& expected)
{
    return u"holds "_s + describeKind(value) + u", not "_s + expected;
}

std::optional<QString> DocumentReader::textOf(const QVariant& value, QString* reason)
{
    return ofKind<QString>(value, Kind::String, u"text"_s, reason);
}

std::optional<double> DocumentReader::realOf(const QVariant& value, QString* reason)
{
    switch (kindOf(value)) {
    case Kind::Integer:
        // Beyond 2^53 a double cannot hold every integer: 9007199254740993 reads as
        // 9007199254740992.
        return double(value.toLongLong());
    case Kind::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            *reason = u"holds a number that is not finite"_s;
            return std::nullopt;
        }
        return number;
    }
    default:
        *reason = wrongKind(value, u"a number"_s);
        return std::nullopt;
    }
}

std::optional<qint64> DocumentReader::integerOf(const QVariant& value, QString* reason)
{
    // Integers are taken directly, since the way through realOf() would round large ones.
    if (kindOf(value) == Kind::Integer) {
        return value.toLongLong();
    }
    const std::optional<double> number = realOf(value, reason);
    if (!number) {
        return std::nullopt;
    }
    const double whole = std::trunc(*number);
    // Tested before the cast, which is undefined for a value out of range. -2^63 is itself a valid
    // qint64 and passes, while 2^63 is not, hence the uneven comparisons. An ordinary -2.7 has
    // become -2 by now.
    if (whole < -kIntegerLimit || whole >= kIntegerLimit) {
        *reason = u"holds a number beyond the integer range"_s;
        return std::nullopt;
    }
    return static_cast<qint64>(whole);
}

void DocumentReader::fail(const QString& key, const QString& reason)
{
    if (!m_error) {
        m_error = DocumentReadError{m_document, key, reason};
    }
}

void DocumentReader::adopt(const DocumentReadError& nested)
{
    if (!m_error) {
        // Replaces the document the nested error carried. Its key must already be complete, as
        // readMap() ensures with under(): "width" inside "strokes[2]" arrives as
        // "strokes[2].width".
        m_error = nested.inDocument(m_document);
    }
}

template <typename T>
std::optional<T> DocumentReader::read(QLatin1StringView key, std::optional<T> (*convert)(const QVariant&, QString*))
{
    const QVariant stored = value(key);
    // Both cases answer nothing, so only failed() tells a caller whether a key was absent or an
    // earlier read went wrong.
    if (failed() || isAbsent(stored)) {
        return std::nullopt;
    }
    QString reason;
    std::optional<T> converted = convert(stored, &reason);
    if (!converted) {
        fail(QString(key), reason);
    }
    return converted;
}

QVariant DocumentReader::value(QLatin1StringView key) const
{
    return m_data.value(keyText(key));
}

std::optional<QString> DocumentReader::optionalText(QLatin1StringView key)
{
    return read<QString>(key, &textOf);
}

QString DocumentReader::text(QLatin1StringView key, const QString& fallback)
{
    // The fallback also stands in after a failure, so the result means nothing until failed() or
    // finish() has been consulted.
    return optionalText(key).value_or(fallback);
}

std::optional<double> DocumentReader::optionalReal(QLatin1StringView key)
{
    return read<double>(key, &realOf);
}

double DocumentReader::real(QLatin1StringView key, double fallback)
{
    return optionalReal(key).value_or(fallback);
}

std::optional<qint64> DocumentReader::optionalInteger(QLatin1StringView key)
{
    return read<qint64>(key, &integerOf);
}

qint64 DocumentReader::integer(QLatin1StringView key, qint64 fallback)
{
    return optionalInteger(key).value_or(fallback);
}

bool DocumentReader::boolean(QLatin1StringView key, bool fallback)
{
    // T is spelled out because it cannot be deduced from a lambda, and the lambda converts to the
    // plain function pointer only while it captures nothing.
    return read<bool>(key, [](const QVariant& stored, QString* reason) -> std::optional<bool> {
               return ofKind<bool>(stored, Kind::Boolean, u"a boolean"_s, reason);
           }).value_or(fallback);
}

bool DocumentReader::isTrue(QLatin1StringView key) const
{
    const QVariant stored = value(key);
    // The kind is checked first because toBool() alone would also accept the number 1 or the text
    // "yes".
    return kindOf(stored) == Kind::Boolean && stored.toBool();
}

std::optional<platform::Timestamp> DocumentReader::timestamp(QLatin1StringView key)
{
    return read<platform::Timestamp>(key, [](const QVariant& stored, QString* reason) {
        return ofKind<platform::Timestamp>(stored, Kind::Timestamp, u"a timestamp"_s, reason);
    });
}

QVariantList DocumentReader::list(QLatin1StringView key)
{
    return read<QVariantList>(key, [](const QVariant& stored, QString* reason) {
               return ofKind<QVariantList>(stored, Kind::Array, u"a list"_s, reason);
           }).value_or(QVariantList());
}

QStringList DocumentReader::textList(QLatin1StringView key)
{
    const QVariantList items = list(key);
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QVariant& item = items.at(i);
        if (!isText(item)) {
            // The index goes into the key: a number second in "tags" is reported under "tags[1]".
            fail(QString(key) + u'[' + QString::number(i) + u']', wrongKind(item, u"text"_s));
            // Drops the items gathered so far, so no partial list gets out.
            return {};
        }
        result.append(item.toString());
    }
    return result;
}

std::optional<QVariantMap> DocumentReader::optionalMap(QLatin1StringView key)
{
    // Unlike list(), the result stays optional, which keeps an absent map apart from an empty one.
    return read<QVariantMap>(key, [](const QVariant& stored, QString* reason) {
        return ofKind<QVariantMap>(stored, Kind::Map, u"a map"_s, reason);
    });
}
