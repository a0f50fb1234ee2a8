#include <app/providers/encoded_list.h>

#include <app/models/play_group.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// The index of identifiers of a list: after every kind of change, a look-up through it finds what
// looking at every item finds (the first item with the identifier), and the stamp tells the change.
namespace {
namespace encoded_list_test {

PlayGroup group(const QString& id)
{
    PlayGroup made;
    made.id = id;
    made.name = u"Folder "_s + id;
    return made;
}

// The position of the first item with `id`, found by looking at every item.
qsizetype firstWithId(const EncodedList<PlayGroup>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

struct Change {
    const char* name;
    std::function<void(EncodedList<PlayGroup>&)> apply;
};

const Change kChanges[] = {
    {"a new item appended", [](EncodedList<PlayGroup>& list) { list.append(group(u"new"_s)); }},
    {"an item appended with an identifier in use", [](EncodedList<PlayGroup>& list) { list.append(group(u"b"_s)); }},
    {"an item replaced by one with its identifier", [](EncodedList<PlayGroup>& list) { list.replace(1, group(u"b"_s)); }},
    {"an item replaced by one with another identifier", [](EncodedList<PlayGroup>& list) { list.replace(1, group(u"z"_s)); }},
    {"an item replaced by one with an identifier in use after it",
     [](EncodedList<PlayGroup>& list) { list.replace(0, group(u"c"_s)); }},
    {"an item placed at the end", [](EncodedList<PlayGroup>& list) { list.place(list.size(), group(u"end"_s), "{}"); }},
    {"an item placed in place of one", [](EncodedList<PlayGroup>& list) { list.place(2, group(u"y"_s), "{}"); }},
    {"the first item removed", [](EncodedList<PlayGroup>& list) { list.removeAt(0); }},
    {"items removed by a rule", [](EncodedList<PlayGroup>& list) { list.removeIf([](const PlayGroup& g) { return g.id == u"b"_s; }); }},
    {"an item's identifier changed in place", [](EncodedList<PlayGroup>& list) { list.mutableAt(2).id = u"x"_s; }},
    {"the items assigned anew", [](EncodedList<PlayGroup>& list) { list.assign({group(u"c"_s), group(u"a"_s)}); }},
    {"the list cleared", [](EncodedList<PlayGroup>& list) { list.clear(); }},
};

TEST(EncodedListTest, TheIndexOfIdentifiersFindsWhatLookingAtEveryItemFinds)
{
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"b"_s, u"d"_s};
    const QStringList looked{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"new"_s, u"z"_s, u"y"_s, u"x"_s, u"end"_s, u"none"_s};
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        EncodedList<PlayGroup> list;
        for (const QString& id : ids) {
            list.append(group(id));
        }
        EXPECT_EQ(list.idIndex().value(u"b"_s), 1);
        const quint64 before = list.stamp();
        // A copy made before keeps its items and its index.
        const EncodedList<PlayGroup> copy = list;
        change.apply(list);
        EXPECT_NE(list.stamp(), before);
        EXPECT_EQ(copy.stamp(), before);
        for (const QString& id : looked) {
            EXPECT_EQ(list.indexOfId(id), firstWithId(list, id)) << id.toStdString();
            EXPECT_EQ(copy.indexOfId(id), firstWithId(copy, id)) << id.toStdString();
        }
        // The index made again after the change agrees too.
        const EncodedList<PlayGroup>::IdIndex again = list.idIndex();
        for (const QString& id : looked) {
            EXPECT_EQ(again.value(id, -1), firstWithId(list, id)) << id.toStdString();
        }
    }
}

} // namespace encoded_list_test
} // namespace
