/*
 * Checks how a FilmCut is read from a stored map, how its name, duration and time texts are
 * derived, and when two cuts are equal. Reading treats keys in two ways: deleted, side, downPinned
 * and playId fall back on unusable content, while keys such as startSec, name, tags and updatedAt
 * make the whole read fail with a message. The tests therefore look at ok() before they take
 * value(). Tables of cases drive several tests, with a fresh map or cut built for each row so that
 * no row affects the next.
 */
#include <app/models/film/film_cut.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(FilmCut, ReadsEveryKey)
{
    // One time is stored as an integer and the other as a double, and both must arrive as plain
    // seconds, which gives a duration of 18.5 - 12 = 6.5. The blanks around Trips are there for
    // displayName, which trims them and ignores the number 4 because the name is not blank.
    const QVariantMap data{{u"teamId"_s, u"t1"_s},          {u"gameId"_s, u"g1"_s},
                           {u"videoId"_s, u"v1"_s},         {u"startSec"_s, integer(12)},
                           {u"endSec"_s, 18.5},             {u"name"_s, u" Trips "_s},
                           {u"tags"_s, QVariantList{u"flag"_s, u"down_2"_s}},
                           {u"createdBy"_s, u"u1"_s},       {u"updatedBy"_s, u"u2"_s},
                           {u"createdAt"_s, film_test::stored(film_test::at(1))},
                           {u"updatedAt"_s, film_test::stored(film_test::at(2))},
                           {u"deleted"_s, true},            {u"side"_s, u"O"_s},
                           {u"downPinned"_s, integer(3)}, {u"playId"_s, u"p7"_s}};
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
    EXPECT_EQ(cut.playId, u"p7"_s);
    EXPECT_EQ(cut.durationSec(), 6.5);
    EXPECT_EQ(cut.displayName(4), u"Trips"_s);
}

TEST(FilmCut, DeletedSideAndPinnedDownFallBackInsteadOfFailing)
{
    // Only a real boolean true marks a cut as deleted; the text "true" and the integer 1 do not. A
    // side must match exactly, so a lower-case o is dropped. A pinned down must be a number that
    // lands in 1 to 4 once its fraction is cut off: 2.9 gives 2 and 4.99 gives 4, but 0.5 gives 0
    // and is dropped. NaN and 1e300 have no int value, so they must be sorted out before a
    // conversion.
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
        // The map holds just these three keys, so the read must also succeed when the times, the
        // name and the rest are absent.
        const DocumentReadResult<FilmCut> read =
            FilmCut::fromDoc(u"c"_s, {{u"deleted"_s, c.deleted}, {u"side"_s, c.side}, {u"downPinned"_s, c.pinned}});
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value().deleted, c.isDeleted);
        EXPECT_EQ(read.value().side, c.readSide);
        EXPECT_EQ(read.value().downPinned, c.readPinned) << c.pinned.toString().toStdString();
    }
}

TEST(FilmCut, ALinkedPlayIsATextAndAnythingElseReadsAsNoLink)
{
    const struct {
        QVariant stored;
        std::optional<QString> read;
    } cases[] = {
        {u"p1"_s, u"p1"_s},   {QVariant(), std::nullopt}, {QString(), std::nullopt},
        {integer(7), std::nullopt}, {QVariantMap{{u"id"_s, u"p1"_s}}, std::nullopt},
    };
    for (const auto& c : cases) {
        QVariantMap data{{u"startSec"_s, 1.0}, {u"endSec"_s, 2.0}};
        // An invalid QVariant stands for a document without the key. The null QString is a valid
        // variant and is inserted, so an absent key and an empty text are both covered, and both
        // mean no link.
        if (c.stored.isValid()) {
            data.insert(u"playId"_s, c.stored);
        }
        const DocumentReadResult<FilmCut> read = FilmCut::fromDoc(u"c"_s, data);
        ASSERT_TRUE(read.ok()) << c.stored.toString().toStdString();
        EXPECT_EQ(read.value().playId, c.read) << c.stored.toString().toStdString();
    }
}

TEST(FilmCut, AMistypedKeyFailsTheReadNamingTheCutAndKey)
{
    // Each document holds a single key, so the message can come from nothing else. It quotes the
    // document id and the key, and for a list also the position: in the list of "a" and true the
    // second element is wrong, hence tags[1].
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
    // The end lies ten seconds before the start, and the difference is held at zero instead of
    // becoming -10.
    EXPECT_EQ(film_test::cut(u"c"_s, 20, 10).durationSec(), 0.0);
    FilmCut unnamed = film_test::cut(u"c"_s, 0, 1);
    unnamed.name = u"   "_s;
    EXPECT_EQ(unnamed.displayName(7), u"Play 7"_s);
    EXPECT_EQ(defaultPlayName(12), u"Play 12"_s);
    // A name equal to the default for its own number is stored as empty, after trimming. Since
    // displayName numbers a blank name by its argument, such a cut follows its current number.
    // "Play 3" on play 4 is not the default there and is kept as a name.
    EXPECT_EQ(storedPlayName(u" Play 3 "_s, 3), QString());
    EXPECT_EQ(storedPlayName(u"Play 3"_s, 4), u"Play 3"_s);
    EXPECT_EQ(storedPlayName(u"  Sweep "_s, 1), u"Sweep"_s);
}

