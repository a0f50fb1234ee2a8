#include "document_codec.h"

#include "document_values.h"
#include "timestamp.h"

#include <platform/well_formed_text.h>

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <map>

namespace platform {

namespace {

constexpr char kFormatVersion = 1;
constexpr int kMaxDepth = DocumentCodec::kMaxNestingDepth;

enum Tag : unsigned char {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInteger = 3,
    kDouble = 4,
    kString = 5,
    kTimestamp = 6,
    kArray = 7,
    kMap = 8,
};

void putVarint(QByteArray& out, quint64 value)
{
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

quint64 zigzag(qint64 value)
{
    return (static_cast<quint64>(value) << 1) ^ static_cast<quint64>(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return static_cast<qint64>(value >> 1) ^ -static_cast<qint64>(value & 1);
}

// `fault` gets what is wrong with the first text that is not well-formed (UTF-8 cannot hold it).
void putString(QByteArray& out, const QString& text, QString& fault)
{
    if (fault.isEmpty() && !WellFormedText::isWellFormed(text)) {
        fault = QStringLiteral("a text ") + WellFormedText::fault(text);
    }
    const QByteArray utf8 = text.toUtf8();
    putVarint(out, static_cast<quint64>(utf8.size()));
    out.append(utf8);
}

void putValue(QByteArray& out, const QVariant& value, QString& fault);

void putMap(QByteArray& out, const QVariantMap& map, QString& fault)
{
    putVarint(out, static_cast<quint64>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        putString(out, it.key(), fault);
        putValue(out, it.value(), fault);
    }
}

void putValue(QByteArray& out, const QVariant& value, QString& fault)
{
    using document_values::Kind;
    switch (document_values::kindOf(value)) {
    case Kind::Boolean:
        out.append(static_cast<char>(value.toBool() ? kTrue : kFalse));
        return;
    case Kind::Integer:
        out.append(static_cast<char>(kInteger));
        putVarint(out, zigzag(value.toLongLong()));
        return;
    case Kind::Double: {
        out.append(static_cast<char>(kDouble));
        const double d = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
        return;
    }
    case Kind::String:
        out.append(static_cast<char>(kString));
        putString(out, *static_cast<const QString*>(value.constData()), fault);
        return;
    case Kind::Timestamp:
        out.append(static_cast<char>(kTimestamp));
        putVarint(out, zigzag(value.value<Timestamp>().microsSinceEpoch));
        return;
    case Kind::Array: {
        out.append(static_cast<char>(kArray));
        const auto& list = *static_cast<const QVariantList*>(value.constData());
        putVarint(out, static_cast<quint64>(list.size()));
        for (const QVariant& element : list) {
            putValue(out, element, fault);
        }
        return;
    }
    case Kind::Map:
        out.append(static_cast<char>(kMap));
        putMap(out, *static_cast<const QVariantMap*>(value.constData()), fault);
        return;
    default:
        out.append(static_cast<char>(kNull));
        return;
    }
}

class Reader {
public:
    Reader(const char* data, qsizetype size, DocumentCodec::KeyCache* keyCache,
           DocumentCodec::TextCache* textCache = nullptr)
        : m_data(reinterpret_cast<const unsigned char*>(data)), m_size(size), m_keyCache(keyCache),
          m_textCache(textCache)
    {
    }

    bool atEnd() const { return m_pos == m_size; }

    // Why the bytes were refused: the first failure found.
    const QString& error() const { return m_error; }

    bool fail(const QString& reason)
    {
        if (m_error.isEmpty()) {
            m_error = reason;
        }
        return false;
    }

    bool byte(unsigned char& out)
    {
        if (m_pos >= m_size) {
            return fail(QStringLiteral("the bytes end in the middle of a value"));
        }
        out = m_data[m_pos++];
        return true;
    }

    bool varint(quint64& out)
    {
        out = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned char b = 0;
            if (!byte(b)) {
                return false;
            }
            out |= static_cast<quint64>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return true;
            }
        }
        return fail(QStringLiteral("a number is longer than 64 bits"));
    }

    // A count of elements or bytes that must fit in what is left.
    bool length(quint64& out)
    {
        if (!varint(out)) {
            return false;
        }
        if (out > static_cast<quint64>(m_size - m_pos)) {
            return fail(QStringLiteral("a length of %1 runs past the end").arg(out));
        }
        return true;
    }

    bool string(QString& out)
    {
        quint64 size = 0;
        if (!length(size)) {
            return false;
        }
        const char* start = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += static_cast<qsizetype>(size);
        return text(start, static_cast<qsizetype>(size), out);
    }

    // The text exactly as it was written. QString::fromUtf8 would drop a leading U+FEFF, and
    // "\uFEFFx" would read back as the key "x" and overwrite it. Bytes that are not UTF-8 are
    // refused: read with replacement characters, they would be written back as another text.
    bool text(const char* utf8, qsizetype size, QString& out)
    {
        if (DocumentCodec::asciiText(utf8, size, out)) {
            return true;
        }
        out = m_utf8.decode(QByteArrayView(utf8, size));
        if (m_utf8.hasError()) {
            return fail(QStringLiteral("a text is not valid UTF-8"));
        }
        return true;
    }

    // Moves past a text, checking that it is UTF-8; answers its bytes.
    bool skipText(QByteArrayView& out)
    {
        quint64 size = 0;
        if (!length(size)) {
            return false;
        }
        out = QByteArrayView(reinterpret_cast<const char*>(m_data + m_pos), static_cast<qsizetype>(size));
        m_pos += static_cast<qsizetype>(size);
        if (!out.isValidUtf8()) {
            return fail(QStringLiteral("a text is not valid UTF-8"));
        }
        return true;
    }

    // `depth` counts the maps and arrays around the value: 0 for a field of the document.
    bool value(QVariant& out, int depth)
    {
        if (depth > kMaxDepth) {
            return fail(QStringLiteral("a value is nested deeper than %1 levels").arg(kMaxDepth));
        }
        unsigned char tag = 0;
        if (!byte(tag)) {
            return false;
        }
        switch (tag) {
        case kNull:
            out = QVariant();
            return true;
        case kFalse:
        case kTrue:
            out = QVariant(tag == kTrue);
            return true;
        case kInteger: {
            quint64 raw = 0;
            if (!varint(raw)) {
                return false;
            }
            out = QVariant(unzigzag(raw));
            return true;
        }
        case kDouble: {
            if (m_size - m_pos < 8) {
                return fail(QStringLiteral("the bytes end in the middle of a value"));
            }
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits |= static_cast<quint64>(m_data[m_pos + i]) << (8 * i);
            }
            m_pos += 8;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            out = QVariant(d);
            return true;
        }
        case kString:
            return stringValue(out);
        case kTimestamp: {
            quint64 raw = 0;
            if (!varint(raw)) {
                return false;
            }
            out = QVariant::fromValue(Timestamp::fromMicros(unzigzag(raw)));
            return true;
        }
        case kArray: {
            quint64 count = 0;
            if (!length(count)) {
                return false;
            }
            QVariantList list;
            list.reserve(static_cast<qsizetype>(count));
            for (quint64 i = 0; i < count; ++i) {
                QVariant element;
                if (!value(element, depth + 1)) {
                    return false;
                }
                list.append(std::move(element));
            }
            out = QVariant(std::move(list));
            return true;
        }
        case kMap: {
            QVariantMap map;
            if (!this->map(map, depth + 1)) {
                return false;
            }
            out = QVariant(std::move(map));
            return true;
        }
        default:
            return unknownTag(tag);
        }
    }

