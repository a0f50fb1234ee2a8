#include <app/models/film/film_cut.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(FilmCut, ReadsEveryKey)
{
    const QVariantMap data{{u"teamId"_s, u"t1"_s},          {u"gameId"_s, u"g1"_s},
                           {u"videoId"_s, u"v1"_s},         {u"startSec"_s, integer(12)},
                           {u"endSec"_s, 18.5},             {u"name"_s, u" Trips "_s},
                           {u"tags"_s, QVariantList{u"flag"_s, u"down_2"_s}},
                           {u"createdBy"_s, u"u1"_s},       {u"updatedBy"_s, u"u2"_s},
                           {u"createdAt"_s, film_test::stored(film_test::at(1))},
                           {u"updatedAt"_s, film_test::stored(film_test::at(2))},
                           {u"deleted"_s, true},            {u"side"_s, u"O"_s},
                           {u"downPinned"_s, integer(3)}};
    const DocumentReadResult<FilmCut> read = FilmCut::fromDoc(u"c1"_s, data);
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    const FilmCut& cut = read.value();
    EXPECT_EQ(cut.id, u"c1"_s);
    EXPECT_EQ(cut.teamId, u"t1"_s);
    EXPECT_EQ(cut.videoId, u"v1"_s);
    EXPECT_EQ(cut.startSec, 12.0);
    EXPECT_EQ(cut.endSec, 18.5);
    EXPECT_EQ(cut.tags, (QStringList{u"flag"_s, u"down_2"_s}));
    EXPECT_EQ(cut.updatedBy, u"u2"_s);
    EXPECT_EQ(cut.createdAt, film_test::at(1));
    EXPECT_EQ(cut.updatedAt, film_test::at(2));
    EXPECT_TRUE(cut.deleted);
    EXPECT_EQ(cut.side, u"O"_s);
    EXPECT_EQ(cut.downPinned, 3);
    EXPECT_EQ(cut.durationSec(), 6.5);
    EXPECT_EQ(cut.displayName(4), u"Trips"_s);
}

TEST(FilmCut, DeletedSideAndPinnedDownFallBackInsteadOfFailing)
{
    const struct {
        QVariant deleted;
        QVariant side;
        QVariant pinned;
        bool isDeleted;
        std::optional<QString> readSide;
        std::optional<int> readPinned;
    } cases[] = {
        {u"true"_s, u"o"_s, 2.9, false, std::nullopt, 2},
        {integer(1), integer(1), integer(5), false, std::nullopt, std::nullopt},
        {QVariant(), u"ST"_s, 0.5, false, u"ST"_s, std::nullopt},
        {false, u"D"_s, u"2"_s, false, u"D"_s, std::nullopt},
        {true, QVariantList{}, 4.99, true, std::nullopt, 4},
        {true, u"O"_s, std::numeric_limits<double>::quiet_NaN(), true, u"O"_s, std::nullopt},
        {true, u"O"_s, 1e300, true, u"O"_s, std::nullopt},
        {true, u"O"_s, -1.0, true, u"O"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const DocumentReadResult<FilmCut> read =
            FilmCut::fromDoc(u"c"_s, {{u"deleted"_s, c.deleted}, {u"side"_s, c.side}, {u"downPinned"_s, c.pinned}});
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value().deleted, c.isDeleted);
        EXPECT_EQ(read.value().side, c.readSide);
        EXPECT_EQ(read.value().downPinned, c.readPinned) << c.pinned.toString().toStdString();
    }
}

TEST(FilmCut, AMistypedKeyFailsTheReadNamingTheCutAndKey)
{
    const struct {
        const char* key;
        QVariant value;
        const char* message;
    } cases[] = {
        {"startSec", u"12"_s, R"(document "c9": "startSec" holds text, not a number)"},
        {"endSec", std::numeric_limits<double>::infinity(), R"(document "c9": "endSec" holds a number that is not finite)"},
        {"name", integer(3), R"(document "c9": "name" holds an integer, not text)"},
        {"tags", QVariantMap{}, R"(document "c9": "tags" holds a map, not a list)"},
        {"tags", QVariantList{u"a"_s, true}, R"(document "c9": "tags[1]" holds a boolean, not text)"},
        {"updatedAt", u"now"_s, R"(document "c9": "updatedAt" holds text, not a timestamp)"},
    };
    for (const auto& c : cases) {
        const DocumentReadResult<FilmCut> read = FilmCut::fromDoc(u"c9"_s, {{QString::fromLatin1(c.key), c.value}});
        ASSERT_FALSE(read.ok()) << c.key;
        EXPECT_EQ(read.error().message(), QString::fromUtf8(c.message));
    }
}

TEST(FilmCut, DurationNeverBelowZeroAndNamesByNumber)
{
    EXPECT_EQ(film_test::cut(u"c"_s, 20, 10).durationSec(), 0.0);
    FilmCut unnamed = film_test::cut(u"c"_s, 0, 1);
    unnamed.name = u"   "_s;
    EXPECT_EQ(unnamed.displayName(7), u"Play 7"_s);
    EXPECT_EQ(defaultPlayName(12), u"Play 12"_s);
    EXPECT_EQ(storedPlayName(u" Play 3 "_s, 3), QString());
    EXPECT_EQ(storedPlayName(u"Play 3"_s, 4), u"Play 3"_s);
    EXPECT_EQ(storedPlayName(u"  Sweep "_s, 1), u"Sweep"_s);
}

TEST(FormatCutTime, WholeSecondsAsMinutesOrHours)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {7, "0:07"},          {59.9, "0:59"},     {65, "1:05"},
        {3599.99, "59:59"}, {3600, "1:00:00"},   {3725, "1:02:05"},  {36000, "10:00:00"},
        {-3, "0:00"},      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCutTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}
