/*
 * Checks how call sheets, their templates and the parts inside them are read from variant maps,
 * written back and turned into display texts. Reading returns a result that holds either the value
 * or an error with the document, key path and reason; the helpers unwrap one or the other. Missing
 * fields take defaults, numbers are brought into range, and a value of the wrong kind fails the
 * whole read. The later tests build sheets directly and check titles, labels, week texts, keys and
 * copies.
 */
#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/models/call_sheet/slot_count.h>

#include <platform/documents/timestamp.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The sheet read from `data`, or a test failure and an empty sheet.
CallSheet readSheet(const QVariantMap& data)
{
    // The check does not stop the test, so a failed read goes on with an empty sheet. The streamed
    // message is evaluated only on failure, so error() is not called on a result that read.
    const DocumentReadResult<CallSheet> read = CallSheet::fromDoc(u"s1"_s, data);
    EXPECT_TRUE(read.ok()) << read.error().message().toStdString();
    return read.ok() ? read.value() : CallSheet();
}

// The read's failure as "key: reason"; empty when it read.
template <typename T>
QString failureOf(const DocumentReadResult<T>& read)
{
    // An empty text stands for success, which lets one string comparison cover both whether the
    // read failed and why.
    return read.ok() ? QString() : read.error().key + u": "_s + read.error().reason;
}

// A minimal valid column. Keys in `extra` replace the ones already there, so a case can pass its
// own groups in place of the empty list.
QVariantMap column(const QVariantMap& extra)
{
    QVariantMap map{{u"title"_s, u"Run"_s}, {u"groups"_s, QVariantList{}}};
    map.insert(extra);
    return map;
}

TEST(CallSheet, ReadsEveryFieldOfAFilledDocument)
{
    // The numbers come both as integers and as doubles, since the reader has to accept either. The
    // colour 4281236786.0 is 0xFF2E7D32 as a double, too large for a signed 32-bit integer.
    const QVariantMap data{
        {u"teamId"_s, u"T1"_s},
        {u"templateId"_s, u"option_1"_s},
        {u"name"_s, u"Week 3 sheet"_s},
        {u"opponent"_s, u"Bears"_s},
        {u"week"_s, u"3"_s},
        {u"mode"_s, u"tackle"_s},
        {u"slots"_s,
         QVariantMap{{u"0/3/2"_s, QVariantMap{{u"playName"_s, u"Power"_s}, {u"conceptId"_s, u"run"_s}, {u"called"_s, true}}},
                     {u"1/0/0"_s, QVariantMap{{u"playName"_s, u"Mesh"_s}}}}},
        {u"colorKey"_s, QVariantList{QVariantMap{{u"id"_s, u"x"_s}, {u"label"_s, u"X"_s}, {u"color"_s, 4281236786.0}}}},
        {u"slotCounts"_s, QVariantMap{{u"0/2"_s, qint64(5)}, {u"0/3"_s, 4.7}}},
        {u"overrides"_s, QVariantMap{{u"col/0"_s, u"Runs"_s}, {u"0/1"_s, QVariant()}}},
        {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))},
    };
    const CallSheet sheet = readSheet(data);
    EXPECT_EQ(sheet.id, u"s1"_s);
    EXPECT_EQ(sheet.mode, u"tackle"_s);
    ASSERT_EQ(sheet.slotEntries.size(), 2);
    EXPECT_EQ(sheet.slotEntries.value(u"0/3/2"_s), (SlotEntry{u"Power"_s, u"run"_s, true}));
    // The entry was stored with a name alone, so the absent concept reads as none and the absent
    // flag as false.
    EXPECT_EQ(sheet.slotEntries.value(u"1/0/0"_s), (SlotEntry{u"Mesh"_s, std::nullopt, false}));
    ASSERT_EQ(sheet.colorKey.size(), 1);
    EXPECT_EQ(sheet.colorKey.first().colorValue, 0xFF2E7D32u);
    EXPECT_EQ(sheet.slotCounts.value(u"0/2"_s), 5);
    EXPECT_EQ(sheet.slotCounts.value(u"0/3"_s), 4);
    EXPECT_EQ(sheet.overrides.value(u"col/0"_s), u"Runs"_s);
    // A null override is kept as an entry with an empty text. The key must survive, because a
    // present but empty override replaces the template's label, while an absent one lets it
    // through.
    EXPECT_TRUE(sheet.overrides.contains(u"0/1"_s));
    EXPECT_EQ(sheet.overrides.value(u"0/1"_s), QString());
    EXPECT_EQ(sheet.createdAt, QDateTime::fromMSecsSinceEpoch(1000));
    EXPECT_FALSE(sheet.updatedAt.has_value());

    // Written back, the stored fields come out as they went in (counts clamped and whole).
    const QVariantMap written = sheet.toMap();
    // The keys of a QMap come out sorted, so the declared key list is sorted before the
    // comparison. This catches a field added to only one of the two places.
    EXPECT_EQ(QStringList(written.keys()), [] {
        QStringList keys = CallSheet::mapKeys();
        keys.sort();
        return keys;
    }());
    EXPECT_EQ(CallSheet::fromDoc(u"s1"_s, written).value().slotEntries, sheet.slotEntries);
    EXPECT_EQ(written.value(u"slotCounts"_s).toMap().value(u"0/3"_s).toInt(), 4);
}

