#include <platform/documents/document_codec.h>
#include <platform/documents/timestamp.h>
#include <platform/random_source.h>

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace Qt::StringLiterals;
using platform::DocumentCodec;

namespace {

const QString kBom(QChar(0xFEFF));

QString withBom(const QString& text)
{
    return kBom + text;
}

// `levels` maps and lists around a final `true`, alternating, so that the value reaches `levels`
// below the field holding it. `keyOfMaps` names every map's one key.
QVariant nested(int levels, const QString& keyOfMaps = u"k"_s, bool mapsOnly = false)
{
    QVariant value(true);
    for (int level = 0; level < levels; ++level) {
        if (mapsOnly || level % 2 == 0) {
            value = QVariantMap{{keyOfMaps, value}};
        } else {
            value = QVariantList{value};
        }
    }
    return value;
}

std::optional<QVariant> extractOne(const QByteArray& bytes, const QList<QByteArray>& path)
{
    const auto values = DocumentCodec::extract(bytes, {path});
    if (!values) {
        return std::nullopt;
    }
    return values->at(0).value_or(QVariant(u"<missing>"_s));
}

} // namespace

TEST(DocumentCodec, ALeadingByteOrderMarkStaysPartOfKeysAndTexts)
{
    const QVariantMap fields{
        {withBom(u"x"_s), qint64(1)},
        {u"x"_s, qint64(2)},
        {u"text"_s, withBom(u"hello"_s)},
        {u"only"_s, kBom},
        {u"m"_s, QVariantMap{{kBom, u"a"_s}, {QString(), u"b"_s}}},
        {u"l"_s, QVariantList{withBom(kBom), QString(u"x"_s + kBom)}},
    };
    const QByteArray bytes = DocumentCodec::encode(fields);
    // Decoding with the shared key cache and without it must agree.
    EXPECT_EQ(DocumentCodec::decode(DocumentCodec::encode({{u"x"_s, qint64(0)}})),
              (QVariantMap{{u"x"_s, qint64(0)}}));
    EXPECT_EQ(DocumentCodec::decode(bytes), fields);
    EXPECT_EQ(DocumentCodec::decode(bytes.constData(), bytes.size(), nullptr), fields);

    const auto values = DocumentCodec::extract(bytes, {{QByteArray("\xEF\xBB\xBFx")}, {"x"}, {"text"}});
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at(0), QVariant(qint64(1)));
    EXPECT_EQ(values->at(1), QVariant(qint64(2)));
    EXPECT_EQ(values->at(2), QVariant(withBom(u"hello"_s)));
}

