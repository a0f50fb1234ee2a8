/*
 * Drives StandardCodec from both ends: values built here are encoded and decoded again, and
 * hand-made bytes go straight into the decoders. Failure is read from ok() and error() on the
 * returned result, while decodeOutcome reports unreadable bytes as an error outcome. The roundTrip
 * helper serves the tests that only need the value back; the others keep the encoded bytes to cut,
 * extend or compare them. The last test goes through MethodResult and collects its answer in a
 * byte array that the test owns. Pseudo-random input starts from fixed seeds, so a failing round
 * can be repeated.
 */
#include <engine/method_call.h>
#include <engine/method_outcome.h>
#include <engine/method_result.h>
#include <engine/standard_codec.h>

#include <tests/support/test_support.h>

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using engine::StandardCodec;
using namespace Qt::StringLiterals;

namespace {

QVariant roundTrip(const QVariant& value)
{
    auto encoded = StandardCodec::encodeValue(value);
    // ASSERT_TRUE cannot stand here: it returns without a value, which a function returning
    // QVariant does not allow.
    EXPECT_TRUE(encoded.ok()) << encoded.error().toStdString();
    auto decoded = StandardCodec::decodeValue(encoded.value());
    EXPECT_TRUE(decoded.ok()) << decoded.error().toStdString();
    // A failed decoding gives an invalid QVariant, which is also what an encoded null comes back
    // as. The recorded expectation is what tells the two apart.
    return decoded.ok() ? decoded.value() : QVariant();
}

TEST(StandardCodec, RoundTripKeepsEveryKind)
{
    // Stays empty on purpose: an empty map has to come back as a map and not as null.
    QVariantMap inner;
    // 1099511627776 is 2 to the power of 40, so it is lost if the integer is cut to 32 bits. 0.5
    // has an exact binary form, which allows comparing it with ==.
    QVariantMap value{
        {u"t"_s, u"—›·"_s},
        {u"b"_s, true},
        {u"i"_s, qint64(1099511627776)},
        {u"z"_s, qint64(0)},
        {u"d"_s, 0.5},
        {u"n"_s, QVariant()},
        {u"l"_s, QVariantList{qint64(1), 2.0, u"x"_s}},
        {u"m"_s, QVariantMap{{u"k"_s, inner}}},
    };
    const QVariantMap back = roundTrip(value).toMap();
    // Reading a missing key from a const map gives an invalid QVariant, so without this size check
    // the test of "n" would also pass if the entry had been dropped.
    ASSERT_EQ(back.size(), value.size());
    EXPECT_EQ(back[u"t"_s].typeId(), QMetaType::QString);
    EXPECT_EQ(back[u"t"_s].toString(), u"—›·"_s);
    EXPECT_EQ(back[u"b"_s].typeId(), QMetaType::Bool);
    EXPECT_TRUE(back[u"b"_s].toBool());
    EXPECT_EQ(back[u"i"_s].typeId(), QMetaType::LongLong);
    EXPECT_EQ(back[u"i"_s].toLongLong(), 1099511627776LL);
    // The kind is checked by typeId() because toLongLong() converts: a zero that came back as a
    // double or a bool would still read as 0.
    EXPECT_EQ(back[u"z"_s].typeId(), QMetaType::LongLong);
    EXPECT_EQ(back[u"d"_s].typeId(), QMetaType::Double);
    EXPECT_EQ(back[u"d"_s].toDouble(), 0.5);
    EXPECT_FALSE(back[u"n"_s].isValid());
    const QVariantList list = back[u"l"_s].toList();
    // Stops the test on a wrong size, since the indexing below needs three elements.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].typeId(), QMetaType::LongLong);
    // A real number without a fraction must not turn into an integer on the way.
    EXPECT_EQ(list[1].typeId(), QMetaType::Double);
    EXPECT_EQ(list[1].toDouble(), 2.0);
    EXPECT_EQ(list[2].toString(), u"x"_s);
    const QVariant nested = back[u"m"_s].toMap()[u"k"_s];
    EXPECT_EQ(nested.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(nested.toMap().isEmpty());
}

TEST(StandardCodec, IntegerZeroAndRealZeroStayDifferentKinds)
{
    const QVariant integer = roundTrip(QVariant(qint64(0)));
    const QVariant real = roundTrip(QVariant(0.0));
    EXPECT_EQ(integer.typeId(), QMetaType::LongLong);
    EXPECT_EQ(real.typeId(), QMetaType::Double);
    // Compares bytes because QVariant equality converts between numeric types and would call 0 and
    // 0.0 equal.
    EXPECT_NE(StandardCodec::encodeValue(integer).value(), StandardCodec::encodeValue(real).value());
}

TEST(StandardCodec, ExtremesAndLongTextSurvive)
{
    EXPECT_EQ(roundTrip(QVariant(std::numeric_limits<qint64>::min())).toLongLong(),
              std::numeric_limits<qint64>::min());
    EXPECT_EQ(roundTrip(QVariant(std::numeric_limits<qint64>::max())).toLongLong(),
              std::numeric_limits<qint64>::max());
    // Each é takes two bytes in UTF-8, so these 300 characters become 600 bytes; a length counted
    // in characters would not match what follows it.
    const QString medium(300, u'é');    // two-byte length prefix
    const QString large(70000, u'a');   // four-byte length prefix
    EXPECT_EQ(roundTrip(medium).toString(), medium);
    EXPECT_EQ(roundTrip(large).toString(), large);
    // A thousand elements push the list's own size past what a single byte can hold, as the long
    // texts do for theirs.
    QVariantList many;
    for (int i = 0; i < 1000; ++i) {
        many.append(qint64(i));
    }
    EXPECT_EQ(roundTrip(many).toList(), many);
}

TEST(StandardCodec, RejectsKindsItCannotCarry)
{
    EXPECT_FALSE(StandardCodec::encodeValue(QVariant(QByteArray("raw"))).ok());
    // One value that cannot be carried makes the whole map fail; it is not left out or replaced.
    EXPECT_FALSE(StandardCodec::encodeValue(QVariantMap{{u"when"_s, QDateTime::currentDateTime()}}).ok());
    // This number lies above the largest qint64. Forced into a signed 64-bit integer it would
    // arrive as -1.
    EXPECT_FALSE(StandardCodec::encodeValue(QVariant(std::numeric_limits<quint64>::max())).ok());
}

TEST(StandardCodec, EveryTruncationOfAValidMessageIsAnError)
{
    // Mixes nested containers, numbers and a long text so that the cuts fall inside sizes and
    // contents at several depths.
    const QVariantMap value{{u"l"_s, QVariantList{qint64(1), 2.5, u"text"_s, QVariantMap{{u"k"_s, true}}}},
                            {u"s"_s, QString(300, u'x')}};
    const QByteArray bytes = StandardCodec::encodeValue(value).value();
    // Starts at 0, so empty input counts as an error too, and stops one short of the full size,
    // where the message is valid.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(StandardCodec::decodeValue(bytes.left(length)).ok()) << "length " << length;
    }
    // One extra byte after a complete value is refused as well: a value has to use up the whole
    // message.
    EXPECT_FALSE(StandardCodec::decodeValue(bytes + '\0').ok());
}

TEST(StandardCodec, GarbageIsAnErrorNeverACrash)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A claimed size must be checked against the bytes that are left before it is relied on: one
    // text announces 0x10, that is 16 bytes, and only two follow. The nesting case repeats the
    // list byte 100000 times, which could exhaust the stack of a decoder that recurses without a
    // limit.
    const Case cases[] = {
        {"unknown tag", QByteArray::fromHex("63")},
        {"list claims huge size", QByteArray::fromHex("0cff ffffffff 00")},
        {"map claims huge size", QByteArray::fromHex("0dfe ffff")},
        {"text longer than message", QByteArray::fromHex("07 10 6162")},
        {"map key not text", QByteArray::fromHex("0d01 04 0000000000000000 00")},
        {"invalid utf-8", QByteArray::fromHex("07 02 c328")},
        {"deep nesting", QByteArray(100000, '\x0c') + QByteArray(1, '\x01')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(StandardCodec::decodeValue(c.bytes).ok()) << c.name;
    }
    // Arbitrary bytes: any answer is fine as long as nothing crashes or reads out of bounds.
    quint32 seed = 12345;
    // Lengths run from 1 to 64 and start over, so each length is tried about 31 times.
    for (int round = 0; round < 2000; ++round) {
        QByteArray random(1 + round % 64, Qt::Uninitialized);
        for (char& byte : random) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // each platform.
            seed = seed * 1664525u + 1013904223u;
            // Takes the top byte because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<char>(seed >> 24);
        }
        (void)StandardCodec::decodeValue(random);
        (void)StandardCodec::decodeMethodCall(random);
        (void)StandardCodec::decodeOutcome(random);
    }
}

