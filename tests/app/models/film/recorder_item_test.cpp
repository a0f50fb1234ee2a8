// The take recorder's items: which items a tape gives, their names, and the colours of the
// drawing dots.

#include <app/models/film/recorder_item.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The first section lists "gone", which loadedCuts() lacks, and has spaces around its title; the
// second has no title.
FilmTape twoSectionTape()
{
    FilmTape tape;
    tape.id = u"tape1"_s;
    tape.sections = {TapeSection{u"s1"_s, u"  Openers "_s, {u"c1"_s, u"gone"_s, u"c2"_s}},
                     TapeSection{u"s2"_s, u""_s, {u"c3"_s}}};
    return tape;
}

// Keyed by play id, the way a section's list refers to its plays.
QHash<QString, FilmCut> loadedCuts()
{
    return {{u"c1"_s, film_test::cut(u"c1"_s, 1, 4)},
            {u"c2"_s, film_test::cut(u"c2"_s, 5, 9)},
            {u"c3"_s, film_test::cut(u"c3"_s, 10, 12)}};
}

TEST(RecorderItemTest, ItemsFollowTheSectionsWithTheChosenIntroFirstAndUnloadedPlaysSkipped)
{
    // A play's key is its id, and an intro's is "intro_" with the section's id. The intro stands
    // before the first play of its own section, so that of s2 falls between c2 and c3. An id that
    // matches no section adds no item.
    const struct {
        const char* name;
        std::optional<QString> intro;
        QStringList keys;
    } cases[] = {
        {"no intro", std::nullopt, {u"c1"_s, u"c2"_s, u"c3"_s}},
        {"the first section's intro", u"s1"_s, {u"intro_s1"_s, u"c1"_s, u"c2"_s, u"c3"_s}},
        {"the second section's intro", u"s2"_s, {u"c1"_s, u"c2"_s, u"intro_s2"_s, u"c3"_s}},
        {"an unknown section", u"s9"_s, {u"c1"_s, u"c2"_s, u"c3"_s}},
    };
    for (const auto& c : cases) {
        const QList<RecorderItem> items = recorderItems(twoSectionTape(), loadedCuts(), c.intro);
        QStringList keys;
        for (const RecorderItem& item : items) {
            keys.append(item.fileKey());
            // The count is of the tape's sections, whether or not an intro was chosen.
            EXPECT_EQ(item.sectionCount, 2) << c.name;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
    }
    const QList<RecorderItem> items = recorderItems(twoSectionTape(), loadedCuts(), u"s2"_s);
    // Since "gone" gives no item, index 2 is the intro of s2. sectionIndex counts from 0, while
    // the label counts from 1 and leaves out an empty title.
    EXPECT_EQ(items.at(2).sectionIndex, 1);
    EXPECT_EQ(items.at(0).sectionLabelText(), u"Section 1 of 2 · Openers"_s);
    EXPECT_EQ(items.at(2).sectionLabelText(), u"Section 2 of 2"_s);
    // Without loaded plays or a chosen intro no item is left, although the tape has sections.
    EXPECT_TRUE(recorderItems(twoSectionTape(), {}, std::nullopt).isEmpty());
}

TEST(RecorderItemTest, NamesCountPlaysWithinTheirSectionAndCallIntrosByTheSectionTitle)
{
    // The items are the intro of s1, then c1, c2 and c3 at 1, 2 and 3. The copies below change one
    // thing each: the play's id, its name, or the section's title.
    const QList<RecorderItem> items = recorderItems(twoSectionTape(), loadedCuts(), u"s1"_s);
    RecorderItem stray = items.at(1);
    stray.cut->id = u"elsewhere"_s;
    RecorderItem named = items.at(2);
    named.cut->name = u" Trips Right "_s;
    RecorderItem untitledIntro = items.at(0);
    untitledIntro.section.title = u"   "_s;
    // The number of an unnamed play is its place in its section's list, so c3 is play 1 although
    // its index is 3. The index passed in serves only when the section does not list the play:
    // index 6 then gives 7. A play's own name goes before either and is trimmed.
    const struct {
        const char* name;
        RecorderItem item;
        qsizetype index;
        QString expected;
    } cases[] = {
        {"an intro", items.at(0), 0, u"Openers · intro"_s},
        {"an intro of an untitled section", untitledIntro, 0, u"Section intro"_s},
        // c2 is third in its section's list, behind a play that did not load.
        {"a play counted in its section", items.at(2), 2, FilmCut().displayName(3)},
        {"a play the section does not list", stray, 6, FilmCut().displayName(7)},
        {"a named play", named, 2, u"Trips Right"_s},
        {"the first play of the second section", items.at(3), 3, FilmCut().displayName(1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recorderItemName(c.item, c.index), c.expected) << c.name;
    }
}

TEST(RecorderItemTest, DotColoursReadTheHexTextAndFallBackToYellow)
{
    EXPECT_EQ(recorderDrawingColors(), (QStringList{u"#FFEB3B"_s, u"#F44336"_s, u"#2196F3"_s, u"#FFFFFF"_s}));
    // Six digits get full opacity, eight carry their alpha first, and the leading # may be
    // missing. Text that is empty, not hexadecimal or of another length gives the yellow that is
    // first in the list above.
    const struct {
        QString text;
        QRgb expected;
    } cases[] = {
        {u"#FFEB3B"_s, 0xFFFFEB3B}, {u"#F44336"_s, 0xFFF44336}, {u"#2196F3"_s, 0xFF2196F3},
        {u"#FFFFFF"_s, 0xFFFFFFFF}, {u"2196f3"_s, 0xFF2196F3},  {u"#802196F3"_s, 0x802196F3},
        {u"#GGGGGG"_s, 0xFFFFEB3B}, {u""_s, 0xFFFFEB3B},        {u"#"_s, 0xFFFFEB3B},
        {u"#1234567890"_s, 0xFFFFEB3B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recorderDotColor(c.text), c.expected) << c.text.toStdString();
    }
}

} // namespace