TEST(DocumentCodec, OneNestingLimitForDecodingAndForReadingSingleFields)
{
    const int limit = DocumentCodec::kMaxNestingDepth;
    struct Case {
        int levels;
        bool readable;
    };
    const Case cases[] = {{limit - 1, true}, {limit, true}, {limit + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const QVariantMap fields{{u"f"_s, nested(c.levels)}, {u"g"_s, qint64(7)}};
        const QByteArray bytes = DocumentCodec::encode(fields);
        const auto decoded = DocumentCodec::decode(bytes);
        EXPECT_EQ(decoded.has_value(), c.readable);
        if (decoded) {
            EXPECT_EQ(*decoded, fields);
        }
        // Reading one field checks the whole document with the same count.
        const auto other = extractOne(bytes, {"g"});
        EXPECT_EQ(other.has_value(), c.readable);
        if (other) {
            EXPECT_EQ(*other, QVariant(qint64(7)));
        }
        // And reaching down to the deepest value counts the same way.
        const QVariantMap deepMaps{{u"f"_s, nested(c.levels, u"k"_s, true)}};
        QList<QByteArray> path{"f"};
        for (int level = 0; level < c.levels; ++level) {
            path.append("k");
        }
        const QByteArray mapBytes = DocumentCodec::encode(deepMaps);
        EXPECT_EQ(DocumentCodec::decode(mapBytes).has_value(), c.readable);
        const auto deepest = extractOne(mapBytes, path);
        EXPECT_EQ(deepest.has_value(), c.readable);
        if (deepest) {
            EXPECT_EQ(*deepest, QVariant(true));
        }
    }
}

// Property: any document of the stored kinds comes back equal, and every field read alone equals
// the field in the whole, whatever its texts hold (byte-order marks, NUL, surrogate pairs, keys
// that differ only by a leading mark).
TEST(DocumentCodec, RandomDocumentsRoundTripExactly)
{
    platform::SeededRandomSource random(314);
    const QString pieces[] = {kBom, u"a"_s, u"ö"_s, QString(QChar(0)), u"\U0001F3C8"_s, u"."_s, u"/"_s, u"Ω"_s};
    auto text = [&] {
        QString out;
        for (quint32 i = random.uniform(5); i > 0; --i) {
            out += pieces[random.uniform(std::size(pieces))];
        }
        return out;
    };
    std::function<QVariantMap(int)> map;
    std::function<QVariant(int)> value = [&](int depth) -> QVariant {
        switch (random.uniform(depth > 3 ? 6 : 8)) {
        case 0: return QVariant();
        case 1: return QVariant(random.uniform(2) == 0);
        case 2: return QVariant(static_cast<qint64>(random.uniform(0xFFFFFFFFu)) * 977 - (qint64(1) << 41));
        case 3: return QVariant(static_cast<double>(random.uniform(1000000)) / 3.0);
        case 4: return QVariant(text());
        case 5:
            return QVariant::fromValue(
                platform::Timestamp::fromMicros(static_cast<qint64>(random.uniform(0x7FFFFFFF)) * 1000003));
        case 6: {
            QVariantList list;
            for (quint32 i = random.uniform(4); i > 0; --i) {
                list.append(value(depth + 1));
            }
            return list;
        }
        default: return map(depth + 1);
        }
    };
    map = [&](int depth) {
        QVariantMap out;
        for (quint32 i = random.uniform(4); i > 0; --i) {
            const QString key = text();
            out.insert(key, value(depth));
            out.insert(withBom(key), value(depth));
        }
        return out;
    };
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        const QVariantMap fields = map(0);
        const QByteArray bytes = DocumentCodec::encode(fields);
        const auto decoded = DocumentCodec::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, fields);
        EXPECT_EQ(DocumentCodec::encode(*decoded), bytes);
        const QStringList keys = fields.keys();
        QList<QList<QByteArray>> paths;
        for (const QString& key : keys) {
            paths.append({key.toUtf8()});
        }
        const auto values = DocumentCodec::extract(bytes, paths);
        ASSERT_TRUE(values);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(values->at(i), fields.value(keys.at(i))) << i;
        }
    }
}

namespace {

// The stored form of one field map written by hand: version 1, then `count` entries of raw key
// bytes and a value already encoded.
QByteArray varintBytes(quint64 value)
{
    QByteArray out;
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
    return out;
}

QByteArray textBytes(const QByteArray& utf8)
{
    return varintBytes(static_cast<quint64>(utf8.size())) + utf8;
}

QByteArray mapBytes(const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    QByteArray out = varintBytes(static_cast<quint64>(entries.size()));
    for (const auto& [key, value] : entries) {
        out += textBytes(key) + value;
    }
    return out;
}

QByteArray documentBytes(const QList<std::pair<QByteArray, QByteArray>>& fields)
{
    return QByteArray(1, '\x01') + mapBytes(fields);
}

const QByteArray kOne = QByteArray("\x03\x02", 2);   // the integer 1
const QByteArray kTwo = QByteArray("\x03\x04", 2);   // the integer 2

QByteArray textValue(const QByteArray& utf8)
{
    return QByteArray(1, '\x05') + textBytes(utf8);
}

QByteArray mapValue(const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    return QByteArray(1, '\x08') + mapBytes(entries);
}

struct RefusedDocument {
    const char* name;
    QByteArray bytes;
    QString error;
};

} // namespace

