// The reorderable-list convention: the drop position is counted before the item is taken out.

#include <app/models/list_reorder.h>

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ListReorderTest, TheDropPositionCountsBeforeTheRemoval)
{
    const QStringList five{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    const struct {
        qsizetype from;
        qsizetype to;
        QStringList expected;
    } cases[] = {
        {2, 4, {u"a"_s, u"b"_s, u"d"_s, u"c"_s, u"e"_s}}, // index 2 of 5 to 4 lands at 3
        {2, 5, {u"a"_s, u"b"_s, u"d"_s, u"e"_s, u"c"_s}},
        {0, 5, {u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"a"_s}},
        {4, 0, {u"e"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {2, 2, five},
        {2, 3, five}, // just below itself: no move
        {5, 0, five},
        {1, 6, five},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(list_reorder::moved(five, c.from, c.to), c.expected);
    }
    EXPECT_EQ(list_reorder::targetIndex(2, 4), 3);
    EXPECT_EQ(list_reorder::targetIndex(4, 2), 2);
}