// The error is compared for equality, so changing the wording in the codec means changing it here.
struct RefusedMessage {
    const char* name;
    QByteArray bytes;
    QString error;
};

// A map key given twice is refused wherever the map stands (before, the last copy silently won);
// the other refusals keep their reasons.
TEST(StandardCodec, RefusesAMapKeyGivenTwiceAndSaysWhy)
{
    // Pieces that are joined behind a map's opening bytes. For example, "\x0d\x02" + keyA + one +
    // keyA + two is a map of two entries that are both named "a", with the values 1 and 2.
    const QByteArray one = QByteArray::fromHex("04 0100000000000000");
    const QByteArray two = QByteArray::fromHex("04 0200000000000000");
    const QByteArray keyA = QByteArray::fromHex("07 01 61");
    const QByteArray keyBom = QByteArray::fromHex("07 04 efbbbf61");
    // The second case puts another key between the repeated ones, so comparing neighbours is not
    // enough. The third repeats the key with the same value, which is refused just like a
    // different one.
    const QList<RefusedMessage> cases{
        {"repeated key", "\x0d\x02" + keyA + one + keyA + two, u"map key \"a\" appears more than once"_s},
        {"repeated key with a leading mark", "\x0d\x03" + keyBom + one + keyA + one + keyBom + two,
         u"map key \"\uFEFFa\" appears more than once"_s},
        {"repeated key inside a list", "\x0c\x01\x0d\x02" + keyA + one + keyA + one,
         u"map key \"a\" appears more than once"_s},
        {"invalid utf-8", QByteArray::fromHex("07 02 c328"), u"text is not valid UTF-8"_s},
        {"encoded surrogate", QByteArray::fromHex("07 03 eda080"), u"text is not valid UTF-8"_s},
    };
    for (const RefusedMessage& c : cases) {
        const auto decoded = StandardCodec::decodeValue(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
    // Keys that differ only by a leading mark are two keys.
    const auto distinct = StandardCodec::decodeValue("\x0d\x02" + keyBom + one + keyA + two);
    ASSERT_TRUE(distinct.ok()) << distinct.error().toStdString();
    EXPECT_EQ(distinct.value(), QVariant(QVariantMap{{u"\uFEFFa"_s, qint64(1)}, {u"a"_s, qint64(2)}}));

    // The escape \x01 ends before the m because m is no hexadecimal digit. The repeated key sits
    // in the call's arguments, and its reason has to come through decodeMethodCall unchanged.
    const auto call = StandardCodec::decodeMethodCall("\x07\x01m\x0d\x02" + keyA + one + keyA + two);
    EXPECT_EQ(call.error(), u"map key \"a\" appears more than once"_s);
}

TEST(StandardCodec, MethodCallsAndOutcomesRoundTrip)
{
    const QByteArray call =
        StandardCodec::encodeMethodCall(u"trim"_s, QVariantMap{{u"path"_s, u"/tmp/a.mp4"_s}}).value();
    const auto decoded = StandardCodec::decodeMethodCall(call);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().method, u"trim"_s);
    EXPECT_EQ(decoded.value().argumentMap()[u"path"_s].toString(), u"/tmp/a.mp4"_s);

    const auto success = StandardCodec::decodeOutcome(StandardCodec::encodeSuccess(qint64(7)).value());
    EXPECT_TRUE(success.isSuccess());
    EXPECT_EQ(success.value.toLongLong(), 7);

    const auto error = StandardCodec::decodeOutcome(
        StandardCodec::encodeError(u"bad_args"_s, u"Missing path"_s, QVariantMap{{u"reason"_s, u"x"_s}}).value());
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.code, u"bad_args"_s);
    EXPECT_EQ(error.message, u"Missing path"_s);
    EXPECT_EQ(error.details.toMap()[u"reason"_s].toString(), u"x"_s);

    // An empty answer has a meaning of its own, not implemented, and must not be taken for a
    // malformed one.
    EXPECT_TRUE(StandardCodec::decodeOutcome(QByteArray()).isNotImplemented());
    // Bytes that cannot be read become an ordinary error outcome with a code of its own, so a
    // caller handles them like any other error.
    const auto malformed = StandardCodec::decodeOutcome(QByteArray::fromHex("0207"));
    EXPECT_TRUE(malformed.isError());
    EXPECT_EQ(malformed.code, QString::fromUtf16(engine::kChannelErrorMalformed));
}