// Each case carries its own check, because the defaults concern different fields and types.
struct DefaultCase {
    const char* name;
    QVariantMap data;
    std::function<void(const CallSheet&)> check;
};

TEST(CallSheet, MissingFieldsTakeTheirDefaults)
{
    // Empty stored values matter as much as missing ones: an empty mode becomes "flag", and an
    // empty colour key becomes the six defaults, so a sheet read from a document does not end up
    // without concepts.
    const std::vector<DefaultCase> cases{
        {"no mode reads flag", {}, [](const CallSheet& s) { EXPECT_EQ(s.mode, u"flag"_s); }},
        {"an empty mode reads flag", {{u"mode"_s, QString()}}, [](const CallSheet& s) { EXPECT_EQ(s.mode, u"flag"_s); }},
        {"tackle stays tackle", {{u"mode"_s, u"tackle"_s}}, [](const CallSheet& s) { EXPECT_EQ(s.mode, u"tackle"_s); }},
        {"an empty colour key reads as the six defaults", {{u"colorKey"_s, QVariantList{}}},
         [](const CallSheet& s) { EXPECT_EQ(s.colorKey, defaultColorKey()); }},
        {"no colour key reads as the defaults", {}, [](const CallSheet& s) { EXPECT_EQ(s.colorKey.size(), 6); }},
        {"texts are empty", {},
         [](const CallSheet& s) {
             EXPECT_TRUE(s.teamId.isEmpty() && s.templateId.isEmpty() && s.name.isEmpty() && s.opponent.isEmpty()
                         && s.week.isEmpty());
             EXPECT_TRUE(s.slotEntries.isEmpty() && s.slotCounts.isEmpty() && s.overrides.isEmpty());
         }},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(readSheet(c.data));
    }
}

// A stored colour may be negative, fractional in type or wider than 32 bits, and is reduced modulo
// 2^32. So -1 becomes 0xFFFFFFFF, and 0x1FF2E7D32 loses its top bit to give 0xFF2E7D32. 1e30 does
// not fit a 64-bit integer, so its expected value is computed with fmod rather than a cast.
TEST(ColorConcept, ReadsColoursByTheirLow32Bits)
{
    const struct {
        QVariant stored;
        quint32 expected;
    } cases[] = {
        {QVariant(), 0xFF9E9E9E},
        {4281236786.0, 0xFF2E7D32},
        {4293467747.0, 0xFFE91E63},
        {qint64(-1), 0xFFFFFFFF},
        {-1.0, 0xFFFFFFFF},
        {qint64(0x1FF2E7D32), 0xFF2E7D32},
        {1e30, static_cast<quint32>(std::fmod(1e30, 4294967296.0))},
    };
    for (const auto& c : cases) {
        QVariantMap map{{u"id"_s, u"a"_s}};
        // An invalid variant in the table means the key is left out, which gives the grey default
        // 0xFF9E9E9E.
        if (c.stored.isValid()) {
            map.insert(u"color"_s, c.stored);
        }
        const DocumentReadResult<ColorConcept> read = ColorConcept::fromMap(map);
        ASSERT_TRUE(read.ok()) << c.stored.toString().toStdString();
        EXPECT_EQ(read.value().colorValue, c.expected) << c.stored.toString().toStdString();
    }
    // The colour is written as a positive number: 4288585374 here. Passed through a signed 32-bit
    // integer it would come out as -6381922.
    EXPECT_EQ(ColorConcept{u"a"_s}.toMap().value(u"color"_s).toLongLong(), 0xFF9E9E9ELL);
}

struct SlotCountCase {
    const char* name;
    QVariant stored;
    std::optional<int> sheetCount; // none: no entry, the template default holds
    int groupCount;                // as a template group's "slotCount"
};

