/*
 * Follows film drawings through their whole life: a coach creates two, lists them by game, empties
 * one and deletes it, with the stored documents read back in between. A player's attempt to delete
 * is refused on the way.
 */
#include "film_team_fixture.h"

#include <app/services/film_drawings_service.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

class FilmDrawingsServiceTest : public FilmTeamFixture {
protected:
    FilmDrawingsService m_service{app()};
};

TEST_F(FilmDrawingsServiceTest, DrawingsAreCreatedUpdatedListedByTimeAndDeleted)
{
    signInAs("coach");
    AnnotationStroke stroke;
    stroke.points = {0.1, 0.2, 0.3, 0.4};
    const QString late = run(m_service.createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, u"c1"_s, 9.5, {stroke}));
    // Created second but placed earlier in the video, at 2.0 against 9.5, so a list in order of
    // creation would fail below. Without a cut, cutId is stored as null and not left out.
    const QString early = run(m_service.createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, std::nullopt, 2.0, {}));
    const QVariantMap stored = read(u"filmAnnotations/"_s + early);
    EXPECT_TRUE(stored.contains(u"cutId"_s));
    EXPECT_FALSE(stored.value(u"cutId"_s).isValid());
    EXPECT_EQ(stored.value(u"createdBy"_s).toString(), uid("coach"));
    EXPECT_EQ(read(u"filmAnnotations/"_s + late).value(u"strokes"_s).toList().first().toMap(), stroke.toMap());

    QList<FilmAnnotation> annotations = run(m_service.annotationsForGame(u"T1"_s, u"g1"_s));
    ASSERT_EQ(annotations.size(), 2);
    EXPECT_EQ(annotations.at(0).id, early);
    EXPECT_EQ(annotations.at(1).strokes.size(), 1);

    // The given strokes replace the stored ones, so an empty list clears the drawing but keeps its
    // document.
    run(m_service.updateAnnotation(late, {}));
    EXPECT_TRUE(read(u"filmAnnotations/"_s + late).value(u"strokes"_s).toList().isEmpty());
    signInAs("player");
    EXPECT_EQ(failure(m_service.deleteAnnotation(late)), kDenied);
    signInAs("coach");
    run(m_service.deleteAnnotation(late));
    EXPECT_FALSE(exists(u"filmAnnotations/"_s + late));
}
