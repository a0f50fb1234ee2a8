/*
 * Checks that texts survive storage unchanged, and that texts which can't survive are refused with
 * their exact place. Awkward strings are put into the text fields of a play, a folder and a tag,
 * then sent through the device's list text, the JSON map and the cloud document encoding. The
 * opposite case is a surrogate without its partner: the readers reject it and name the path and
 * offset. The last test covers the search for such a surrogate on its own, without any JSON around
 * it.
 */
#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>
#include <app/models/savable_text.h>
#include <app/services/document_json.h>
#include <platform/documents/document_codec.h>

#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Texts a coach can type or paste that Qt's JSON reader (or QString::fromUtf8) would drop or change
// if written plainly: a leading U+FEFF above all.
QList<QString> awkwardTexts()
{
    const QChar bom(0xFEFF);
    return {
        QString(bom),
        bom + u"Trips Right"_s,
        bom + QString(bom) + u"x"_s,
        u"Trips"_s + bom,
        u"Trips "_s + bom + u"Right"_s,
        QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFDD0),
        QString(QChar(0)) + u"\u0001\u001F\u007F"_s,
        u"\u2028\u2029 \"quoted\" back\\slash"_s,
        u"\U0001F3C8 Ω ö"_s,
        QString(),
    };
}

// One text goes into many places at once, because keys, nested objects and list entries are read
// by different steps and each could lose a character on its own.
Play playHolding(const QString& text, const platform::Clock& clock)
{
    Play play(u"p1"_s, LocalDateTime::now(clock));
    play.name = text;
    play.groupId = text;
    TextLabel label;
    label.id = u"l1"_s;
    label.text = text;
    // The label gets an explicit opaque colour, so the comparison after the round trip does not
    // rest on a default.
    label.color = QColor(0xFF112233);
    play.textLabels.append(label);
    play.tags.append(PlayTag{text, TagColor::red});
    play.notes.generalNotes = text;
    // The text serves as key and value here. The second note has "QB" before it, so the awkward
    // characters are also tried inside a key, and the two keys differ even when the text is empty.
    play.notes.positionNotes.insert(text, text);
    play.notes.positionNotes.insert(u"QB"_s + text, u"read "_s + text);
    return play;
}

// Every text a play holds (its name, folder, label, tag and notes, and a note's key) reads back
// unchanged: from the list text the device stores, from the map a cloud document is made of, and
// from the cloud document as the backend stores it.
TEST(PlayJsonText, EveryTextReadsBackExactly)
{
    platform::FakeClock clock;
    for (const QString& text : awkwardTexts()) {
        // Many of these texts are invisible or print alike, so a failure is labelled with the
        // bytes in hex.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        const Play play = playHolding(text, clock);

        // This path goes through real JSON bytes, where a leading U+FEFF could be taken for a
        // byte-order mark.
        const JsonReadResult<QList<Play>> stored = decodeJsonList<Play>(encodeJsonList(QList<Play>{play}), clock);
        // The value may only be used after a successful read, so a failure ends the test here and
        // shows the reader's own message.
        ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
        EXPECT_EQ(stored.value(), QList<Play>{play});

        // No bytes are involved on this path, so a failure here points to the field mapping and
        // not to the encoding.
        const JsonReadResult<Play> cloud = Play::fromJson(play.toJson(), clock);
        ASSERT_TRUE(cloud.ok()) << cloud.error().toStdString();
        EXPECT_EQ(cloud.value(), play);

        // Encoding and decoding again gives the document as it would come back from the backend,
        // so the play is rebuilt from that and not from the data just created.
        const auto backend = platform::DocumentCodec::decode(platform::DocumentCodec::encode(toDocumentData(play)));
        ASSERT_TRUE(backend);
        const JsonReadResult<Play> document = fromDocumentData<Play>(*backend, clock);
        ASSERT_TRUE(document.ok()) << document.error().toStdString();
        EXPECT_EQ(document.value(), play);

        // The folder uses the text as its id too, a required field, so the empty text also shows
        // that an empty id is different from a missing one.
        const PlayGroup folder(text, text, LocalDateTime::now(clock));
        const auto folders = decodeJsonList<PlayGroup>(encodeJsonList(QList<PlayGroup>{folder}), clock);
        ASSERT_TRUE(folders.ok()) << folders.error().toStdString();
        EXPECT_EQ(folders.value(), QList<PlayGroup>{folder});

        const auto tags = decodeJsonList<PlayTag>(encodeJsonList(QList<PlayTag>{PlayTag{text, TagColor::green}}), clock);
        ASSERT_TRUE(tags.ok()) << tags.error().toStdString();
        EXPECT_EQ(tags.value(), (QList<PlayTag>{PlayTag{text, TagColor::green}}));
    }
}

struct RefusedCase {
    const char* name;
    QByteArray json;
    QString error;
};

