/*
 * Checks the sections that divide a tape's plays: reading and storing them, editing them, and the
 * flat list of header and play rows used by the editor. The edits take a list and return a new
 * one, and where nothing changes they hand back the same shared list, so a caller can detect that
 * cheaply. Most tests write sections as short text through sections() and compare through text(),
 * which undoes it.
 */
#include <app/models/film/tape_sections.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sections written as "a:x,y|b:z" (id, ":", play ids), titles empty.
QList<TapeSection> sections(const QString& text)
{
    QList<TapeSection> result;
    for (const QString& part : text.split(u'|')) {
        const qsizetype colon = part.indexOf(u':');
        const QString plays = part.mid(colon + 1);
        // Splitting an empty string would give one empty play id, so a section without plays needs
        // its own case.
        result.append(TapeSection{part.left(colon), QString(), plays.isEmpty() ? QStringList() : plays.split(u',')});
    }
    return result;
}

// Leaves out the titles, so comparisons made through it do not notice a changed title.
QString text(const QList<TapeSection>& list)
{
    QStringList parts;
    for (const TapeSection& section : list) {
        parts.append(section.id + u':' + section.playIds.join(u','));
    }
    return parts.join(u'|');
}

} // namespace

TEST(TapeSection, ReadsAMapWithANonEmptyId)
{
    // A read can end in three ways: a section, an ok result holding nullopt for an entry that is
    // no usable section, or an error.
    const auto read = [](const QVariant& value) { return TapeSection::fromMap(value); };
    EXPECT_EQ(read(QVariantMap{{u"id"_s, u"s1"_s}}).value(), (TapeSection{u"s1"_s, QString(), {}}));
    // An entry of playIds that is not text is dropped, and the others keep their order.
    EXPECT_EQ(read(QVariantMap{{u"id"_s, u"s1"_s}, {u"playIds"_s, QVariantList{u"a"_s, film_test::integer(2), u"b"_s}}}).value()->playIds,
              (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(read(QVariantMap{{u"id"_s, u""_s}}).value(), std::nullopt);
    EXPECT_EQ(read(QVariantMap{{u"id"_s, film_test::integer(1)}}).value(), std::nullopt);
    EXPECT_EQ(read(u"s1"_s).value(), std::nullopt);
    // A title of the wrong type fails the read, whereas an id of the wrong type above only gives
    // nullopt.
    EXPECT_FALSE(read(QVariantMap{{u"id"_s, u"s1"_s}, {u"title"_s, true}}).ok());

    const TapeSection section{u"s1"_s, u" Red zone "_s, {u"a"_s}};
    // The title is stored with its spaces and trimmed only for display, so the round trip is
    // exact.
    EXPECT_EQ(read(section.toMap()).value(), section);
    EXPECT_EQ(section.displayTitle(), u"Red zone"_s);
    EXPECT_FALSE(section.isUntitled());
    EXPECT_TRUE((TapeSection{u"s"_s, u"  "_s, {}}).isUntitled());
    EXPECT_EQ(section.copyWith(QStringList{u"b"_s}), (TapeSection{u"s1"_s, u" Red zone "_s, {u"b"_s}}));
    // nullopt keeps the plays, so the title can change alone.
    EXPECT_EQ(section.copyWith(std::nullopt, u"New"_s), (TapeSection{u"s1"_s, u"New"_s, {u"a"_s}}));
}

TEST(SectionsFromDoc, KeepsEachTapePlayOnceAndAppendsUnlistedPlaysToTheLastSection)
{
    // In the first case y is already in a, so b loses it, and w, listed nowhere, goes to the end
    // of b. A play the tape does not hold, such as "gone", is dropped, but its section stays even
    // when that empties it.
    const struct {
        QString written;
        QStringList cutIds;
        QString read;
    } cases[] = {
        {u"a:x,y|b:y,z"_s, {u"x"_s, u"y"_s, u"z"_s, u"w"_s}, u"a:x,y|b:z,w"_s},
        {u"a:x,x,gone|b:"_s, {u"x"_s, u"y"_s}, u"a:x|b:y"_s},
        {u"a:gone|b:x"_s, {u"x"_s}, u"a:|b:x"_s},
        // A play the tape holds twice but no section lists is appended once per repetition.
        {u"a:x"_s, {u"x"_s, u"y"_s, u"y"_s}, u"a:x,y,y"_s},
    };
    for (const auto& c : cases) {
        const DocumentReadResult<QList<TapeSection>> read = sectionsFromDoc(storedSections(sections(c.written)), c.cutIds);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(text(read.value()), c.read) << c.written.toStdString();
    }
    // Without stored sections, one section "main" takes all plays of the tape.
    EXPECT_EQ(text(sectionsFromDoc(QVariant(), {u"x"_s, u"y"_s}).value()), u"main:x,y"_s);
}

TEST(StoredSections, OneMapPerSectionThatReadsBackTheSame)
{
    const QList<TapeSection> written{{u"main"_s, QString(), {u"x"_s}}, {u"s2"_s, u"Red zone"_s, {u"y"_s, u"z"_s}}};
    const QVariantList stored = storedSections(written);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1), QVariant(QVariantMap{{u"id"_s, u"s2"_s}, {u"title"_s, u"Red zone"_s},
                                                 {u"playIds"_s, QVariantList{u"y"_s, u"z"_s}}}));
    // The flattened ids serve as the tape's plays; with fewer of them, the read would drop the
    // rest from the sections.
    EXPECT_EQ(sectionsFromDoc(stored, flattenSections(written)).value(), written);
}

