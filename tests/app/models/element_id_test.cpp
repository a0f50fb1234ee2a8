/*
 * Checks that ElementId gives back any text unchanged while holding canonical lower-case UUID text
 * in a compact form. One table of texts drives the first two tests: the first looks at each
 * identifier alone, the second compares every pair and hashes them. The last test takes
 * identifiers through Play::fromJson and Play::toJson, so the promise is also checked where
 * identifiers enter and leave stored plays.
 */
#include <app/models/element_id.h>
#include <app/models/play.h>

#include <tests/support/doubles/fake_clock.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One input text and whether it must be held compactly. The near misses differ from a valid UUID
// in one respect each, such as case, braces or a shifted dash, because accepting one as a UUID
// would lose its exact spelling.
struct IdCase {
    const char* what;
    QString text;
    bool compact;
};

// Every text comes back exactly as given; only canonical UUID text is held as bytes.
const IdCase kIdCases[] = {
    {"generated identifier", u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"_s, true},
    {"sequential identifier", u"00000000-0000-4000-8000-000000000001"_s, true},
    {"all digits f", u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s, true},
    {"upper-case digits", u"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB"_s, false},
    {"mixed case", u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789aB"_s, false},
    {"braces", u"{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}"_s, false},
    {"dash out of place", u"6f1c2d3e4-a5b-4c6d-8e7f-0123456789ab"_s, false},
    {"letter beyond f", u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ag"_s, false},
    {"one character short", u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789a"_s, false},
    {"short name", u"pl1"_s, false},
    {"empty", QString(), false},
    {"non-Latin text", u"spieler-\u00e9\u4e2d"_s, false},
};

TEST(ElementIdTest, GivesBackEveryTextExactlyAndHoldsOnlyCanonicalUuidTextAsBytes)
{
    for (const IdCase& c : kIdCases) {
        SCOPED_TRACE(c.what);
        const ElementId id(c.text);
        EXPECT_EQ(id.toString(), c.text);
        EXPECT_EQ(QString(id), c.text);
        EXPECT_EQ(id.isCompact(), c.compact);
        EXPECT_EQ(id.isEmpty(), c.text.isEmpty());
        // Comparing with the text itself and with an identifier built from a view must agree with
        // the QString constructor, whichever form is held inside.
        EXPECT_TRUE(id == c.text);
        EXPECT_TRUE(id == ElementId(QStringView(c.text)));
    }
}

TEST(ElementIdTest, EqualsExactlyTheIdentifiersOfEqualText)
{
    QSet<ElementId> seen;
    for (const IdCase& a : kIdCases) {
        // Every text meets every other in both orders, so the same UUID in lower case, upper case
        // and braces must count as different identifiers.
        for (const IdCase& b : kIdCases) {
            SCOPED_TRACE(std::string(a.what) + " / " + b.what);
            const ElementId left(a.text);
            const ElementId right(b.text);
            EXPECT_EQ(left == right, a.text == b.text);
            EXPECT_EQ(left == b.text, a.text == b.text);
            EXPECT_EQ(left != right, a.text != b.text);
            if (a.text == b.text) {
                // Equal identifiers must hash alike under the same seed, or a QSet or QHash lookup
                // would miss an entry it holds.
                EXPECT_EQ(qHash(left, 7), qHash(right, 7));
            }
        }
        seen.insert(ElementId(a.text));
    }
    // The texts in the table are all different, so a smaller set would mean that two of them had
    // been taken for one identifier.
    EXPECT_EQ(seen.size(), std::size(kIdCases));
}

TEST(ElementIdTest, PlayElementsReadAndWriteTheirIdentifiersAsText)
{
    const platform::FakeClock clock;
    // Mixes both kinds of identifier. The route id ends in an upper-case A, which a trip through
    // QUuid would turn into lower case, and "QB-1" and "zone-1" are no UUIDs at all.
    const QByteArray stored = R"({"id": "p1",
      "players": [{"id": "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", "positionX": 0.25, "positionY": 0.5, "color": 1},
                  {"id": "QB-1", "positionX": 0.5, "positionY": 0.5, "color": 1}],
      "routes": [{"id": "00000000-0000-4000-8000-00000000000A", "playerId": "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab",
                  "points": [{"x": 0.25, "y": 0.5}, {"x": 0.3, "y": 0.2}], "color": 1}],
      "textLabels": [{"id": "0123abcd-0000-4000-8000-000000000000", "text": "Hot", "positionX": 0.1,
                      "positionY": 0.9, "color": 1}],
      "defenseShapes": [{"id": "zone-1", "positionX": 0.6, "positionY": 0.3, "color": 1}]})";
    const JsonReadResult<Play> read = Play::fromJson(QJsonDocument::fromJson(stored).object(), clock);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    const Play& play = read.value();
    EXPECT_EQ(play.players.at(0).id.toString(), u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"_s);
    EXPECT_EQ(play.players.at(1).id.toString(), u"QB-1"_s);
    EXPECT_EQ(play.routes.at(0).id.toString(), u"00000000-0000-4000-8000-00000000000A"_s);
    // The route must still point at its player after reading, so both fields have to yield equal
    // identifiers from the same text.
    EXPECT_EQ(play.routes.at(0).playerId, play.players.at(0).id);
    EXPECT_EQ(play.textLabels.at(0).id.toString(), u"0123abcd-0000-4000-8000-000000000000"_s);
    EXPECT_EQ(play.defenseShapes.at(0).id.toString(), u"zone-1"_s);

    const QJsonObject written = play.toJson();
    // Digs one text out of the written JSON. A missing list, index or key gives an empty string in
    // Qt, so it shows up as a failed comparison below.
    const auto idAt = [&](const char* list, int index, const char* key = "id") {
        return written.value(QLatin1StringView(list)).toArray().at(index).toObject().value(QLatin1StringView(key)).toString();
    };
    EXPECT_EQ(idAt("players", 0), u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"_s);
    EXPECT_EQ(idAt("players", 1), u"QB-1"_s);
    EXPECT_EQ(idAt("routes", 0), u"00000000-0000-4000-8000-00000000000A"_s);
    EXPECT_EQ(idAt("routes", 0, "playerId"), u"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"_s);
    EXPECT_EQ(idAt("textLabels", 0), u"0123abcd-0000-4000-8000-000000000000"_s);
    EXPECT_EQ(idAt("defenseShapes", 0), u"zone-1"_s);
}

} // namespace