// Fractions are cut and the result is held between 1 and 100, so 4.9 gives 4 and -4 gives 1. The
// finite 1e300 still becomes 100, which requires limiting the value before it is turned into an
// int. NaN and infinity have no usable count: the sheet keeps no entry for them, while a template
// group takes 1.
TEST(CallSheet, SlotCountsAreWholeNumbersFromOneToAHundred)
{
    const SlotCountCase cases[] = {
        {"a plain count", qint64(5), 5, 5},
        {"a fraction is dropped", 4.9, 4, 4},
        {"below one", qint64(-4), 1, 1},
        {"zero", qint64(0), 1, 1},
        {"above the limit", qint64(101), 100, 100},
        {"a billion", 1e9, 100, 100},
        {"beyond the integer range", 1e300, 100, 100},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt, 1},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt, 1},
    };
    for (const SlotCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CallSheet sheet = readSheet({{u"slotCounts"_s, QVariantMap{{u"0/2"_s, c.stored}}}});
        EXPECT_EQ(sheet.slotCounts.contains(u"0/2"_s), c.sheetCount.has_value());
        // The 3 plays the part of the template's count, so it shows up only where the sheet stored
        // nothing.
        EXPECT_EQ(sheet.effectiveSlotCount(0, 2, 3), c.sheetCount.value_or(3));
        const DocumentReadResult<TemplateGroup> group = TemplateGroup::fromMap({{u"slotCount"_s, c.stored}});
        ASSERT_TRUE(group.ok());
        EXPECT_EQ(group.value().slotCount, c.groupCount);
    }
    EXPECT_EQ(TemplateGroup::fromMap({}).value().slotCount, 1);
}

struct FailureCase {
    const char* name;
    QVariantMap data;
    QString failure;
};

// The path in the message joins map keys with dots and gives list positions in brackets, as in
// colorKey[0].color. Slashes inside a slot key are left alone. With several bad items the first is
// named: the mixed list reports index 1 although index 2 is wrong too.
TEST(CallSheet, AValueOfTheWrongKindFailsTheReadNamingTheField)
{
    const FailureCase cases[] = {
        {"slots holding text", {{u"slots"_s, u"x"_s}}, u"slots: holds text, not a map"_s},
        {"a slot entry that is a list", {{u"slots"_s, QVariantMap{{u"0/1/2"_s, QVariantList{qint64(1)}}}}},
         u"slots.0/1/2: holds a list, not a map"_s},
        {"a play name that is a number", {{u"slots"_s, QVariantMap{{u"0/0/0"_s, QVariantMap{{u"playName"_s, qint64(3)}}}}}},
         u"slots.0/0/0.playName: holds an integer, not text"_s},
        {"a slot count of text", {{u"slotCounts"_s, QVariantMap{{u"0/1"_s, u"four"_s}}}},
         u"slotCounts.0/1: holds text, not a number"_s},
        {"a colour key of mixed kinds",
         {{u"colorKey"_s, QVariantList{QVariantMap{{u"id"_s, u"a"_s}}, u"b"_s, qint64(3)}}},
         u"colorKey[1]: holds text, not a map"_s},
        {"a colour of text", {{u"colorKey"_s, QVariantList{QVariantMap{{u"color"_s, u"red"_s}}}}},
         u"colorKey[0].color: holds text, not a number"_s},
        {"an override that is a number", {{u"overrides"_s, QVariantMap{{u"col/1"_s, qint64(7)}}}},
         u"overrides.col/1: holds an integer, not text"_s},
        {"a mode that is a boolean", {{u"mode"_s, true}}, u"mode: holds a boolean, not text"_s},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentReadResult<CallSheet> read = CallSheet::fromDoc(u"s1"_s, c.data);
        // Compared as std::string so that a mismatch prints as readable text.
        EXPECT_EQ(failureOf(read).toStdString(), c.failure.toStdString());
        // The check above lets the test go on, so error() is asked for only when there is one.
        if (!read.ok()) {
            EXPECT_EQ(read.error().document, u"s1"_s);
        }
    }
}