TEST(AddPlaysToSection, AppendsOnlyNewPlays)
{
    const QList<TapeSection> two = sections(u"a:x|b:y"_s);
    // x is there already and the second z repeats the first, so only z and w are added, in the
    // order given.
    EXPECT_EQ(text(addPlaysToSection(two, u"a"_s, {u"z"_s, u"x"_s, u"z"_s, u"w"_s})), u"a:x,z,w|b:y"_s);
    // An unknown section id falls back to the last section, and below, with no sections at all, a
    // "main" is made.
    EXPECT_EQ(text(addPlaysToSection(two, u"nope"_s, {u"z"_s})), u"a:x|b:y,z"_s);
    EXPECT_EQ(text(addPlaysToSection({}, u"a"_s, {u"z"_s, u"w"_s, u"z"_s})), u"main:z,w"_s);
    // Nothing new: the very list given comes back.
    const QList<TapeSection> same = addPlaysToSection(two, u"a"_s, {u"y"_s, u"x"_s});
    // y sits in b, not in a, yet counts as present: a play is new only if no section of the tape
    // has it.
    EXPECT_TRUE(same.isSharedWith(two));
    EXPECT_EQ(addCutIds({u"a"_s, u"b"_s, u"a"_s}), (QStringList{u"a"_s, u"b"_s}));
}

TEST(RemovePlayFromSections, RemovesEveryOccurrenceAndKeepsEmptySections)
{
    EXPECT_EQ(text(removePlayFromSections(sections(u"a:x,y,x|b:x"_s), u"x"_s)), u"a:y|b:"_s);
    EXPECT_EQ(flattenSections(sections(u"a:x,y|b:|c:z"_s)), (QStringList{u"x"_s, u"y"_s, u"z"_s}));
}

TEST(MoveSection, MovesWithinTheListAndIgnoresBadIndices)
{
    const QList<TapeSection> three = sections(u"a:|b:|c:"_s);
    // The target is the index after the section has been taken out, so 0 to 2 puts a last. Targets
    // outside the list are clamped, 9 to the end and -3 to the start, but a bad source index moves
    // nothing.
    const struct {
        qsizetype from;
        qsizetype to;
        QString result;
    } cases[] = {
        {0, 2, u"b:|c:|a:"_s}, {2, 0, u"c:|a:|b:"_s}, {1, 9, u"a:|c:|b:"_s}, {1, -3, u"b:|a:|c:"_s},
        {-1, 0, u"a:|b:|c:"_s}, {3, 0, u"a:|b:|c:"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(moveSection(three, c.from, c.to)), c.result) << c.from << "->" << c.to;
    }
    EXPECT_TRUE(moveSection(three, 3, 0).isSharedWith(three));
}