// Bytes that encode never writes are refused by decode and by extract alike, with the reason;
// before, a repeated key read as its last copy while queries matched its first, and bytes that
// are not UTF-8 read as replacement characters.
TEST(DocumentCodec, RefusesWhatEncodeNeverWritesWithTheReason)
{
    const QString notUtf8 = u"a text is not valid UTF-8"_s;
    const QList<RefusedDocument> cases{
        {"repeated field", documentBytes({{"x", kOne}, {"x", kTwo}}), u"the map key \"x\" appears more than once"_s},
        {"repeated key in a nested map", documentBytes({{"m", mapValue({{"k", kOne}, {"a", kOne}, {"k", kTwo}})}}),
         u"the map key \"k\" appears more than once"_s},
        {"repeated key with a leading mark", documentBytes({{"\xEF\xBB\xBFx", kOne}, {"\xEF\xBB\xBFx", kTwo}}),
         u"the map key \"\uFEFFx\" appears more than once"_s},
        {"text value not UTF-8", documentBytes({{"t", textValue("a\xFF")}}), notUtf8},
        {"encoded surrogate", documentBytes({{"t", textValue("\xED\xA0\x80")}}), notUtf8},
        {"overlong form", documentBytes({{"t", textValue("\xC0\xAF")}}), notUtf8},
        {"cut short sequence", documentBytes({{"t", textValue("\xE2\x82")}}), notUtf8},
        {"key not UTF-8", documentBytes({{"\xFFk", kOne}}), notUtf8},
        {"nested key not UTF-8", documentBytes({{"m", mapValue({{"\xC3", kOne}})}}), notUtf8},
        {"unknown tag", documentBytes({{"x", QByteArray(1, '\x09')}}), u"unknown value tag 9"_s},
        {"trailing bytes", documentBytes({{"x", kOne}}) + "zz", u"2 bytes follow the fields"_s},
        {"cut short", documentBytes({{"x", kOne}}).chopped(1), u"the bytes end in the middle of a value"_s},
        {"length past the end", QByteArray("\x01\x01\x09x", 4), u"a length of 9 runs past the end"_s},
        {"other format", QByteArray("\x02\x00", 2), u"not of format version 1"_s},
        {"no bytes", QByteArray(), u"no bytes"_s},
    };
    for (const RefusedDocument& c : cases) {
        SCOPED_TRACE(c.name);
        QString decodeError;
        EXPECT_FALSE(DocumentCodec::decode(c.bytes, &decodeError));
        EXPECT_EQ(decodeError, c.error);
        QString uncachedError;
        EXPECT_FALSE(DocumentCodec::decode(c.bytes.constData(), c.bytes.size(), nullptr, &uncachedError));
        EXPECT_EQ(uncachedError, c.error);
        QString extractError;
        EXPECT_FALSE(DocumentCodec::extract(c.bytes, {{"x"}}, &extractError));
        EXPECT_EQ(extractError, c.error);
    }
}

// The hand-written form above is the codec's own: the same fields without the fault read back.
TEST(DocumentCodec, AcceptsKeysInAnyOrderButEachOnce)
{
    const QByteArray ordered = documentBytes({{"a", kOne}, {"b", textValue("\xEF\xBB\xBF\xF0\x9F\x8F\x88")}});
    const QVariantMap fields{{u"a"_s, qint64(1)}, {u"b"_s, u"\uFEFF\U0001F3C8"_s}};
    EXPECT_EQ(ordered, DocumentCodec::encode(fields));
    const QByteArray reversed = documentBytes({{"b", textValue("\xEF\xBB\xBF\xF0\x9F\x8F\x88")}, {"a", kOne}});
    EXPECT_EQ(DocumentCodec::decode(reversed), fields);
    const auto values = DocumentCodec::extract(reversed, {{"a"}, {"b"}});
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at(0), QVariant(qint64(1)));
    // Keys beyond U+FFFF sort before U+E000..U+FFFF in a map, the other way round in UTF-8.
    const QVariantMap wide{{u"\U0001F3C8"_s, qint64(1)}, {u"\uFFFD"_s, qint64(2)}, {u"\uE000"_s, qint64(3)}};
    const QByteArray wideBytes = DocumentCodec::encode(wide);
    EXPECT_EQ(DocumentCodec::decode(wideBytes), wide);
    EXPECT_TRUE(DocumentCodec::extract(wideBytes, {{"\xEE\x80\x80"}}));
}

