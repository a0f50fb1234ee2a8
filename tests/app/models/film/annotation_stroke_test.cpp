#include <app/models/film/annotation_stroke.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using film_test::integer;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(AnnotationStroke, ReadsWithDefaultsAndKnownToolsOnly)
{
    const AnnotationStroke plain = AnnotationStroke::fromMap({{u"tool"_s, u"marker"_s}}).value();
    EXPECT_EQ(plain.tool, u"pen"_s);
    EXPECT_EQ(plain.color, u"#FFEB3B"_s);
    EXPECT_EQ(plain.width, 4.0);
    EXPECT_TRUE(plain.isEmpty());

    const AnnotationStroke arrow = AnnotationStroke::fromMap(
        {{u"tool"_s, u"arrow"_s}, {u"color"_s, u"#FF0000"_s}, {u"width"_s, integer(6)},
         {u"points"_s, QVariantList{0.1, 0.2, integer(1), 0.5, 0.9}}}).value();
    EXPECT_EQ(arrow.tool, u"arrow"_s);
    EXPECT_EQ(arrow.width, 6.0);
    EXPECT_EQ(arrow.pointCount(), 2);
    EXPECT_EQ(arrow.first(), QPointF(0.1, 0.2));
    EXPECT_EQ(arrow.last(), QPointF(0.5, 0.9));
}

TEST(AnnotationStroke, EveryPointMustBeAFiniteNumber)
{
    const DocumentReadResult<AnnotationStroke> text = AnnotationStroke::fromMap({{u"points"_s, QVariantList{0.1, u"x"_s}}});
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(), uR"("points[1]" holds text, not a number)"_s);
    EXPECT_FALSE(AnnotationStroke::fromMap({{u"points"_s, QVariantList{0.1, kNaN}}}).ok());
    EXPECT_FALSE(AnnotationStroke::fromMap({{u"width"_s, kInf}}).ok());
}

TEST(AnnotationStroke, WritesItsFourKeysAndNeverANonFiniteNumber)
{
    const AnnotationStroke stroke{u"line"_s, u"#00FF00"_s, 3.0, {0.1, 0.2, 0.3, 0.4}};
    EXPECT_EQ(stroke.toMap(), (QVariantMap{{u"tool"_s, u"line"_s}, {u"color"_s, u"#00FF00"_s}, {u"width"_s, 3.0},
                                           {u"points"_s, QVariantList{0.1, 0.2, 0.3, 0.4}}}));
    EXPECT_EQ(AnnotationStroke::fromMap(stroke.toMap()).value().points, stroke.points);

    // A surface of no size normalises to NaN and infinity: such points are left out.
    const AnnotationStroke broken{u"pen"_s, u"#00FF00"_s, kNaN, {0.1, 0.2, kNaN, 0.4, 0.5, kInf, 0.7, 0.8}};
    const QVariantMap written = broken.toMap();
    EXPECT_EQ(written.value(u"width"_s), QVariant(4.0));
    EXPECT_EQ(written.value(u"points"_s), QVariant(QVariantList{0.1, 0.2, 0.7, 0.8}));
}

TEST(SimplifyPoints, ThinsAFreshStrokeByDistance)
{
    const struct {
        QList<double> drawn;
        QList<double> kept;
    } cases[] = {
        // Close points go; the last point of the list always stays.
        {{0, 0, 0.001, 0.001, 0.002, 0.002}, {0, 0, 0.002, 0.002}},
        // Four values (two points) come back unchanged.
        {{0, 0, 0.001, 0.001}, {0, 0, 0.001, 0.001}},
        // Far enough from the last kept point, measured from the point kept, not the one before.
        {{0, 0, 0.003, 0, 0.005, 0, 0.006, 0}, {0, 0, 0.005, 0, 0.006, 0}},
        // A trailing odd value is dropped and the last complete point must then be far enough.
        {{0, 0, 0.001, 0.001, 0.5}, {0, 0}},
        {{0, 0, 0.01, 0.01, 0.5}, {0, 0, 0.01, 0.01}},
        // Points holding a value that is not a finite number are left out first.
        {{0, 0, kNaN, 0.5, 0.1, 0.1, 0.2, kInf}, {0, 0, 0.1, 0.1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simplifyPoints(c.drawn), c.kept) << c.drawn.size();
    }
}