    // A text value, shared with an earlier document's equal text when the text cache keeps one.
    bool stringValue(QVariant& out)
    {
        QString text;
        if (!(m_textCache == nullptr ? string(text) : cachedText(*m_textCache, text))) {
            return false;
        }
        out = QVariant(std::move(text));
        return true;
    }

    bool unknownTag(unsigned char tag) { return fail(QStringLiteral("unknown value tag %1").arg(tag)); }

    bool key(QString& out) { return m_keyCache == nullptr ? string(out) : cachedText(*m_keyCache, out); }

    // A text, shared with the equal text `cache` keeps, or decoded and offered to it.
    template <typename Cache>
    bool cachedText(Cache& cache, QString& out)
    {
        quint64 length = 0;
        if (!this->length(length)) {
            return false;
        }
        const char* start = reinterpret_cast<const char*>(m_data + m_pos);
        const auto size = static_cast<qsizetype>(length);
        m_pos += size;
        const QByteArrayView utf8(start, size);
        if (const QString* kept = cache.find(utf8)) {
            out = *kept;
            return true;
        }
        if (!text(start, size, out)) {
            return false;
        }
        cache.keep(utf8, out);
        return true;
    }

    // Moves past one value without building it.
    bool skip(int depth)
    {
        if (depth > kMaxDepth) {
            return fail(QStringLiteral("a value is nested deeper than %1 levels").arg(kMaxDepth));
        }
        unsigned char tag = 0;
        if (!byte(tag)) {
            return false;
        }
        quint64 count = 0;
        switch (tag) {
        case kNull:
        case kFalse:
        case kTrue:
            return true;
        case kInteger:
        case kTimestamp:
            return varint(count);
        case kDouble:
            if (m_size - m_pos < 8) {
                return fail(QStringLiteral("the bytes end in the middle of a value"));
            }
            m_pos += 8;
            return true;
        case kString: {
            QByteArrayView text;
            return skipText(text);
        }
        case kArray:
            if (!length(count)) {
                return false;
            }
            for (quint64 i = 0; i < count; ++i) {
                if (!skip(depth + 1)) {
                    return false;
                }
            }
            return true;
        case kMap:
            return skipMap(depth + 1);
        default:
            return unknownTag(tag);
        }
    }