// ASCII texts take a quicker conversion than the general UTF-8 decoder; both must give the text
// the decoder gives, and the quick one must leave everything beyond ASCII to the decoder.
TEST(DocumentCodec, ASCIITextsConvertAsTheDecoderConvertsThem)
{
    const struct {
        const char* name;
        QByteArray utf8;
        bool ascii;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"letters", QByteArray("gameId"), true},
        {"all of ASCII", [] {
             QByteArray all;
             for (int c = 0; c < 0x80; ++c) {
                 all.append(static_cast<char>(c));
             }
             return all;
         }(), true},
        {"Latin-1 letter", QByteArray("caf\xC3\xA9"), false},
        {"byte order mark first", QByteArray("\xEF\xBB\xBFx"), false},
        {"beyond U+FFFF", QByteArray("\xF0\x9F\x8F\x88"), false},
        {"DEL, then a high byte", QByteArray("\x7F\xC2\x80"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString quick = u"untouched"_s;
        EXPECT_EQ(DocumentCodec::asciiText(c.utf8.constData(), c.utf8.size(), quick), c.ascii);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                         | QStringConverter::Flag::ConvertInitialBom);
        const QString general = decoder.decode(c.utf8);
        EXPECT_EQ(quick, c.ascii ? general : u"untouched"_s);
        // Through a whole document, as a key and as a value, either way.
        const QString text = general;
        const QVariantMap fields{{text, text}, {u"k"_s, QVariantList{text}}};
        const auto decoded = DocumentCodec::decode(DocumentCodec::encode(fields));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, fields);
    }
}

// Keys found again through the key cache are found by their bytes: keys that share the cache's
// slot (same length, same first, middle and last byte) never stand in for each other, whatever
// order documents come in.
TEST(DocumentCodec, KeysSharingACacheSlotKeepTheirOwnText)
{
    const QStringList keys{u"abcde"_s, u"axcye"_s, u"azczé"_s, u"a\u00E9cde"_s, QString(), QString(u"abcde"_s + QChar(0xFEFF))};
    DocumentCodec::KeyCache cache;
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            const QString& key = keys.at((i * (round + 1)) % keys.size());
            const QVariantMap fields{{key, qint64(i)}};
            const QByteArray bytes = DocumentCodec::encode(fields);
            const auto decoded = DocumentCodec::decode(bytes.constData(), bytes.size(), &cache);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, fields);
        }
    }
}

// Short texts of values are shared between documents decoded one after another: every document
// still reads its own text, whatever shared the cache's slot before it (same length, same first,
// middle and last byte), and only short ASCII texts are shared.
TEST(DocumentCodec, TextsSharedBetweenDocumentsReadAsTheirOwn)
{
    const QString longText(DocumentCodec::TextCache::kMaxLength + 1, u'a');
    const struct {
        const char* name;
        QString text;
        bool shared;
    } cases[] = {
        {"identifier", u"abcde"_s, true},
        {"same slot as the identifier", u"axcye"_s, true},
        {"same slot, beyond ASCII", u"azcz\u00E9"_s, false},
        {"Latin-1 letter", u"\u00E9"_s, false},
        {"byte order mark first", withBom(u"bcde"_s), false},
        {"as long as kept", QString(DocumentCodec::TextCache::kMaxLength, u'a'), true},
        {"longer than kept", longText, false},
        {"one byte", u"O"_s, true},
    };
    DocumentCodec::KeyCache keys;
    DocumentCodec::TextCache texts;
    const auto decodeField = [&](const QString& text) {
        const QByteArray bytes = DocumentCodec::encode({{u"v"_s, text}, {u"list"_s, QVariantList{text}}});
        const auto decoded = DocumentCodec::decode(bytes.constData(), bytes.size(), &keys, &texts);
        EXPECT_TRUE(decoded);
        return decoded.value_or(QVariantMap());
    };
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 0; i < std::ssize(cases); ++i) {
            const auto& c = cases[(i * (round + 1)) % std::ssize(cases)];
            SCOPED_TRACE(c.name);
            const QVariantMap first = decodeField(c.text);
            const QVariantMap second = decodeField(c.text);
            EXPECT_EQ(first, (QVariantMap{{u"v"_s, c.text}, {u"list"_s, QVariantList{c.text}}}));
            EXPECT_EQ(second, first);
            // One copy of a shared text for both documents; a text not shared is each one's own.
            const QString a = first.value(u"v"_s).toString();
            const QString b = second.value(u"v"_s).toString();
            EXPECT_EQ(a.constData() == b.constData(), c.shared);
        }
    }
}

