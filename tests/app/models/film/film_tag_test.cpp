/*
 * Checks that a tag without a stored label takes its document id as label, and that a mistyped
 * label or default flag fails the read.
 */
#include <app/models/film/film_tag.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FilmTag, LabelFallsBackToTheDocumentId)
{
    EXPECT_EQ(FilmTag::fromDoc(u"blitz"_s, {}).value().label, u"blitz"_s);
    EXPECT_EQ(FilmTag::fromDoc(u"t9"_s, {{u"label"_s, u"Blitz"_s}, {u"isDefault"_s, true}}).value().label, u"Blitz"_s);
    EXPECT_FALSE(FilmTag::fromDoc(u"t9"_s, {{u"isDefault"_s, u"yes"_s}}).ok());
    EXPECT_FALSE(FilmTag::fromDoc(u"t9"_s, {{u"label"_s, film_test::integer(3)}}).ok());
}
