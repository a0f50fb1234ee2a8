/*
 * Checks how PlayRoute reads and writes its JSON, above all the line style and the marks at the
 * ends of segments. routeJson builds a minimal stored route with a chosen number of points and
 * extra keys, and readRoute decodes it; the writing tests fill a PlayRoute directly and inspect
 * toJson. A route of n points has n - 1 segments, and the per-segment lists are matched to them by
 * index.
 */
#include <app/models/play_route.h>

#include <tests/support/doubles/fake_clock.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The extra text is the inside of a JSON object without its braces. It is parsed first and the
// fixed keys are inserted afterwards, so they win over the same keys in it. Text that does not
// parse leaves an empty object, and the case would then run without its extra keys.
QJsonObject routeJson(int pointCount, const char* extra)
{
    QJsonArray points;
    for (int i = 0; i < pointCount; ++i) {
        points.append(QJsonObject{{u"x"_s, 0.1 * i}, {u"y"_s, 0.5}});
    }
    QJsonObject json = QJsonDocument::fromJson(QByteArray("{") + extra + "}").object();
    json.insert(u"id"_s, u"r1"_s);
    json.insert(u"playerId"_s, u"pl1"_s);
    json.insert(u"points"_s, points);
    // This is 0xFF000000, opaque black, which exceeds a 32-bit signed int and is therefore given
    // as a double.
    json.insert(u"color"_s, 4278190080.0);
    return json;
}

// A route holds no times: the reader's clock is never read.
JsonReadResult<PlayRoute> readRoute(const QJsonObject& json)
{
    const platform::FakeClock clock;
    return PlayRoute::fromJson(json, clock);
}

// Naming the list type lets the cases mix tips and std::nullopt in braces. tips({}) is a list
// without entries, which is not the same as having no list.
QList<std::optional<LineTip>> tips(std::initializer_list<std::optional<LineTip>> list)
{
    return QList<std::optional<LineTip>>(list);
}

TEST(PlayRoute, LineStyleFallsBackToTheOlderKey)
{
    struct Case {
        const char* extra;
        LineStyle expected;
    };
    // A lineStyle with a value wins over lineType; a null one counts as missing and lets lineType
    // decide. With neither key the line is solid.
    const Case cases[] = {
        {R"("lineType": 1)", LineStyle::dashed},
        {"", LineStyle::solid},
        {R"("lineStyle": 2, "lineType": 1)", LineStyle::squiggly},
        {R"("lineStyle": null, "lineType": 1)", LineStyle::dashed},
    };
    for (const Case& c : cases) {
        const JsonReadResult<PlayRoute> read = readRoute(routeJson(2, c.extra));
        ASSERT_TRUE(read.ok()) << c.extra << read.error().toStdString();
        EXPECT_EQ(read.value().lineStyle, c.expected) << c.extra;
    }
    // A number outside the enumeration fails the read even under the older key; it does not fall
    // back to solid.
    EXPECT_FALSE(readRoute(routeJson(2, R"("lineType": 7)")).ok());
}

TEST(PlayRoute, RoutesWithoutSegmentTipsKeepTheirEndMarkOnTheLastSegment)
{
    struct Case {
        int points;
        const char* extra;
        std::optional<QList<std::optional<LineTip>>> expected;
        LineTip lineTip;
    };
    // Three points make two segments, so lineTip 2 becomes a gap followed by block, and lineTip 0
    // leaves two gaps. Fewer than two points have no segment and get no list. A stored list is
    // kept as it is, even where its last entry disagrees with lineTip; a null list counts as
    // missing.
    const Case cases[] = {
        {3, R"("lineTip": 2)", tips({std::nullopt, LineTip::block}), LineTip::block},
        {3, R"("lineTip": 0)", tips({std::nullopt, std::nullopt}), LineTip::none},
        {2, "", tips({LineTip::arrow}), LineTip::arrow},
        {1, R"("lineTip": 2)", std::nullopt, LineTip::block},
        {0, "", std::nullopt, LineTip::arrow},
        {3, R"("lineTip": 2, "segmentTips": [1, null])", tips({LineTip::arrow, std::nullopt}), LineTip::block},
        {3, R"("lineTip": 2, "segmentTips": null)", tips({std::nullopt, LineTip::block}), LineTip::block},
    };
    for (const Case& c : cases) {
        const JsonReadResult<PlayRoute> read = readRoute(routeJson(c.points, c.extra));
        ASSERT_TRUE(read.ok()) << c.extra << read.error().toStdString();
        EXPECT_EQ(read.value().segmentTips, c.expected) << c.points << " " << c.extra;
        EXPECT_EQ(read.value().lineTip, c.lineTip) << c.extra;
    }
}

TEST(PlayRoute, WrittenLineTipFollowsTheLastSegmentTip)
{
    struct Case {
        std::optional<QList<std::optional<LineTip>>> segmentTips;
        LineTip lineTip;
        int written;
    };
    // The last entry decides over the route's own lineTip: a gap or none there writes 0, block
    // writes 2. Without a last entry, in an empty or absent list, lineTip itself is written.
    const Case cases[] = {
        {tips({LineTip::arrow, std::nullopt}), LineTip::arrow, 0},
        {tips({std::nullopt, LineTip::block}), LineTip::arrow, 2},
        {tips({std::nullopt, LineTip::none}), LineTip::arrow, 0},
        {tips({}), LineTip::block, 2},
        {std::nullopt, LineTip::arrow, 1},
    };
    for (const Case& c : cases) {
        PlayRoute route{.id = u"r"_s, .playerId = u"p"_s, .points = {{0, 0}, {1, 1}, {2, 2}}, .color = QColor(Qt::black),
                        .lineTip = c.lineTip, .segmentTips = c.segmentTips};
        const QJsonObject json = route.toJson();
        EXPECT_EQ(json.value(u"lineTip"_s).toInt(), c.written);
    }
}

TEST(PlayRoute, PerSegmentListsRoundTripWithTheirGaps)
{
    PlayRoute route{.id = u"r"_s,
                    .playerId = u"p"_s,
                    .points = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}},
                    .color = QColor::fromRgba(0xFF102030),
                    .lineStyle = LineStyle::dashed,
                    .lineTip = LineTip::block,
                    .strokeWidth = 2.5,
                    .segmentStyles = QList<LineStyle>{LineStyle::squiggly, LineStyle::solid},
                    .segmentTips = tips({std::nullopt, LineTip::block}),
                    .segmentColors = QList<std::optional<QColor>>{std::nullopt, QColor::fromRgba(0x80FF0000)}};
    const QJsonObject json = route.toJson();
    // The gap has to be written as null; leaving it out would move the second segment's colour to
    // the first.
    EXPECT_TRUE(json.value(u"segmentColors"_s).toArray().at(0).isNull());
    const PlayRoute read = readRoute(json).value();
    EXPECT_EQ(read.points, route.points);
    EXPECT_EQ(read.segmentStyles, route.segmentStyles);
    EXPECT_EQ(read.segmentTips, route.segmentTips);
    // The second colour has alpha 0x80, so this also shows that translucency survives.
    EXPECT_EQ(read.segmentColors, route.segmentColors);
    EXPECT_EQ(read.strokeWidth, 2.5);
    EXPECT_EQ(read.color.rgba(), 0xFF102030u);
}

} // namespace