    // Moves past a map (after its tag) whose values are at `depth`, checking its keys as map()
    // does: UTF-8, each once.
    bool skipMap(int depth)
    {
        quint64 count = 0;
        if (!length(count)) {
            return false;
        }
        QVarLengthArray<QByteArrayView, 16> keys;
        keys.reserve(static_cast<qsizetype>(count));
        for (quint64 i = 0; i < count; ++i) {
            QByteArrayView key;
            if (!skipText(key) || !skip(depth)) {
                return false;
            }
            keys.append(key);
        }
        return distinctKeys(keys);
    }

    // Encoded maps hold their keys in order, so this is one pass unless some keys are out of
    // byte order (keys beyond U+FFFF sort by UTF-16, before U+E000..U+FFFF).
    bool distinctKeys(QVarLengthArray<QByteArrayView, 16>& keys)
    {
        const auto ascending = [](QByteArrayView a, QByteArrayView b) { return a.compare(b) < 0; };
        if (std::adjacent_find(keys.cbegin(), keys.cend(), [&](QByteArrayView a, QByteArrayView b) {
                return !ascending(a, b);
            }) == keys.cend()) {
            return true;
        }
        std::sort(keys.begin(), keys.end(), ascending);
        const auto repeated = std::adjacent_find(keys.cbegin(), keys.cend());
        if (repeated == keys.cend()) {
            return true;
        }
        return repeatedKey(m_utf8.decode(*repeated));
    }

    bool repeatedKey(const QString& key)
    {
        return fail(QStringLiteral("the map key \"%1\" appears more than once").arg(key));
    }

    // Finds the value at `path` inside the map that starts here (after its tag), reading only
    // that value. `found` stays empty when the path is missing or a parent is not a map. `depth`
    // is that of the map's values.
    bool find(const QList<QByteArray>& path, qsizetype segment, std::optional<QVariant>& found, int depth)
    {
        quint64 count = 0;
        if (!this->length(count)) {
            return false;
        }
        const QByteArray& wanted = path.at(segment);
        for (quint64 i = 0; i < count; ++i) {
            quint64 length = 0;
            if (!this->length(length)) {
                return false;
            }
            const bool match = static_cast<qsizetype>(length) == wanted.size()
                               && std::memcmp(m_data + m_pos, wanted.constData(), static_cast<size_t>(length)) == 0;
            m_pos += static_cast<qsizetype>(length);
            if (!match) {
                if (!skip(depth)) {
                    return false;
                }
                continue;
            }
            if (segment == path.size() - 1) {
                QVariant element;
                if (!value(element, depth)) {
                    return false;
                }
                found = std::move(element);
                return true;
            }
            unsigned char tag = 0;
            if (!byte(tag)) {
                return false;
            }
            if (tag != kMap) {
                return true; // A parent that is no map: the field is missing.
            }
            return find(path, segment + 1, found, depth + 1);
        }
        return true;
    }

    void restart() { m_pos = 1; }

    // Checks that the whole document is well formed, building nothing.
    bool validateDocument()
    {
        restart();
        return skipMap(0) && checkEnd();
    }

    bool checkEnd()
    {
        if (!atEnd()) {
            return fail(QStringLiteral("%1 bytes follow the fields").arg(m_size - m_pos));
        }
        return true;
    }