// Qt's usual UTF-8 conversion drops a leading mark, which would shorten texts and merge keys
// without notice.
TEST(StandardCodec, ALeadingByteOrderMarkStaysPartOfTheText)
{
    const QString bom(QChar(0xFEFF));
    // Two keys that differ only by the mark stay two keys; neither overwrites the other.
    const QVariantMap map{{bom + u"x"_s, qint64(1)}, {u"x"_s, qint64(2)}};
    EXPECT_EQ(roundTrip(map).toMap(), map);
    EXPECT_EQ(roundTrip(bom).toString(), bom);
    // With two marks, a decoder that removes just the first one is caught as well.
    EXPECT_EQ(roundTrip(QString(bom + bom + u"a"_s)).toString(), QString(bom + bom + u"a"_s));

    const auto call = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(bom + u"m"_s, map).value());
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(call.value().method, bom + u"m"_s);
    const auto error = StandardCodec::decodeOutcome(StandardCodec::encodeError(bom + u"c"_s, bom, map).value());
    EXPECT_EQ(error.code, bom + u"c"_s);
    EXPECT_EQ(error.message, bom);
    EXPECT_EQ(error.details.toMap(), map);
}

// Property: every value the codec accepts comes back equal and of the same kinds, whatever its
// texts hold (byte-order marks at the start, surrogate pairs, NUL, keys differing by a mark).
TEST(StandardCodec, RandomValuesRoundTripExactly)
{
    quint32 seed = 2024;
    // Gives a number from 0 to bound - 1, so bound must not be 0. The shift drops the weak low
    // bits.
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Texts are put together from whole pieces, so a surrogate pair is never split and each text
    // can be encoded.
    const QString pieces[] = {QString(QChar(0xFEFF)), u"x"_s, u"é"_s, QString(QChar(0)), u"\U0001F3C8"_s,
                              u"—"_s,                 u" "_s, u"key"_s, QString(QChar(0xFFFE))};
    auto text = [&] {
        QString out;
        for (quint32 i = next(5); i > 0; --i) {
            out += pieces[next(std::size(pieces))];
        }
        return out;
    };
    // A std::function because the generator calls itself, which a lambda held in an auto variable
    // cannot do by name.
    std::function<QVariant(int)> value = [&](int depth) -> QVariant {
        // Cases 5 and 6 are the containers. From depth 4 on just the first five cases can be
        // drawn, which ends the recursion.
        switch (next(depth > 3 ? 5 : 7)) {
        case 0: return QVariant();
        case 1: return QVariant(next(2) == 0);
        case 2: return QVariant(static_cast<qint64>(next(0xFFFFFFFFu)) - 0x7FFFFFFF);
        // Most sevenths have no exact binary form, so a detour through a shorter number format
        // would show.
        case 3: return QVariant(static_cast<double>(next(100000)) / 7.0);
        case 4: return QVariant(text());
        case 5: {
            QVariantList list;
            for (quint32 i = next(4); i > 0; --i) {
                list.append(value(depth + 1));
            }
            return list;
        }
        default: {
            QVariantMap map;
            for (quint32 i = next(4); i > 0; --i) {
                const QString key = text();
                map.insert(key, value(depth + 1));
                // Adds a twin whose key differs by the leading mark alone. A key drawn twice is
                // overwritten here, before encoding, so the message holds no repeated key.
                map.insert(QChar(0xFEFF) + key, value(depth + 1));
            }
            return map;
        }
        }
    };
    for (int round = 0; round < 500; ++round) {
        const QVariant original = value(0);
        const auto encoded = StandardCodec::encodeValue(original);
        ASSERT_TRUE(encoded.ok()) << encoded.error().toStdString();
        const auto decoded = StandardCodec::decodeValue(encoded.value());
        ASSERT_TRUE(decoded.ok()) << "round " << round << ": " << decoded.error().toStdString();
        // Byte for byte: the decoded value encodes to the same message, so kinds and texts agree.
        EXPECT_EQ(StandardCodec::encodeValue(decoded.value()).value(), encoded.value()) << "round " << round;
        // The byte comparison cannot see a loss that encoder and decoder share, such as a mark
        // dropped while encoding; comparing with the original does. In turn, this equality treats
        // 1 and 1.0 as the same, which the bytes do not.
        EXPECT_EQ(decoded.value(), original) << "round " << round;
    }
}