TEST(CallSheetTemplate, ReadsTeamTemplatesWithTheirDefaults)
{
    // A missing name reads as "Template", but a stored empty name stays empty; the default depends
    // on the key being absent.
    const CallSheetTemplate unnamed = CallSheetTemplate::fromDoc(u"t1"_s, {}).value();
    EXPECT_EQ(unnamed.name, u"Template"_s);
    EXPECT_EQ(unnamed.colorKey, defaultColorKey());
    EXPECT_TRUE(unnamed.columns.isEmpty());
    EXPECT_FALSE(unnamed.ownerTeamId.has_value());
    EXPECT_EQ(CallSheetTemplate::fromDoc(u"t1"_s, {{u"name"_s, QString()}}).value().name, QString());

    // An unknown type text and a missing type both read as buckets, whereas a type that is not
    // text fails the read, as checked further down. The group in the third column has no slotCount
    // and so gets 1.
    const QVariantMap data{
        {u"name"_s, u"Ours"_s},
        {u"ownerTeamId"_s, u"T1"_s},
        {u"columns"_s, QVariantList{column({{u"type"_s, u"grid"_s}}), column({}),
                                    column({{u"type"_s, u"script"_s},
                                            {u"hasCalledColumn"_s, true},
                                            {u"groups"_s, QVariantList{QVariantMap{{u"label"_s, u"G"_s}}}}})}}};
    const CallSheetTemplate read = CallSheetTemplate::fromDoc(u"t1"_s, data).value();
    EXPECT_EQ(read.ownerTeamId, std::optional(u"T1"_s));
    ASSERT_EQ(read.columns.size(), 3);
    EXPECT_EQ(read.columns.at(0).type, CallSheetColumnType::buckets);
    EXPECT_EQ(read.columns.at(1).type, CallSheetColumnType::buckets);
    EXPECT_EQ(read.columns.at(2).type, CallSheetColumnType::script);
    EXPECT_TRUE(read.columns.at(2).hasCalledColumn);
    EXPECT_EQ(read.columns.at(2).groups, (QList<TemplateGroup>{{u"G"_s, 1}}));
    // The written form reads back the same.
    EXPECT_EQ(TemplateColumn::fromMap(read.columns.at(2).toMap()).value(), read.columns.at(2));

    EXPECT_EQ(failureOf(CallSheetTemplate::fromDoc(u"t1"_s, {{u"columns"_s, QVariantList{column({{u"type"_s, qint64(2)}})}}})),
              u"columns[0].type: holds an integer, not text"_s);
    EXPECT_EQ(failureOf(CallSheetTemplate::fromDoc(
                  u"t1"_s, {{u"columns"_s, QVariantList{column({{u"groups"_s, QVariantList{QVariantMap{{u"slotCount"_s, u"3"_s}}}}})}}})),
              u"columns[0].groups[0].slotCount: holds text, not a number"_s);
}

TEST(CallSheet, TitleFallsBackFromNameToOpponentToCallSheet)
{
    // Both texts are trimmed before they are judged, so a name of blanks falls through to the
    // opponent, and blanks around a usable name are not shown.
    const struct {
        const char* name;
        const char* opponent;
        const char* title;
    } cases[] = {
        {"   ", "  Bears ", "vs Bears"},
        {"", "", "Call Sheet"},
        {"  Week 3 ", "Bears", "Week 3"},
    };
    for (const auto& c : cases) {
        CallSheet sheet;
        sheet.name = QString::fromUtf8(c.name);
        sheet.opponent = QString::fromUtf8(c.opponent);
        EXPECT_EQ(sheet.title(), QString::fromUtf8(c.title)) << c.name << "|" << c.opponent;
    }
}

TEST(CallSheet, EffectiveTextsPreferTheSheetsOverrides)
{
    CallSheet sheet;
    // The override for group 1/0 is present but empty. It has to win over "Spread", so the lookup
    // goes by whether the key exists, not by whether its text is empty.
    sheet.overrides = {{u"col/1"_s, u"Passes"_s}, {u"1/0"_s, QString()}};
    sheet.slotCounts = {{u"1/1"_s, 6}};
    const TemplateColumn col{u"Pass game"_s, CallSheetColumnType::buckets, true, {{u"Spread"_s, 3}, {u"Trips"_s, 3}}};
    EXPECT_EQ(sheet.columnTitle(1, col), u"Passes"_s);
    // The same column is passed at position 0, where no override is stored. The position, not the
    // column's content, selects the override.
    EXPECT_EQ(sheet.columnTitle(0, col), u"Pass game"_s);
    EXPECT_EQ(sheet.groupLabel(1, 0, col.groups.at(0)), QString());
    EXPECT_EQ(sheet.groupLabel(1, 1, col.groups.at(1)), u"Trips"_s);
    EXPECT_EQ(sheet.groupSlotCount(1, 1, col.groups.at(1)), 6);
    EXPECT_EQ(sheet.groupSlotCount(1, 0, col.groups.at(0)), 3);
    EXPECT_EQ(sheet.effectiveSlotCount(0, 2, 3), 3);
    sheet.slotCounts.insert(CallSheetKeys::group(0, 2), 5);
    EXPECT_EQ(sheet.effectiveSlotCount(0, 2, 3), 5);
}