    bool map(QVariantMap& out, int depth)
    {
        quint64 count = 0;
        if (!length(count)) {
            return false;
        }
        // Built as the standard map a QVariantMap holds and handed over whole: no copy of each
        // value and no check for sharing on every insertion.
        std::map<QString, QVariant> entries;
        for (quint64 i = 0; i < count; ++i) {
            QString key;
            QVariant element;
            if (!this->key(key) || !value(element, depth)) {
                return false;
            }
            // Keys were written in map order, so each insertion lands at the end. A key written
            // twice is refused: reads would see its last value and queries its first.
            const size_t before = entries.size();
            entries.try_emplace(entries.cend(), std::move(key), std::move(element));
            if (entries.size() == before) {
                return repeatedKey(key);
            }
        }
        if (!entries.empty()) {
            out = QVariantMap(std::move(entries));
        }
        return true;
    }

private:
    const unsigned char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    DocumentCodec::KeyCache* m_keyCache;
    DocumentCodec::TextCache* m_textCache;
    QString m_error;
    QStringDecoder m_utf8{QStringDecoder::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
};

} // namespace

int DocumentCodec::KeyCache::slotOf(QByteArrayView utf8)
{
    const qsizetype size = utf8.size();
    if (size == 0) {
        return 0;
    }
    const auto byteAt = [&utf8](qsizetype i) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i])); };
    const unsigned mixed = static_cast<unsigned>(size) * 131u + byteAt(0) * 31u + byteAt(size / 2) * 7u + byteAt(size - 1);
    return static_cast<int>(mixed % kSlots);
}

const QString* DocumentCodec::KeyCache::find(QByteArrayView utf8) const
{
    const Slot& slot = m_slots[static_cast<size_t>(slotOf(utf8))];
    if (!slot.used || slot.utf8.size() != utf8.size()) {
        return nullptr;
    }
    return std::memcmp(slot.utf8.constData(), utf8.data(), static_cast<size_t>(utf8.size())) == 0 ? &slot.text : nullptr;
}

void DocumentCodec::KeyCache::keep(QByteArrayView utf8, const QString& text)
{
    Slot& slot = m_slots[static_cast<size_t>(slotOf(utf8))];
    slot.utf8 = utf8.toByteArray();
    slot.text = text;
    slot.used = true;
}

const QString* DocumentCodec::TextCache::find(QByteArrayView utf8) const
{
    if (utf8.size() > kMaxLength) {
        return nullptr;
    }
    const QString& kept = m_slots[static_cast<size_t>(KeyCache::slotOf(utf8))];
    // Only ASCII texts are kept, so bytes equal to one, unit for unit, are that text's UTF-8.
    if (kept.size() != utf8.size() || kept.isNull()) {
        return nullptr;
    }
    return QLatin1StringView(utf8.data(), utf8.size()) == kept ? &kept : nullptr;
}

void DocumentCodec::TextCache::keep(QByteArrayView utf8, const QString& text)
{
    if (utf8.size() > kMaxLength || text.size() != utf8.size()) {
        return; // long, or not ASCII (whose text has fewer units than bytes)
    }
    m_slots[static_cast<size_t>(KeyCache::slotOf(utf8))] = text;
}

namespace {

bool readBackForm(const QVariant& value, int depth, std::optional<QVariant>& changed);

// Whether a text reads back as itself (half a surrogate pair would be written as a replacement).
bool readsBackWhole(const QString& text)
{
    return QStringView(text).isValidUtf16();
}

// As readBackForm, for the values of a map at `depth`.
bool mapReadBackForm(const QVariantMap& map, int depth, std::optional<QVariantMap>& changed)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isEmpty() || !readsBackWhole(it.key())) {
            return false;
        }
        std::optional<QVariant> value;
        if (!readBackForm(it.value(), depth, value)) {
            return false;
        }
        if (value) {
            if (!changed) {
                changed = map;
            }
            changed->insert(it.key(), std::move(*value));
        }
    }
    return true;
}

// False when the value would read back as another; `changed` gets the form it reads back in
// when that is not the value itself.
bool readBackForm(const QVariant& value, int depth, std::optional<QVariant>& changed)
{
    if (depth > kMaxDepth) {
        return false;
    }
    using document_values::Kind;
    switch (document_values::kindOf(value)) {
    case Kind::Null:
        return !value.isValid(); // a null pointer reads back as an invalid QVariant
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Double:
    case Kind::Timestamp:
        return true;
    case Kind::String: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isNull()) {
            // Decoded as texts of no bytes are: empty, not null.
            changed = QVariant(QString::fromLatin1("", 0));
            return true;
        }
        return readsBackWhole(text);
    }
    case Kind::Array: {
        const auto& list = *static_cast<const QVariantList*>(value.constData());
        std::optional<QVariantList> changedList;
        for (qsizetype i = 0; i < list.size(); ++i) {
            std::optional<QVariant> element;
            if (!readBackForm(list.at(i), depth + 1, element)) {
                return false;
            }
            if (element) {
                if (!changedList) {
                    changedList = list;
                }
                (*changedList)[i] = std::move(*element);
            }
        }
        if (changedList) {
            changed = QVariant(std::move(*changedList));
        }
        return true;
    }
    case Kind::Map: {
        std::optional<QVariantMap> changedMap;
        if (!mapReadBackForm(*static_cast<const QVariantMap*>(value.constData()), depth + 1, changedMap)) {
            return false;
        }
        if (changedMap) {
            changed = QVariant(std::move(*changedMap));
        }
        return true;
    }
    case Kind::Sentinel:
    case Kind::Unsupported:
        break;
    }
    return false;
}

} // namespace

