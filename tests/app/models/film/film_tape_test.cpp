/*
 * Checks how a tape is read from a document map and how its sections relate to its flat list of
 * cut ids. Some keys are lenient and fall back to a default, while others fail the read with an
 * error that gives the path to the bad value. When no usable section is stored, a single section
 * with the id "main" takes over all the cut ids. Copying with new sections goes the other way and
 * rebuilds the cut ids from them.
 */
#include <app/models/film/film_tape.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

namespace {

// Builds one stored section entry. The id is a QVariant so that a test can store one of the wrong
// type, and an invalid title leaves the key out altogether, as in a section that has no title.
QVariantMap section(const QVariant& id, const QVariantList& playIds, const QVariant& title = QVariant())
{
    QVariantMap map{{u"id"_s, id}, {u"playIds"_s, playIds}};
    if (title.isValid()) {
        map.insert(u"title"_s, title);
    }
    return map;
}

} // namespace

TEST(FilmTape, ReadsItsKeysAndDerivedValues)
{
    const QVariantMap data{{u"teamId"_s, u"t1"_s},
                           {u"title"_s, u"  Week 3 "_s},
                           {u"cutIds"_s, QVariantList{u"a"_s, u"b"_s}},
                           {u"sections"_s, QVariantList{section(u"s1"_s, {u"a"_s, u"b"_s}, u"Openers"_s)}},
                           {u"published"_s, true},
                           {u"publishedAt"_s, film_test::stored(film_test::at(50))},
                           {u"createdBy"_s, u"u1"_s},
                           {u"notes"_s, u"Watch the guards"_s},
                           {u"mode"_s, u"recorded"_s}};
    const DocumentReadResult<FilmTape> read = FilmTape::fromDoc(u"tape1"_s, data);
    // Stops the test on a failed read, because value() below needs a successful one.
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    const FilmTape& tape = read.value();
    EXPECT_EQ(tape.id, u"tape1"_s);
    EXPECT_EQ(tape.displayTitle(), u"Week 3"_s);
    EXPECT_EQ(tape.length(), 2);
    EXPECT_TRUE(tape.isRecorded());
    EXPECT_TRUE(tape.published);
    EXPECT_EQ(tape.publishedAt, film_test::at(50));
    EXPECT_TRUE(tape.hasStoredSections);
    EXPECT_EQ(tape.sections, (QList<TapeSection>{{u"s1"_s, u"Openers"_s, {u"a"_s, u"b"_s}}}));
}

TEST(FilmTape, DefaultsOfAnEmptyDocument)
{
    const FilmTape tape = FilmTape::fromDoc(u"tape1"_s, {}).value();
    EXPECT_EQ(tape.displayTitle(), u"Untitled tape"_s);
    EXPECT_EQ(tape.mode, u"cuts"_s);
    EXPECT_FALSE(tape.published);
    EXPECT_FALSE(tape.hasStoredSections);
    EXPECT_EQ(tape.sections, (QList<TapeSection>{{u"main"_s, QString(), {}}}));
    // Mode is lenient: wrong case, a wrong type and empty text each read as "cuts" without
    // failing.
    for (const QVariant& mode : {QVariant(u"RECORDED"_s), QVariant(integer(1)), QVariant(u""_s)}) {
        EXPECT_EQ(FilmTape::fromDoc(u"t"_s, {{u"mode"_s, mode}}).value().mode, u"cuts"_s);
    }
    EXPECT_FALSE(FilmTape::fromDoc(u"t"_s, {{u"published"_s, u"true"_s}}).value().published);
}

TEST(FilmTape, SectionsFallBackToOneMainSection)
{
    const QVariantList cutIds{u"x"_s, u"y"_s};
    const struct {
        QVariant sections;
        bool hasStored;
    } cases[] = {
        {QVariant(), false},
        {u"main"_s, false},
        {QVariantMap{}, false},
        {QVariantList{}, true},
        {QVariantList{section(u""_s, {u"x"_s}), section(integer(3), {u"x"_s}), u"s"_s, QVariantMap{{u"playIds"_s, QVariantList{}}}}, true},
    };
    // hasStoredSections tells whether the key held a list, not whether a section came out of it.
    // The last row's entries have an empty id, an integer id, no map at all and no id, so all four
    // are dropped and the fallback applies, yet the flag is true.
    for (const auto& c : cases) {
        QVariantMap data{{u"cutIds"_s, cutIds}};
        if (c.sections.isValid()) {
            data.insert(u"sections"_s, c.sections);
        }
        const FilmTape tape = FilmTape::fromDoc(u"t"_s, data).value();
        EXPECT_EQ(tape.sections, (QList<TapeSection>{{u"main"_s, QString(), {u"x"_s, u"y"_s}}}));
        EXPECT_EQ(tape.hasStoredSections, c.hasStored);
    }
}

TEST(FilmTape, MistypedKeysFailTheRead)
{
    const struct {
        QVariantMap data;
        const char* key;
    } cases[] = {
        {{{u"title"_s, integer(1)}}, "title"},
        {{{u"notes"_s, QVariantList{}}}, "notes"},
        {{{u"cutIds"_s, u"a,b"_s}}, "cutIds"},
        {{{u"cutIds"_s, QVariantList{u"a"_s, integer(2)}}}, "cutIds[1]"},
        {{{u"updatedAt"_s, integer(5)}}, "updatedAt"},
        {{{u"sections"_s, QVariantList{section(u"s1"_s, {}, integer(4))}}}, "sections[0].title"},
        {{{u"sections"_s, QVariantList{section(u"s1"_s, {}), QVariantMap{{u"id"_s, u"s2"_s}, {u"playIds"_s, u"a"_s}}}}}, "sections[1].playIds"},
    };
    // The error key is a path with zero-based indexes: the integer in second place of cutIds is
    // reported as "cutIds[1]", and the text stored as playIds of the second section as
    // "sections[1].playIds".
    for (const auto& c : cases) {
        const DocumentReadResult<FilmTape> read = FilmTape::fromDoc(u"tape9"_s, c.data);
        ASSERT_FALSE(read.ok()) << c.key;
        EXPECT_EQ(read.error().key, QString::fromLatin1(c.key));
        EXPECT_EQ(read.error().document, u"tape9"_s);
    }
    // A mistyped title in an entry without a valid id is dropped with the entry.
    EXPECT_TRUE(FilmTape::fromDoc(u"t"_s, {{u"sections"_s, QVariantList{section(u""_s, {}, integer(4))}}}).ok());
}

TEST(FilmTape, CopyWithSectionsFlattensThePlays)
{
    FilmTape tape = film_test::tape({u"a"_s});
    tape.title = u"Keep"_s;
    // The cut ids follow section order, so b from s1 and then c, a from s2 give b, c, a, and the
    // tape's former list is replaced.
    const FilmTape copy = tape.copyWithSections({{u"s1"_s, u"One"_s, {u"b"_s}}, {u"s2"_s, QString(), {u"c"_s, u"a"_s}}});
    EXPECT_EQ(copy.cutIds, (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_TRUE(copy.hasStoredSections);
    EXPECT_EQ(copy.title, u"Keep"_s);
    EXPECT_EQ(copy.sections.size(), 2);
}