TEST(StandardCodec, ArgumentsThatAreNotAMapReadAsAnEmptyMap)
{
    // Arguments of another kind and missing arguments both read as an empty map, so a handler can
    // look up keys without checking the kind first.
    engine::MethodCall call{u"probe"_s, QVariant(u"just text"_s)};
    EXPECT_TRUE(call.argumentMap().isEmpty());
    call.arguments = QVariant();
    EXPECT_TRUE(call.argumentMap().isEmpty());
}

} // namespace

namespace {

// Collects the one answer a MethodResult gives.
class CapturingResponder : public engine::BinaryResponder {
public:
    explicit CapturingResponder(QByteArray* answer) : m_answer(answer) {}
    void respond(const QByteArray& answer) override { *m_answer = answer; }

private:
    // Borrowed and must outlive the responder. The responder itself is handed over to the
    // MethodResult, so the test reads the answer from its own array.
    QByteArray* m_answer;
};

} // namespace

// A text is sent code unit for code unit, or not at all: a lone surrogate, which UTF-8 cannot
// carry, makes the encoding fail with the reason instead of arriving as another text.
TEST(StandardCodec, SendsATextExactlyOrRefusesIt)
{
    for (const testing_support::SampleText& sample : testing_support::sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // Puts the text in each place it can stand: alone, in a string list, in a list, as a map
        // key and as a map value.
        const QList<QVariant> values{sample.text, QStringList{u"a"_s, sample.text},
                                     QVariantList{qint64(1), sample.text}, QVariantMap{{sample.text, qint64(1)}},
                                     QVariantMap{{u"k"_s, sample.text}}};
        for (const QVariant& value : values) {
            const auto encoded = StandardCodec::encodeValue(value);
            EXPECT_EQ(encoded.ok(), sample.wellFormed);
            // isEncodable has to agree with what encodeValue really does, for good and bad texts
            // alike.
            EXPECT_EQ(StandardCodec::isEncodable(value), sample.wellFormed);
            if (encoded.ok()) {
                const auto decoded = StandardCodec::decodeValue(encoded.value());
                ASSERT_TRUE(decoded.ok());
                // A QStringList is sent as a plain list and comes back as a QVariantList, so the
                // expected value is converted before comparing.
                EXPECT_EQ(decoded.value(), value.typeId() == QMetaType::QStringList ? QVariant(value.toList()) : value);
            } else {
                EXPECT_TRUE(encoded.error().contains(u"lone surrogate"_s)) << encoded.error().toStdString();
            }
        }
        EXPECT_EQ(StandardCodec::encodeMethodCall(sample.text, QVariantMap()).ok(), sample.wellFormed);
        EXPECT_EQ(StandardCodec::encodeError(u"c"_s, sample.text, QVariant()).ok(), sample.wellFormed);
    }
}

// An error whose own text cannot be sent still gets an answer, saying why, never another text.
TEST(StandardCodec, AnErrorWhoseMessageCannotBeSentIsAnsweredAsUnencodable)
{
    // Declared outside the block so that it outlives the result and its responder, which write to
    // it.
    QByteArray answer;
    {
        engine::MethodResult result(std::make_unique<CapturingResponder>(&answer));
        // 0xD800 is the first half of a surrogate pair with no second half after it.
        result.error(u"bad_file"_s, u"Cannot open "_s + QChar(0xD800), QVariant());
    }
    const engine::MethodOutcome outcome = StandardCodec::decodeOutcome(answer);
    ASSERT_TRUE(outcome.isError());
    // The caller's own code, bad_file, is replaced along with the message that could not be sent.
    EXPECT_EQ(outcome.code, QString::fromUtf16(engine::kChannelErrorUnencodable));
    EXPECT_TRUE(outcome.message.contains(u"lone surrogate"_s)) << outcome.message.toStdString();
}