std::optional<QVariantMap> DocumentCodec::readBack(const QVariantMap& fields)
{
    std::optional<QVariantMap> changed;
    if (!mapReadBackForm(fields, 0, changed)) {
        return std::nullopt;
    }
    return changed ? std::move(changed) : std::optional<QVariantMap>(fields);
}

bool DocumentCodec::asciiText(const char* utf8, qsizetype size, QString& out)
{
    // Most texts (keys, identifiers, names) are ASCII, whose UTF-16 is one unit per byte.
    unsigned char high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= static_cast<unsigned char>(utf8[i]);
    }
    if (high >= 0x80) {
        return false;
    }
    out = QString::fromLatin1(utf8, size);
    return true;
}

QByteArray DocumentCodec::encode(const QVariantMap& fields, QString* error)
{
    QByteArray out;
    out.reserve(64);
    out.append(kFormatVersion);
    QString fault;
    putMap(out, fields, fault);
    if (!fault.isEmpty()) {
        if (error != nullptr) {
            *error = fault;
        }
        return {};
    }
    return out;
}

namespace {

// Refuses bytes of another format; the reason goes to `error` when given.
bool isDocumentFormat(const char* data, qsizetype size, QString* error)
{
    if (data != nullptr && size >= 1 && data[0] == kFormatVersion) {
        return true;
    }
    if (error != nullptr) {
        *error = size < 1 ? QStringLiteral("no bytes") : QStringLiteral("not of format version %1").arg(int(kFormatVersion));
    }
    return false;
}

template <typename T>
std::optional<T> refusedDocument(const Reader& reader, QString* error)
{
    if (error != nullptr) {
        *error = reader.error();
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> DocumentCodec::decode(const QByteArray& bytes, QString* error)
{
    // Documents decoded on one thread mostly share their keys: keep one copy of each text.
    thread_local KeyCache keyCache;
    return decode(bytes.constData(), bytes.size(), &keyCache, error);
}

std::optional<QVariantMap> DocumentCodec::decode(const char* data, qsizetype size, KeyCache* keyCache,
                                                 QString* error)
{
    return decode(data, size, keyCache, nullptr, error);
}

std::optional<QVariantMap> DocumentCodec::decode(const char* data, qsizetype size, KeyCache* keyCache,
                                                 TextCache* textCache, QString* error)
{
    if (!isDocumentFormat(data, size, error)) {
        return std::nullopt;
    }
    Reader reader(data, size, keyCache, textCache);
    unsigned char version = 0;
    reader.byte(version);
    QVariantMap map;
    if (!reader.map(map, 0) || !reader.checkEnd()) {
        return refusedDocument<QVariantMap>(reader, error);
    }
    return map;
}

std::optional<QList<std::optional<QVariant>>> DocumentCodec::extract(const QByteArray& bytes,
                                                                     const QList<QList<QByteArray>>& fieldPaths,
                                                                     QString* error)
{
    QList<std::optional<QVariant>> values(fieldPaths.size());
    if (!extract(bytes.constData(), bytes.size(), fieldPaths, values.data(), error)) {
        return std::nullopt;
    }
    return values;
}

bool DocumentCodec::extract(const char* data, qsizetype size, const QList<QList<QByteArray>>& fieldPaths,
                            std::optional<QVariant>* values, QString* error)
{
    if (!isDocumentFormat(data, size, error)) {
        return false;
    }
    Reader reader(data, size, nullptr);
    bool whole = reader.validateDocument();
    for (qsizetype i = 0; whole && i < fieldPaths.size(); ++i) {
        reader.restart();
        whole = fieldPaths.at(i).isEmpty() || reader.find(fieldPaths.at(i), 0, values[i], 0);
    }
    if (!whole && error != nullptr) {
        *error = reader.error();
    }
    return whole;
}

} // namespace platform
