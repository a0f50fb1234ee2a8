#include <app/models/film/list_update.h>

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

// A copy of the value before, brought up to a value in place, holds the value: the run replaced,
// grown or shrunk wherever it lies, and a value whose change is not known (or does not fit the
// copy) taken whole.
TEST(ListUpdate, ACopyOfTheValueBeforeBroughtUpInPlaceHoldsTheValue)
{
    const QStringList before{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    const struct {
        const char* what;
        QStringList copy;
        QStringList items;
        qsizetype head;
        qsizetype tail;
    } cases[] = {
        {"a split in the middle", before, {u"a"_s, u"b"_s, u"c1"_s, u"c2"_s, u"d"_s, u"e"_s}, 2, 2},
        {"an item replaced", before, {u"a"_s, u"x"_s, u"c"_s, u"d"_s, u"e"_s}, 1, 3},
        {"two items gone", before, {u"a"_s, u"e"_s}, 1, 1},
        {"two items become three", before, {u"a"_s, u"x"_s, u"y"_s, u"z"_s, u"d"_s, u"e"_s}, 1, 2},
        {"three items become one", before, {u"a"_s, u"x"_s, u"e"_s}, 1, 1},
        {"items added at the start", before, {u"x"_s, u"y"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}, 0, 5},
        {"items added at the end", before, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"x"_s}, 5, 0},
        {"the first item gone", before, {u"b"_s, u"c"_s, u"d"_s, u"e"_s}, 0, 4},
        {"nothing changed", before, before, 3, 2},
        {"every item kept, the run empty on both sides", before, before, 5, 0},
        {"an unknown change", before, {u"x"_s, u"y"_s}, 0, 0},
        {"a head and tail longer than the copy", {u"a"_s}, {u"a"_s, u"x"_s, u"e"_s}, 1, 1},
        {"into an empty copy", {}, {u"a"_s}, 1, 0},
        {"to an empty value", before, {}, 0, 0},
    };
    for (const auto& c : cases) {
        QStringList copy = c.copy;
        ListUpdate<QString>{c.items, c.head, c.tail}.applyTo(copy);
        EXPECT_EQ(copy, c.items) << c.what;
    }
}

// The kept items of a copy that nobody else holds stay where they are in its memory; a copy that is
// shared is copied first, so that whoever shares it keeps what it had.
TEST(ListUpdate, BringingUpAnUnsharedCopyMovesNoKeptItemAndASharedOneIsLeftAlone)
{
    QStringList copy;
    copy.reserve(16);
    for (int i = 0; i < 10; ++i) {
        copy.append(u"item %1"_s.arg(i));
    }
    QStringList items = copy;
    items.detach();
    items[4] = u"changed"_s;
    items.insert(5, u"new"_s);
    const QString* start = copy.constData();
    const QString* head = &copy.at(3);
    ListUpdate<QString>{items, 4, 5}.applyTo(copy);
    EXPECT_EQ(copy, items);
    EXPECT_EQ(copy.constData(), start);
    EXPECT_EQ(&copy.at(3), head);

    const QStringList shared = copy;
    const QStringList kept = shared;
    QStringList next = items;
    next.remove(0, 2);
    ListUpdate<QString>{next, 0, next.size()}.applyTo(copy);
    EXPECT_EQ(copy, next);
    EXPECT_EQ(shared, kept);
    EXPECT_EQ(shared, items);
}

// Random changes (a run replaced by a longer or shorter one anywhere), each brought into one copy
// in place, leave it equal to every value in turn.
TEST(ListUpdate, RandomRunsBroughtIntoOneCopyFollowEveryValue)
{
    std::mt19937 random(20261217);
    QStringList value;
    QStringList copy;
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        const QStringList before = value;
        const qsizetype from = std::uniform_int_distribution<qsizetype>(0, value.size())(random);
        const qsizetype removed = std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(3, value.size() - from))(random);
        const int added = std::uniform_int_distribution<int>(0, 3)(random);
        value.remove(from, removed);
        for (int i = 0; i < added; ++i) {
            value.insert(from + i, u"n%1"_s.arg(++made));
        }
        // Every fourth value says nothing of what changed.
        const bool known = step % 4 != 3;
        const qsizetype tail = before.size() - from - removed;
        ListUpdate<QString>{value, known ? from : 0, known ? tail : 0}.applyTo(copy);
        ASSERT_EQ(copy, value) << "step " << step;
    }
}

// Items inserted or removed anywhere, on either side of the middle and of any count, leave the
// list as QList's own insert and remove would (the new items default), and a copy that shares the
// list keeps what it had.
TEST(ListUpdate, InsertingAndRemovingItemsAnywhereMatchesQList)
{
    const auto numbered = [](qsizetype size) {
        QStringList list;
        for (qsizetype i = 0; i < size; ++i) {
            list.append(u"item %1"_s.arg(i));
        }
        return list;
    };
    const struct {
        qsizetype size;
        qsizetype at;
        qsizetype count;
        bool insert;
    } cases[] = {
        {10, 1, 1, true},  {10, 3, 2, true},  {10, 4, 1, true},  {10, 5, 1, true},  {10, 9, 3, true},
        {10, 0, 2, true},  {10, 10, 1, true}, {1, 0, 1, true},   {0, 0, 2, true},   {11, 5, 1, true},
        {10, 1, 1, false}, {10, 2, 3, false}, {10, 3, 3, false}, {10, 4, 2, false}, {10, 0, 2, false},
        {10, 8, 2, false}, {10, 9, 1, false}, {3, 1, 1, false},  {2, 0, 2, false},  {300, 40, 1, true},
        {300, 40, 1, false}, {300, 260, 2, true}, {300, 260, 2, false},
    };
    for (const auto& c : cases) {
        const QStringList original = numbered(c.size);
        QStringList expected = original;
        QStringList list = original;
        list.detach();
        const QStringList shared = list;
        if (c.insert) {
            expected.insert(c.at, c.count, QString());
            insertItems(list, c.at, c.count);
        } else {
            expected.remove(c.at, c.count);
            removeItems(list, c.at, c.count);
        }
        EXPECT_EQ(list, expected) << (c.insert ? "insert " : "remove ") << c.count << " at " << c.at << " of " << c.size;
        EXPECT_EQ(shared, original) << (c.insert ? "insert " : "remove ") << c.count << " at " << c.at << " of " << c.size;
    }
}

// A change nearer the start than the end moves the items before it, not the longer run after it:
// those after stay where they are in the list's memory once the list has room at its start.
TEST(ListUpdate, AChangeNearTheStartLeavesTheItemsAfterItInPlace)
{
    QStringList list;
    for (int i = 0; i < 12; ++i) {
        list.append(u"item %1"_s.arg(i));
    }
    // Room at the start: QList drops its first items by starting later in its memory.
    list.remove(0, 2);
    const QString* afterInsert = &list.at(6);
    insertItems(list, 3, 1);
    EXPECT_EQ(&list.at(7), afterInsert);
    EXPECT_EQ(list.at(7), u"item 8"_s);
    EXPECT_TRUE(list.at(3).isNull());

    const QString* afterRemove = &list.at(8);
    removeItems(list, 2, 2);
    EXPECT_EQ(&list.at(6), afterRemove);
    EXPECT_EQ(list, (QStringList{u"item 2"_s, u"item 3"_s, u"item 5"_s, u"item 6"_s, u"item 7"_s, u"item 8"_s,
                                 u"item 9"_s, u"item 10"_s, u"item 11"_s}));
}
