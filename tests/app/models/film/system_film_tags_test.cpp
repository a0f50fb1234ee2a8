/*
 * Pins the ids, labels and order of the system tags, and which of them count as derived.
 */
#include <app/models/film/system_film_tags.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SystemFilmTags, SevenTagsWithFixedIdsAndLabels)
{
    const std::pair<const char*, const char*> expected[] = {
        {"down_1", "1st"}, {"down_2", "2nd"}, {"down_3", "3rd"}, {"down_4", "4th"},
        {"first_down_gained", "1st down gained"}, {"flag", "Flag"}, {"red_zone", "Red Zone"},
    };
    // Stops the test here if the sizes differ, since the loop below indexes both tables together.
    ASSERT_EQ(systemTagLabels.size(), std::size(expected));
    for (std::size_t i = 0; i < systemTagLabels.size(); ++i) {
        EXPECT_EQ(QString(systemTagLabels[i].id), QString::fromLatin1(expected[i].first));
        EXPECT_EQ(QString(systemTagLabels[i].label), QString::fromLatin1(expected[i].second));
        EXPECT_TRUE(isSystemTagId(QString(systemTagLabels[i].id)));
    }
    EXPECT_EQ(systemTagLabel(u"red_zone"_s), u"Red Zone"_s);
    // An unknown id gives no label at all, not an empty one.
    EXPECT_EQ(systemTagLabel(u"blitz"_s), std::nullopt);
    // The derived ones are a subset: flag and red_zone are system tags too, yet not derived.
    EXPECT_TRUE(isDerivedTagId(u"first_down_gained"_s));
    EXPECT_TRUE(isDerivedTagId(u"down_4"_s));
    EXPECT_FALSE(isDerivedTagId(u"flag"_s));
    EXPECT_FALSE(isDerivedTagId(u"red_zone"_s));
}