TEST(FormatCutTime, WholeSecondsAsMinutesOrHours)
{
    // Fractions are cut off, never rounded, so 3599.99 stays at 59:59 and does not tip over into
    // an hour. For 3725 the parts are 3600 + 2 * 60 + 5, giving 1:02:05. Negative, NaN and
    // infinite input read as zero. A finite but huge value is capped instead: the text for 1e20
    // shows 2.5e12 hours, which is 9e15 seconds, a count that still fits a 64-bit integer.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {7, "0:07"},          {59.9, "0:59"},     {65, "1:05"},
        {3599.99, "59:59"}, {3600, "1:00:00"},   {3725, "1:02:05"},  {36000, "10:00:00"},
        {-3, "0:00"},      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {600, "10:00"},    {3661, "1:01:01"},    {360000, "100:00:00"}, {3659.5, "1:00:59"},
        {std::numeric_limits<double>::infinity(), "0:00"}, {1e20, "2500000000000:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCutTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(FilmCut, EqualOnlyWhenEveryFieldIsEqual)
{
    FilmCut base;
    base.id = u"c1"_s;
    base.teamId = u"T1"_s;
    base.gameId = u"g1"_s;
    base.videoId = u"v1"_s;
    base.startSec = 8.0;
    base.endSec = 14.0;
    base.name = u"Sweep"_s;
    base.tags = {u"down_2"_s, u"blitz"_s};
    base.createdBy = u"coach"_s;
    base.updatedBy = u"coach"_s;
    base.createdAt = platform::Timestamp::fromMSecs(1000);
    base.updatedAt = platform::Timestamp::fromMSecs(2000);
    base.side = u"O"_s;
    base.downPinned = 2;

    // The same values in texts of their own, not shared with the base's.
    const auto own = [](const QString& text) { return QString::fromStdU16String(text.toStdU16String()); };
    // The copy also takes over the fields not replaced below, such as the times and the pinned
    // down, so just the text storage differs from the base.
    FilmCut separate = base;
    separate.id = own(base.id);
    separate.teamId = own(base.teamId);
    separate.gameId = own(base.gameId);
    separate.videoId = own(base.videoId);
    separate.name = own(base.name);
    separate.tags = {own(base.tags.at(0)), own(base.tags.at(1))};
    separate.createdBy = own(base.createdBy);
    separate.updatedBy = own(*base.updatedBy);
    separate.side = own(*base.side);
    // QString copies share their storage, and a comparison may take equal pointers as a shortcut.
    // This makes sure the next check really compares characters; the copy after it covers the
    // shared case.
    ASSERT_NE(separate.id.constData(), base.id.constData());
    EXPECT_TRUE(separate == base);
    EXPECT_TRUE(FilmCut(base) == base);

    // Each change touches one field and must be enough to break equality. Several are chosen to be
    // easily missed: an id of the same length, an author differing in the last letter, the same
    // tags in another order, a timestamp one millisecond later, and an empty side as opposed to no
    // side at all.
    const struct {
        const char* what;
        std::function<void(FilmCut&)> change;
    } cases[] = {
        {"id of the same length", [](FilmCut& cut) { cut.id = u"c2"_s; }},
        {"team", [](FilmCut& cut) { cut.teamId = u"T2"_s; }},
        {"game", [](FilmCut& cut) { cut.gameId = u"g2"_s; }},
        {"video", [](FilmCut& cut) { cut.videoId = u"v2"_s; }},
        {"start", [](FilmCut& cut) { cut.startSec = 8.5; }},
        {"end", [](FilmCut& cut) { cut.endSec = 13.0; }},
        {"name", [](FilmCut& cut) { cut.name = u"Sweeps"_s; }},
        {"tag order", [](FilmCut& cut) { cut.tags = {u"blitz"_s, u"down_2"_s}; }},
        {"author", [](FilmCut& cut) { cut.createdBy = u"coacj"_s; }},
        {"editor gone", [](FilmCut& cut) { cut.updatedBy.reset(); }},
        {"editor", [](FilmCut& cut) { cut.updatedBy = u"other"_s; }},
        {"created", [](FilmCut& cut) { cut.createdAt.reset(); }},
        {"updated", [](FilmCut& cut) { cut.updatedAt = platform::Timestamp::fromMSecs(2001); }},
        {"deleted", [](FilmCut& cut) { cut.deleted = true; }},
        {"side", [](FilmCut& cut) { cut.side = u"D"_s; }},
        {"no side", [](FilmCut& cut) { cut.side.reset(); }},
        {"empty side", [](FilmCut& cut) { cut.side = QString(); }},
        {"pinned down", [](FilmCut& cut) { cut.downPinned = 3; }},
        {"no pinned down", [](FilmCut& cut) { cut.downPinned.reset(); }},
        {"linked play", [](FilmCut& cut) { cut.playId = u"p1"_s; }},
    };
    for (const auto& testCase : cases) {
        // Starting again from the base keeps the changes from adding up, which would let an
        // earlier difference hide a field that is not compared.
        FilmCut changed = base;
        testCase.change(changed);
        // Both directions are checked so that an optional set on one side alone is noticed
        // whichever operand holds it.
        EXPECT_FALSE(changed == base) << testCase.what;
        EXPECT_FALSE(base == changed) << testCase.what;
        // Compared with the cut whose texts have their own storage, the result must be the same,
        // and operator!= must agree with operator==.
        EXPECT_TRUE(changed != separate) << testCase.what;
    }
}
