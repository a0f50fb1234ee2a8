/*
 * Pins the built-in call sheet templates and the way a template is found by its id. The first test
 * holds a table of expected shapes and walks it in step with the built-in list, going from
 * template to column to group, so the order of templates and columns matters as well as their
 * content. The others check that the list is one shared object and that a lookup prefers built-in
 * templates to those of a team.
 */
#include <app/models/call_sheet/builtin_templates.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using builtin_templates::kBuiltInTemplateList;
using builtin_templates::kBuiltInTemplates;
using builtin_templates::resolveTemplate;

namespace {

// One expected column. The type says how many groups it has, and the slot count applies to each of
// those groups, not to the column as a whole.
struct ColumnShape {
    const char* title;
    CallSheetColumnType type;
    bool called;
    int groups;
    int slotCount;
};

struct TemplateShape {
    const char* id;
    const char* name;
    std::vector<ColumnShape> columns;
};

constexpr auto kB = CallSheetColumnType::buckets;
constexpr auto kSit = CallSheetColumnType::situations;
constexpr auto kScript = CallSheetColumnType::script;

TEST(BuiltInTemplates, HaveTheNamesColumnsGroupsAndSlotCountsOfTheVocabulary)
{
    // Rows stand in the order of the built-in list. In the first one, "Run game" with 11 and 3
    // means eleven groups of three slots, 33 in all; a script column is a single group that holds
    // all its slots.
    const std::vector<TemplateShape> shapes{
        {"option_1", "Option 1",
         {{"Run game", kB, true, 11, 3}, {"Pass game", kB, true, 11, 3}, {"Situations", kSit, false, 21, 1},
          {"First 7 / script", kScript, false, 1, 7}}},
        {"option_2", "Option 2",
         {{"Run game", kB, true, 11, 3}, {"Pass game", kB, true, 8, 3}, {"Situations", kSit, false, 14, 1},
          {"First 7", kScript, false, 1, 7}}},
        {"option_3", "Option 3 (concepts)",
         {{"Run concepts", kB, false, 9, 3}, {"Quick / Screen / Drop", kB, false, 3, 3},
          {"Pass formations", kB, false, 6, 3}, {"Situations", kSit, false, 3, 1}}},
        {"option_4", "Option 4 (front/coverage)", {{"Run game", kB, true, 8, 3}, {"Pass game", kB, true, 9, 3}}},
        {"option_5", "Option 5 (master)",
         {{"Run concepts", kB, false, 9, 3}, {"Quick / Screen", kB, false, 2, 3}, {"Pass formations", kB, false, 5, 3},
          {"Drop / Shots", kB, false, 3, 3}, {"Coverage beaters", kB, false, 5, 3}, {"Situations", kSit, false, 7, 1},
          {"Extras", kB, false, 5, 3}}},
        {"option_6", "Option 6 (situation-first)",
         {{"Situations", kSit, false, 9, 1}, {"Red zone / special", kSit, false, 13, 1}, {"Game flow", kSit, false, 9, 1},
          {"Concepts", kB, false, 28, 3}}},
        {"option_7", "Option 7 (lite)",
         {{"Run game", kB, true, 5, 3}, {"Pass game", kB, true, 7, 3}, {"Situations", kSit, false, 13, 1},
          {"Beaters", kSit, false, 6, 1}}},
        {"option_8", "Option 8 (packages)",
         {{"Front", kSit, false, 1, 1}, {"Packages", kB, false, 3, 4}, {"First 10", kScript, false, 1, 10},
          {"Situations", kSit, false, 8, 1}}},
        {"blank", "Blank custom",
         {{"Plays", kB, true, 1, 3}, {"Situations", kSit, false, 3, 1}, {"Script", kScript, false, 1, 5}}},
    };
    const QList<CallSheetTemplate>& list = kBuiltInTemplateList();
    // The sizes are asserted, not just expected, at each level, because the loops below index the
    // list by the table's own counts and would run past the end of a shorter one.
    ASSERT_EQ(list.size(), qsizetype(shapes.size()));
    for (std::size_t t = 0; t < shapes.size(); ++t) {
        const TemplateShape& shape = shapes[t];
        const CallSheetTemplate& item = list.at(qsizetype(t));
        SCOPED_TRACE(shape.id);
        EXPECT_EQ(item.id, QLatin1StringView(shape.id));
        EXPECT_EQ(item.name, QString::fromUtf8(shape.name));
        // A built-in template belongs to no team, which sets it apart from the team templates in
        // the last test.
        EXPECT_FALSE(item.ownerTeamId.has_value());
        EXPECT_EQ(item.colorKey, defaultColorKey());
        // The same templates can be reached by list and by id; comparing whole values keeps the
        // two from drifting apart.
        EXPECT_EQ(kBuiltInTemplates().value(item.id), item);
        ASSERT_EQ(item.columns.size(), qsizetype(shape.columns.size()));
        for (std::size_t c = 0; c < shape.columns.size(); ++c) {
            const ColumnShape& expected = shape.columns[c];
            const TemplateColumn& column = item.columns.at(qsizetype(c));
            SCOPED_TRACE(expected.title);
            EXPECT_EQ(column.title, QString::fromUtf8(expected.title));
            EXPECT_EQ(column.type, expected.type);
            EXPECT_EQ(column.hasCalledColumn, expected.called);
            ASSERT_EQ(column.groups.size(), expected.groups);
            for (const TemplateGroup& group : column.groups) {
                EXPECT_EQ(group.slotCount, expected.slotCount) << group.label.toStdString();
                EXPECT_FALSE(group.label.isEmpty());
            }
        }
    }
    // Spot checks of labels at both ends of the longest lists.
    EXPECT_EQ(list.at(0).columns.at(2).groups.last().label, u"Everything beaters"_s);
    // The shape table holds only counts, so a few labels at the ends of lists are read by index to
    // catch groups that were reordered.
    EXPECT_EQ(list.at(1).columns.at(2).groups.last().label, u"Goal line (1-2)"_s);
    EXPECT_EQ(list.at(5).columns.at(3).groups.first().label, u"Duo"_s);
    EXPECT_EQ(list.at(5).columns.at(3).groups.last().label, u"Trick"_s);
    EXPECT_EQ(list.at(0).columns.at(3).groups.first().label, u"Script"_s);
}

TEST(BuiltInTemplates, AreMadeOnceAndShared)
{
    EXPECT_EQ(&kBuiltInTemplateList(), &kBuiltInTemplateList());
    // Equal addresses of the column data show that the columns were not built again between calls.
    // constData() is used because it never detaches a shared Qt list.
    EXPECT_EQ(kBuiltInTemplateList().first().columns.constData(), kBuiltInTemplateList().first().columns.constData());
}

TEST(BuiltInTemplates, ResolveBuiltInsFirstThenTheFirstMatchingTeamTemplate)
{
    // This team template takes the id of a built-in one, and the lookup below must still give the
    // built-in name. The next two share the id "abc", where the earlier in the list wins.
    CallSheetTemplate shadow{u"option_3"_s, u"Mine"_s, u"T1"_s, {}, {}};
    CallSheetTemplate first{u"abc"_s, u"First"_s, u"T1"_s, {}, {}};
    CallSheetTemplate second{u"abc"_s, u"Second"_s, u"T1"_s, {}, {}};
    EXPECT_EQ(resolveTemplate(u"option_3"_s, {shadow})->name, u"Option 3 (concepts)"_s);
    // Without team templates, an id that is not built in gives an empty result, so callers have to
    // check before they read it.
    EXPECT_FALSE(resolveTemplate(u"abc"_s).has_value());
    EXPECT_EQ(resolveTemplate(u"abc"_s, {first, second})->name, u"First"_s);
    EXPECT_EQ(resolveTemplate(u"blank"_s)->name, u"Blank custom"_s);
}

} // namespace
