#include <platform/documents/document_codec.h>
#include <platform/documents/timestamp.h>
#include <platform/random_source.h>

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