// A lone surrogate can only arrive as an escape; every reader of texts refuses it, naming where.
TEST(PlayJsonText, ALoneSurrogateIsRefusedWithWhereItStands)
{
    platform::FakeClock clock;
    // Each case puts the bad half in another field, and the path in the error grows with the
    // nesting, as in [0].textLabels[0].text. The offset counts from zero in the decoded text:
    // "Trips " takes up places 0 to 5, so the surrogate stands at 6. A bad key has no readable
    // name to show, so its error ends at the enclosing object and says "a key".
    const QList<RefusedCase> cases{
        {"play name", R"([{"id":"p","name":"Trips \ud800"}])",
         u"[0].name: text holds a lone surrogate (U+D800 at 6), which can't be kept"_s},
        {"required text", R"([{"id":"\udc00x"}])",
         u"[0].id: text holds a lone surrogate (U+DC00 at 0), which can't be kept"_s},
        {"pair the wrong way round", R"([{"id":"p","name":"\ude00\ud83d"}])",
         u"[0].name: text holds a lone surrogate (U+DE00 at 0), which can't be kept"_s},
        {"high half at the end", R"([{"id":"p","notes":{"generalNotes":"go \ud83d"}}])",
         u"[0].notes.generalNotes: text holds a lone surrogate (U+D83D at 3), which can't be kept"_s},
        {"note key", R"([{"id":"p","notes":{"positionNotes":{"\ud800QB":"x"}}}])",
         u"[0].notes.positionNotes: a key holds a lone surrogate (U+D800 at 0), which can't be kept"_s},
        {"note text", R"([{"id":"p","notes":{"positionNotes":{"QB":"x\udfff"}}}])",
         u"[0].notes.positionNotes.QB: text holds a lone surrogate (U+DFFF at 1), which can't be kept"_s},
        {"label", R"([{"id":"p","textLabels":[{"id":"l","text":"\ud800","positionX":0.1,"positionY":0.1,"color":1}]}])",
         u"[0].textLabels[0].text: text holds a lone surrogate (U+D800 at 0), which can't be kept"_s},
        {"tag", R"([{"id":"p","tags":[{"name":"\ud800"}]}])",
         u"[0].tags[0].name: text holds a lone surrogate (U+D800 at 0), which can't be kept"_s},
    };
    for (const RefusedCase& c : cases) {
        const JsonReadResult<QList<Play>> read = decodeJsonList<Play>(c.json, clock);
        // The read must fail as a whole; one bad text is enough to refuse the list, and no play is
        // returned with the text altered.
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
    // A well-formed pair is a character like any other.
    const auto paired = decodeJsonList<Play>(R"([{"id":"p","name":"\ud83c\udfc8"}])", clock);
    ASSERT_TRUE(paired.ok()) << paired.error().toStdString();
    // Two escapes become one character outside the basic plane, which shows that the check looks
    // at pairs and does not refuse surrogates as such.
    EXPECT_EQ(paired.value().at(0).name, u"\U0001F3C8"_s);
}

TEST(PlayJsonText, FolderNamesAndTheirPlayListsRefuseALoneSurrogate)
{
    platform::FakeClock clock;
    const auto name = decodeJsonList<PlayGroup>(R"([{"id":"g","name":"Red \udbff"}])", clock);
    EXPECT_EQ(name.error(), u"[0].name: text holds a lone surrogate (U+DBFF at 4), which can't be kept"_s);
    // The list of play ids is checked entry by entry, so the error carries the index of the bad
    // one, here 1, after a good "a" at 0.
    const auto playIds = decodeJsonList<PlayGroup>(R"([{"id":"g","name":"Red","playIds":["a","\udbff"]}])", clock);
    EXPECT_EQ(playIds.error(), u"[0].playIds[1]: text holds a lone surrogate (U+DBFF at 0), which can't be kept"_s);
}

struct SavableCase {
    QString text;
    // An index in UTF-16 units, or -1 when each surrogate has its partner.
    qsizetype firstLone;
};

TEST(SavableText, FindsTheFirstSurrogateThatIsNotHalfOfAPair)
{
    const QChar high(0xD83C);
    const QChar low(0xDFC8);
    // A high half counts as paired only if a low half follows at once. In high, low, low the first
    // two belong together and the third is left over, so the answer is 2. In high, high, low the
    // first is followed by another high, so it is alone and the answer is 0, although a good pair
    // comes after it.
    const QList<SavableCase> cases{
        {QString(), -1},
        {u"plain"_s, -1},
        {QString(high) + low, -1},
        {u"a"_s + high + low + high + low, -1},
        {QString(high), 0},
        {QString(low), 0},
        {QString(low) + high, 0},
        {u"ab"_s + high, 2},
        {u"ab"_s + high + u"c"_s, 2},
        {QString(high) + low + low, 2},
        {QString(high) + high + low, 0},
    };
    for (const SavableCase& c : cases) {
        EXPECT_EQ(SavableText::firstLoneSurrogate(c.text), c.firstLone) << c.text.toUtf8().toHex().toStdString();
        // Ties the yes-or-no check to the search, so the two can't drift apart on what may be
        // saved.
        EXPECT_EQ(SavableText::isSavable(c.text), c.firstLone < 0);
    }
}

} // namespace