TEST(CallSheet, WeekTextsFollowTheListAndThePrintRules)
{
    // The list text keeps the week as typed and the printed text trims it, so " 3 " gives "Week  3
    // " in the list and "Week 3" in print. "+5" counts as a number but keeps its sign, as the text
    // is shown and not the parsed value. A blank week gives no text in either.
    const struct {
        const char* week;
        const char* list;
        const char* printed;
    } cases[] = {
        {"5", "Week 5", "Week 5"},
        {" 3 ", "Week  3 ", "Week 3"},
        {"+5", "Week +5", "Week +5"},
        {"Playoffs", "Playoffs", "Playoffs"},
        {" Bye ", " Bye ", "Bye"},
        {"   ", "", ""},
    };
    for (const auto& c : cases) {
        CallSheet sheet;
        sheet.week = QString::fromUtf8(c.week);
        EXPECT_EQ(sheet.listWeekText(), QString::fromUtf8(c.list)) << c.week;
        EXPECT_EQ(sheet.printedWeekText(), QString::fromUtf8(c.printed)) << c.week;
    }
}

TEST(CallSheet, ConceptsAreFoundByIdAndCopiesKeepWhatTheyDoNotChange)
{
    CallSheet sheet;
    sheet.id = u"s1"_s;
    sheet.name = u"N"_s;
    sheet.colorKey = defaultColorKey();
    EXPECT_EQ(sheet.conceptById(u"drop"_s)->label, u"Drop back"_s);
    EXPECT_FALSE(sheet.conceptById(u"gone"_s).has_value());
    EXPECT_FALSE(sheet.conceptById(std::nullopt).has_value());

    // Only the named members are replaced. Designated initializers must follow the order in which
    // the members are declared, so opponent has to stay ahead of slotCounts.
    const CallSheet copy = sheet.copyWith({.opponent = u"Bears"_s, .slotCounts = QMap<QString, int>{{u"0/0"_s, 2}}});
    EXPECT_EQ(copy.opponent, u"Bears"_s);
    EXPECT_EQ(copy.slotCounts.value(u"0/0"_s), 2);
    EXPECT_EQ(copy.id, u"s1"_s);
    EXPECT_EQ(copy.name, u"N"_s);
    EXPECT_EQ(copy.colorKey, sheet.colorKey);
    // The copy must leave its source untouched.
    EXPECT_TRUE(sheet.opponent.isEmpty());

    const ColorConcept renamed = defaultColorKey().first().copyWith(u"Runs"_s);
    EXPECT_EQ(renamed.id, u"run"_s);
    EXPECT_EQ(renamed.colorValue, 0xFF2E7D32u);
    // The leading FF of the colour value is the alpha, so it equals the opaque QColor made from
    // the other three bytes.
    EXPECT_EQ(renamed.color(), QColor(0x2E, 0x7D, 0x32));
}

TEST(SlotEntry, WritesAConceptOnlyWhenItHasOne)
{
    // The whole map is compared, to show that a missing concept leaves its key out instead of
    // writing a null, while the called flag is written even when false.
    EXPECT_EQ(SlotEntry{u"Mesh"_s}.toMap(), (QVariantMap{{u"playName"_s, u"Mesh"_s}, {u"called"_s, false}}));
    EXPECT_EQ((SlotEntry{u"Mesh"_s, u"quick"_s, true}.toMap().value(u"conceptId"_s)), u"quick"_s);
    EXPECT_TRUE(SlotEntry{u"  "_s}.isEmpty());
    EXPECT_TRUE(SlotEntry{u"A"_s}.copyWith(true).called);
}

TEST(CallSheetKeys, JoinPositionsWithSlashes)
{
    EXPECT_EQ(CallSheetKeys::slot(0, 3, 2), u"0/3/2"_s);
    EXPECT_EQ(CallSheetKeys::group(1, 0), u"1/0"_s);
    // The "col" prefix keeps column titles apart from group labels, which share the overrides map.
    EXPECT_EQ(CallSheetKeys::columnTitle(2), u"col/2"_s);
}

TEST(CallSheet, ALongNameReadsWhole)
{
    // At 300 characters the name would reveal a length limit applied while reading or in the
    // title.
    const QString name(300, u'N');
    EXPECT_EQ(readSheet({{u"name"_s, name}}).title(), name);
}

} // namespace
