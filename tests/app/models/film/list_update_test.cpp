#include <app/models/film/list_update.h>

#include <QList>
#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// What a filter keeps of a value's unchanged head and tail is the kept value's unchanged head and
// tail: items the filter drops count for nothing, wherever they lie.
TEST(ListUpdate, ThroughAFilterTheHeadAndTailCountOnlyTheKeptItems)
{
    // Items are kept unless they start with "-".
    const auto keep = [](const QString& item) { return !item.startsWith(u'-'); };
    const struct {
        const char* what;
        QStringList items;
        qsizetype head;
        qsizetype tail;
        qsizetype keptHead;
        qsizetype keptTail;
    } cases[] = {
        {"everything kept", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, 1, 2, 1, 2},
        {"a dropped item in the head", {u"-a"_s, u"b"_s, u"c"_s, u"d"_s}, 2, 1, 1, 1},
        {"a dropped item in the tail", {u"a"_s, u"b"_s, u"-c"_s, u"d"_s}, 1, 2, 1, 1},
        {"a dropped item in the run", {u"a"_s, u"-b"_s, u"c"_s, u"d"_s}, 1, 2, 1, 2},
        {"the whole value changed", {u"a"_s, u"-b"_s, u"c"_s}, 0, 0, 0, 0},
        {"only a dropped item changed", {u"a"_s, u"-b"_s, u"c"_s}, 1, 1, 1, 1},
        {"nothing kept", {u"-a"_s, u"-b"_s}, 1, 1, 0, 0},
        {"an empty value", {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ListUpdate<QString> update{c.items, c.head, c.tail};
        QStringList kept;
        for (const QString& item : c.items) {
            if (keep(item)) {
                kept.append(item);
            }
        }
        const ListUpdate<QString> through = update.through(kept, keep);
        EXPECT_EQ(through.items, kept) << c.what;
        EXPECT_EQ(through.head, c.keptHead) << c.what;
        EXPECT_EQ(through.tail, c.keptTail) << c.what;
    }
}
