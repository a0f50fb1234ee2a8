/*
 * Checks how film annotations are read from document maps and how one is picked for a given time.
 * Reading goes from a QVariantMap through fromDoc to a result that holds either a value or an
 * error message. The lookup runs a table of times against two fixed annotations and compares the
 * ids found.
 */
#include <app/models/film/film_annotation.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

FilmAnnotation annotation(const QString& id, double timeSec)
{
    return FilmAnnotation{id, timeSec, {}};
}

} // namespace

TEST(FilmAnnotation, ReadsTimeAndStrokes)
{
    const QVariantMap data{{u"timeSec"_s, film_test::integer(12)},
                           {u"strokes"_s, QVariantList{QVariantMap{{u"tool"_s, u"circle"_s}}}},
                           {u"gameId"_s, u"g1"_s},
                           {u"updatedAt"_s, film_test::stored(film_test::at(5))}};
    const FilmAnnotation read = FilmAnnotation::fromDoc(u"a1"_s, data).value();
    EXPECT_EQ(read.id, u"a1"_s);
    EXPECT_EQ(read.timeSec, 12.0);
    ASSERT_EQ(read.strokes.size(), 1);
    EXPECT_EQ(read.strokes.at(0).tool, u"circle"_s);

    // The message must give the path down to the faulty value, with the list index as well as the
    // key inside the stroke.
    const DocumentReadResult<FilmAnnotation> badStroke =
        FilmAnnotation::fromDoc(u"a1"_s, {{u"strokes"_s, QVariantList{QVariantMap{{u"width"_s, u"4"_s}}}}});
    ASSERT_FALSE(badStroke.ok());
    EXPECT_EQ(badStroke.error().message(), uR"(document "a1": "strokes[0].width" holds text, not a number)"_s);
    EXPECT_FALSE(FilmAnnotation::fromDoc(u"a1"_s, {{u"cutId"_s, film_test::integer(3)}}).ok());
}

TEST(AnnotationAt, NearestWithinTheToleranceEarlierOnTies)
{
    // The time 10.125 lies exactly 0.125 from both entries, and these fractions are exact in
    // binary, so the tie is real and goes to the earlier one. At 10.5 the nearest is 0.25 away,
    // which the default tolerance rejects.
    const QList<FilmAnnotation> annotations{annotation(u"a"_s, 10.0), annotation(u"b"_s, 10.25)};
    const struct {
        double t;
        double tolerance;
        std::optional<QString> id;
    } cases[] = {
        {10.125, kAnnotationTolerance, u"a"_s},
        {10.5, kAnnotationTolerance, std::nullopt},
        {10.35, kAnnotationTolerance, u"b"_s},
        {10.0, 0.01, u"a"_s},
        {10.02, 0.01, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), kAnnotationTolerance, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FilmAnnotation> found = annotationAt(annotations, c.t, c.tolerance);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.t;
    }
    EXPECT_EQ(annotationAt({}, 1.0), std::nullopt);
}