namespace {

// A value with every kind and texts' null-ness spelled out, so that two values that QVariant
// holds equal but a reader can tell apart (a null text and an empty one, 1 and 1.0) differ.
QString describeExactly(const QVariant& value)
{
    if (!value.isValid()) {
        return u"invalid"_s;
    }
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QStringList entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            entries.append((it.key().isNull() ? u"<null>"_s : it.key()) + u'=' + describeExactly(it.value()));
        }
        return u'{' + entries.join(u',') + u'}';
    }
    case QMetaType::QVariantList: {
        QStringList elements;
        for (const QVariant& element : value.toList()) {
            elements.append(describeExactly(element));
        }
        return u'[' + elements.join(u',') + u']';
    }
    case QMetaType::QString:
        return value.toString().isNull() ? u"text<null>"_s : u"text:"_s + value.toString();
    default:
        break;
    }
    if (value.canConvert<platform::Timestamp>() && value.typeId() == qMetaTypeId<platform::Timestamp>()) {
        return u"time:%1"_s.arg(value.value<platform::Timestamp>().microsSinceEpoch);
    }
    return QString::fromLatin1(value.typeName()) + u':' + value.toString();
}

} // namespace

// The fields a commit wrote stand for the stored ones only as decoding the stored bytes answers
// them: readBack answers exactly that, or nothing where it would differ from the fields given.
TEST(DocumentCodec, ReadBackAnswersWhatDecodingTheEncodedFieldsAnswers)
{
    const QString halfPair(QChar(0xD800));
    struct Case {
        const char* name;
        QVariantMap fields;
        bool answered;
    };
    const QList<Case> cases{
        {"every stored kind",
         QVariantMap{{u"b"_s, true}, {u"i"_s, qint64(-3)}, {u"d"_s, 1.0}, {u"t"_s, u"x"_s}, {u"e"_s, QVariant()},
                     {u"ts"_s, QVariant::fromValue(platform::Timestamp::fromMicros(12))},
                     {u"l"_s, QVariantList{qint64(1), u"y"_s}}, {u"m"_s, QVariantMap{{u"k"_s, 2.5}}}},
         true},
        {"an empty text", QVariantMap{{u"t"_s, QString(u""_s)}}, true},
        {"a null text reads back empty", QVariantMap{{u"t"_s, QString()}}, true},
        {"null texts deep in lists and maps",
         QVariantMap{{u"l"_s, QVariantList{u"a"_s, QString(), QVariantMap{{u"k"_s, QString()}}}},
                     {u"m"_s, QVariantMap{{u"n"_s, QVariantMap{{u"k"_s, QString()}}}, {u"o"_s, u"kept"_s}}}},
         true},
        {"half a surrogate pair in a text", QVariantMap{{u"t"_s, QString(u"a"_s + halfPair)}}, false},
        {"half a surrogate pair in a key", QVariantMap{{QString(u"k"_s + halfPair), 1.0}}, false},
        {"an empty key", QVariantMap{{u"m"_s, QVariantMap{{QString(), 1.0}}}}, false},
        {"a null pointer", QVariantMap{{u"p"_s, QVariant::fromValue(nullptr)}}, false},
        {"a kind that is not stored", QVariantMap{{u"f"_s, QVariant(1.5f)}}, false},
        {"an int that is no qint64", QVariantMap{{u"n"_s, QVariant(1)}}, false},
        {"nested as deep as decoding accepts", QVariantMap{{u"v"_s, nested(DocumentCodec::kMaxNestingDepth)}}, true},
        {"nested deeper", QVariantMap{{u"v"_s, nested(DocumentCodec::kMaxNestingDepth + 1)}}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<QVariantMap> readBack = DocumentCodec::readBack(test.fields);
        const std::optional<QVariantMap> decoded = DocumentCodec::decode(DocumentCodec::encode(test.fields));
        ASSERT_EQ(readBack.has_value(), test.answered);
        if (readBack) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(describeExactly(*readBack).toStdString(), describeExactly(*decoded).toStdString());
        } else {
            // Nothing only where the stored fields differ from those given.
            EXPECT_TRUE(!decoded || describeExactly(*decoded) != describeExactly(test.fields));
        }
    }
}
