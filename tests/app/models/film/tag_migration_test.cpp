/*
 * Checks how older tags are replaced by system tags. legacyTagTarget picks a target from a tag's
 * label, legacyTagMap collects the targets by old id, and migrateCutTags applies that map to the
 * tags of one cut. A tag without a target stays out of the map, and a cut with nothing to replace
 * gives nullopt, so callers can tell it from a changed one.
 */
#include <app/models/film/tag_migration.h>
#include <app/models/film/tag_migration_result.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LegacyTagTarget, LabelsNamingADownOrTheRedZone)
{
    // Case, spacing, hyphens and underscores do not matter, but the whole label must name the
    // down: "1st down gained" and "4th and 1" get no target. Neither does a tag that already has a
    // system id, which would otherwise map to itself.
    const struct {
        QString id;
        QString label;
        std::optional<QString> target;
    } cases[] = {
        {u"t1"_s, u"third  down"_s, u"down_3"_s},
        {u"t2"_s, u"3rd-down"_s, u"down_3"_s},
        {u"t3"_s, u" 1ST Down "_s, u"down_1"_s},
        {u"t4"_s, u"second_down"_s, u"down_2"_s},
        {u"t5"_s, u"Fourthdown"_s, u"down_4"_s},
        {u"t6"_s, u"red zone"_s, u"red_zone"_s},
        {u"t7"_s, u"Red_Zone"_s, u"red_zone"_s},
        {u"t8"_s, u"RED-ZONE"_s, u"red_zone"_s},
        {u"red_zone"_s, u"Red Zone"_s, std::nullopt},
        {u"down_2"_s, u"2nd down"_s, std::nullopt},
        {u"t9"_s, u"4th and 1"_s, std::nullopt},
        {u"t10"_s, u"Flag"_s, std::nullopt},
        {u"t11"_s, u"1st down gained"_s, std::nullopt},
        {u"t12"_s, u"5th down"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(legacyTagTarget(FilmTag{c.id, c.label}), c.target) << c.label.toStdString();
    }
    EXPECT_EQ(normalizedTagLabel(u"  Third \t  Down "_s), u"third down"_s);
}

TEST(LegacyTagMap, OnlyTagsWithATarget)
{
    const QHash<QString, QString> map =
        legacyTagMap({FilmTag{u"a"_s, u"3rd down"_s}, FilmTag{u"b"_s, u"Blitz"_s}, FilmTag{u"c"_s, u"redzone"_s}});
    EXPECT_EQ(map, (QHash<QString, QString>{{u"a"_s, u"down_3"_s}, {u"c"_s, u"red_zone"_s}}));
}

TEST(MigrateCutTags, MapsTagsOnceAndPinsTheFirstDown)
{
    // a and b share the target down_3, so a cut with both keeps it once, at the place of the
    // first.
    const QHash<QString, QString> map{{u"a"_s, u"down_3"_s}, {u"b"_s, u"down_3"_s}, {u"c"_s, u"down_1"_s}, {u"r"_s, u"red_zone"_s}};
    // The first field is the down to set, here 3 from down_3.
    EXPECT_EQ(migrateCutTags({u"a"_s, u"x"_s, u"b"_s}, map, std::nullopt), (CutTagMigration{3, {u"down_3"_s, u"x"_s}}));
    // The cut already has a down, so nullopt leaves that alone while the tags still change.
    EXPECT_EQ(migrateCutTags({u"a"_s, u"x"_s, u"b"_s}, map, 2), (CutTagMigration{std::nullopt, {u"down_3"_s, u"x"_s}}));
    // The first down in tag order wins: red_zone gives none, then c gives 1 before a could give 3.
    EXPECT_EQ(migrateCutTags({u"r"_s, u"c"_s, u"a"_s}, map, std::nullopt),
              (CutTagMigration{1, {u"red_zone"_s, u"down_1"_s, u"down_3"_s}}));
    // Replacing r only repeats red_zone, so one is dropped; that still counts as a change.
    EXPECT_EQ(migrateCutTags({u"r"_s, u"red_zone"_s}, map, std::nullopt), (CutTagMigration{std::nullopt, {u"red_zone"_s}}));
    // down_3 is already a system tag and not a key of the map, so nothing changes and no down is
    // set from it.
    EXPECT_EQ(migrateCutTags({u"x"_s, u"down_3"_s}, map, std::nullopt), std::nullopt);
    EXPECT_EQ(migrateCutTags({}, map, std::nullopt), std::nullopt);
}

TEST(TagMigrationResult, ChangedWhenSomethingWasRemovedOrRewritten)
{
    EXPECT_FALSE((TagMigrationResult{{}, 0, u"already migrated"_s}).changed());
    EXPECT_TRUE((TagMigrationResult{{u"a"_s}, 0, std::nullopt}).changed());
    EXPECT_TRUE((TagMigrationResult{{}, 2, std::nullopt}).changed());
}
