#include "document_codec.h"

#include "document_values.h"
#include "timestamp.h"

#include <QStringDecoder>

#include <cstring>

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

void putString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    putVarint(out, static_cast<quint64>(utf8.size()));
    out.append(utf8);
}

void putValue(QByteArray& out, const QVariant& value);

void putMap(QByteArray& out, const QVariantMap& map)
{
    putVarint(out, static_cast<quint64>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        putString(out, it.key());
        putValue(out, it.value());
    }
}

void putValue(QByteArray& out, const QVariant& value)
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
        putString(out, *static_cast<const QString*>(value.constData()));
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
            putValue(out, element);
        }
        return;
    }
    case Kind::Map:
        out.append(static_cast<char>(kMap));
        putMap(out, *static_cast<const QVariantMap*>(value.constData()));
        return;
    default:
        out.append(static_cast<char>(kNull));
        return;
    }
}

constexpr qsizetype kMaxCachedKeys = 4096;

class Reader {
public:
    Reader(const char* data, qsizetype size, QHash<QByteArray, QString>* keyCache)
        : m_data(reinterpret_cast<const unsigned char*>(data)), m_size(size), m_keyCache(keyCache)
    {
    }

    bool atEnd() const { return m_pos == m_size; }

    bool byte(unsigned char& out)
    {
        if (m_pos >= m_size) {
            return false;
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
        return false;
    }

    bool string(QString& out)
    {
        quint64 length = 0;
        if (!varint(length) || length > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        out = text(reinterpret_cast<const char*>(m_data + m_pos), static_cast<qsizetype>(length));
        m_pos += static_cast<qsizetype>(length);
        return true;
    }

    // The text exactly as it was written. QString::fromUtf8 would drop a leading U+FEFF, and
    // "\uFEFFx" would read back as the key "x" and overwrite it.
    QString text(const char* utf8, qsizetype size)
    {
        return m_utf8.decode(QByteArrayView(utf8, size));
    }

    // `depth` counts the maps and arrays around the value: 0 for a field of the document.
    bool value(QVariant& out, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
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
                return false;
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
        case kString: {
            QString text;
            if (!string(text)) {
                return false;
            }
            out = QVariant(std::move(text));
            return true;
        }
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
            if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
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
            return false;
        }
    }

    bool key(QString& out)
    {
        if (m_keyCache == nullptr) {
            return string(out);
        }
        quint64 length = 0;
        if (!varint(length) || length > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        const char* start = reinterpret_cast<const char*>(m_data + m_pos);
        const auto size = static_cast<qsizetype>(length);
        m_pos += size;
        const auto it = m_keyCache->constFind(QByteArray::fromRawData(start, size));
        if (it != m_keyCache->cend()) {
            out = it.value();
            return true;
        }
        if (m_keyCache->size() >= kMaxCachedKeys) {
            m_keyCache->clear();
        }
        out = text(start, size);
        m_keyCache->insert(QByteArray(start, size), out);
        return true;
    }

    // Moves past one value without building it.
    bool skip(int depth)
    {
        if (depth > kMaxDepth) {
            return false;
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
                return false;
            }
            m_pos += 8;
            return true;
        case kString:
            return skipBytes();
        case kArray:
            if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
                return false;
            }
            for (quint64 i = 0; i < count; ++i) {
                if (!skip(depth + 1)) {
                    return false;
                }
            }
            return true;
        case kMap:
            if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
                return false;
            }
            for (quint64 i = 0; i < count; ++i) {
                if (!skipBytes() || !skip(depth + 1)) {
                    return false;
                }
            }
            return true;
        default:
            return false;
        }
    }

    bool skipBytes()
    {
        quint64 length = 0;
        if (!varint(length) || length > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        m_pos += static_cast<qsizetype>(length);
        return true;
    }

    // Finds the value at `path` inside the map that starts here (after its tag), reading only
    // that value. `found` stays empty when the path is missing or a parent is not a map. `depth`
    // is that of the map's values.
    bool find(const QList<QByteArray>& path, qsizetype segment, std::optional<QVariant>& found, int depth)
    {
        quint64 count = 0;
        if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        const QByteArray& wanted = path.at(segment);
        for (quint64 i = 0; i < count; ++i) {
            quint64 length = 0;
            if (!varint(length) || length > static_cast<quint64>(m_size - m_pos)) {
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
        quint64 count = 0;
        if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        for (quint64 i = 0; i < count; ++i) {
            if (!skipBytes() || !skip(0)) {
                return false;
            }
        }
        return atEnd();
    }

    bool map(QVariantMap& out, int depth)
    {
        quint64 count = 0;
        if (!varint(count) || count > static_cast<quint64>(m_size - m_pos)) {
            return false;
        }
        for (quint64 i = 0; i < count; ++i) {
            QString key;
            QVariant element;
            if (!this->key(key) || !value(element, depth)) {
                return false;
            }
            // Keys were written in map order, so each insertion lands at the end.
            out.insert(out.cend(), std::move(key), std::move(element));
        }
        return true;
    }

private:
    const unsigned char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QHash<QByteArray, QString>* m_keyCache;
    QStringDecoder m_utf8{QStringDecoder::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
};

} // namespace

QByteArray DocumentCodec::encode(const QVariantMap& fields)
{
    QByteArray out;
    out.reserve(64);
    out.append(kFormatVersion);
    putMap(out, fields);
    return out;
}

std::optional<QVariantMap> DocumentCodec::decode(const QByteArray& bytes)
{
    // Documents decoded on one thread mostly share their keys: keep one copy of each text.
    thread_local QHash<QByteArray, QString> keyCache;
    return decode(bytes.constData(), bytes.size(), &keyCache);
}

std::optional<QVariantMap> DocumentCodec::decode(const char* data, qsizetype size, QHash<QByteArray, QString>* keyCache)
{
    if (data == nullptr || size < 1 || data[0] != kFormatVersion) {
        return std::nullopt;
    }
    Reader reader(data, size, keyCache);
    unsigned char version = 0;
    reader.byte(version);
    QVariantMap map;
    if (!reader.map(map, 0) || !reader.atEnd()) {
        return std::nullopt;
    }
    return map;
}

std::optional<QList<std::optional<QVariant>>> DocumentCodec::extract(const QByteArray& bytes,
                                                                     const QList<QList<QByteArray>>& fieldPaths)
{
    if (bytes.isEmpty() || bytes.at(0) != kFormatVersion) {
        return std::nullopt;
    }
    QList<std::optional<QVariant>> values(fieldPaths.size());
    Reader reader(bytes.constData(), bytes.size(), nullptr);
    if (!reader.validateDocument()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < fieldPaths.size(); ++i) {
        reader.restart();
        if (!fieldPaths.at(i).isEmpty() && !reader.find(fieldPaths.at(i), 0, values[i], 0)) {
            return std::nullopt;
        }
    }
    return values;
}

} // namespace platform