TEST(FlattenForEditor, HeaderThenPlaysPerSection)
{
    // b has no plays but still gets its header row, so each section keeps a place in the list.
    const QList<TapeFlatItem> rows = flattenForEditor(sections(u"a:x,y|b:"_s));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.at(0).isHeader());
    EXPECT_EQ(rows.at(1).playId, u"x"_s);
    EXPECT_EQ(rows.at(2).section.id, u"a"_s);
    EXPECT_TRUE(rows.at(3).isHeader());
    EXPECT_EQ(rows.at(3).section.id, u"b"_s);
}

// Flat rows of "a:x,y|b:z|c:": 0 a, 1 x, 2 y, 3 b, 4 z, 5 c.
TEST(MoveFlatPlay, DropsThePlayUnderTheNearestHeaderAbove)
{
    const QList<TapeSection> start = sections(u"a:x,y|b:z|c:"_s);
    // Unlike in moveSection, the target counts rows before the play is taken out: 1 to 3 puts x in
    // front of row 3, which is right after y. The header above that gap decides the section, so 1
    // to 4 lands in b before z.
    const struct {
        qsizetype from;
        qsizetype to;
        QString result;
    } cases[] = {
        {1, 3, u"a:y,x|b:z|c:"_s},  // below y
        {1, 4, u"a:y|b:x,z|c:"_s},  // directly below b's header: first in b
        {4, 1, u"a:z,x,y|b:|c:"_s}, // directly below a's header
        {4, 6, u"a:x,y|b:|c:z"_s},  // below the last row: last in the last section
        {2, 99, u"a:x|b:z|c:y"_s},  // beyond the end is the end
        {4, 0, u"a:x,y|b:z|c:"_s},  // above the first header: nothing moves
        {0, 3, u"a:x,y|b:z|c:"_s},  // a header row: nothing moves
        {6, 1, u"a:x,y|b:z|c:"_s},  // no such row
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(moveFlatPlay(start, c.from, c.to)), c.result) << c.from << "->" << c.to;
    }
    // Both kinds of refused move, of a header row and to above the first header, return the list
    // itself.
    EXPECT_TRUE(moveFlatPlay(start, 0, 3).isSharedWith(start));
    EXPECT_TRUE(moveFlatPlay(start, 4, 0).isSharedWith(start));
    // Moving the only play of a section leaves that section empty.
    EXPECT_EQ(text(moveFlatPlay(sections(u"a:x|b:y"_s), 3, 2)), u"a:x,y|b:"_s);
}

TEST(NewSectionId, BaseThirtySixMicrosecondsUniqueWithinTheTape)
{
    // 36 * 36 + 35 is 1331, whose digits in base 36 are 1, 0 and 35, written "10z"; an "s" goes in
    // front.
    const platform::Timestamp now = platform::Timestamp::fromMicros(36 * 36 + 35);
    EXPECT_EQ(newSectionId(now, {}), u"s10z"_s);
    // s10z and the next number, s110, are both taken, so the id moves on to 1333, which is "111".
    EXPECT_EQ(newSectionId(now, sections(u"s10z:|s110:|main:"_s)), u"s111"_s);
}

TEST(SectionLabel, NumberCountAndTrimmedTitle)
{
    // The index counts from 0 and the label from 1. A title that is blank once trimmed drops its
    // separator too.
    EXPECT_EQ(sectionLabel(1, 3, u"  Red zone "_s), u"Section 2 of 3 · Red zone"_s);
    EXPECT_EQ(sectionLabel(0, 1, u"   "_s), u"Section 1 of 1"_s);
    EXPECT_EQ(sectionLabel(0, 2, QString()), u"Section 1 of 2"_s);
}
