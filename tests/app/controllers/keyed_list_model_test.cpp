// The keyed list model tells its views exactly what changed: a table of list changes, each checked
// for the final rows, the kind of signals sent and the model's consistency (Qt's model tester).

#include <app/controllers/keyed_list_model.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each test loads a starting list into an ItemModel, attaches signal spies, applies a second list
// or a replaced run, and compares the rows and the signals. Lists are written as strings in which
// one character is one row's key, so itemsOf() builds them and keysOf() reads them back. The spies
// must come after the starting list is loaded, or its own signals would be counted. An item's
// value stands apart from its key, which lets a row change without moving.
struct Item {
    QString id;
    int value = 0;
    bool operator==(const Item&) const = default;
};

// It returns a reference into the item, so no key is copied, and the reference is good only while
// that item lives. The tests of replaced runs pass it to the second constructor of ItemModel.
const QString& idOf(const Item& item)
{
    return item.id;
}

// The default constructor's key function returns a copy of the id, the other takes a function that
// can refer to it in place. std::equal_to compares whole items, so the same id with another value
// counts as a changed row. The using declaration lets the tests call replaceRows() directly.
class ItemModel : public KeyedListModel<Item> {
public:
    ItemModel() : KeyedListModel<Item>([](const Item& item) { return item.id; }, std::equal_to<Item>()) {}
    // A model that reads each item's key in place.
    explicit ItemModel(KeyIn keyIn) : KeyedListModel<Item>(keyIn, std::equal_to<Item>()) {}
    using KeyedListModel<Item>::replaceRows;
    // Only the id is shown, so a changed value cannot be seen through data(); tests that care
    // about values read at() or items().
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        return at(index.row()).id;
    }
};

// "ABC" becomes three items with the ids A, B and C, all with the given value. A repeated letter
// gives a repeated key, which is how the reset cases are written.
QList<Item> itemsOf(const QString& keys, int value = 0)
{
    QList<Item> items;
    for (const QChar key : keys) {
        items.append(Item{QString(key), value});
    }
    return items;
}

// The rows are read through rowCount(), index() and data(), the way a view would read them.
QString keysOf(const ItemModel& model)
{
    QString keys;
    for (int row = 0; row < model.rowCount(); ++row) {
        keys += model.data(model.index(row), Qt::DisplayRole).toString();
    }
    return keys;
}

} // namespace

TEST(KeyedListModelTest, EachChangeIsReportedAsTheRowsItTouches)
{
    // The numbers count signals, not rows: XYZ put between A and B is one insert. For ABCDE to
    // XEBCA, D is removed and X inserted; of the kept A, B, C, E, moving E to the front and A to
    // the end gives E, B, C, A, hence two moves. A repeated key no longer identifies one row, so
    // that list is expected to reset.
    const struct {
        const char* name;
        QString before;
        QString after;
        int inserted;
        int removed;
        int moved;
        bool reset;
    } cases[] = {
        {"an insert in the middle", u"ABC"_s, u"ABXC"_s, 1, 0, 0, false},
        {"a run of inserts is one", u"AB"_s, u"AXYZB"_s, 1, 0, 0, false},
        {"appending to an empty list", u""_s, u"ABC"_s, 1, 0, 0, false},
        {"a removal", u"ABCD"_s, u"ACD"_s, 0, 1, 0, false},
        {"two runs removed", u"ABCDEF"_s, u"ADF"_s, 0, 2, 0, false},
        {"one row moved to the front", u"BCDA"_s, u"ABCD"_s, 0, 0, 1, false},
        {"one row moved to the end", u"DABC"_s, u"ABCD"_s, 0, 0, 1, false},
        {"a swap", u"ABCD"_s, u"ACBD"_s, 0, 0, 1, false},
        {"remove, move and insert at once", u"ABCDE"_s, u"XEBCA"_s, 1, 1, 2, false},
        {"emptied", u"ABC"_s, u""_s, 0, 1, 0, false},
        {"a repeated key resets", u"AB"_s, u"ABA"_s, 0, 0, 0, true},
        {"unchanged", u"ABC"_s, u"ABC"_s, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemModel model;
        // The tester follows the model's signals and aborts the run on an inconsistency. It is
        // attached before the first list so that both updates are watched.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setItems(itemsOf(c.before));
        // The spies start only now, so loading the first list does not count.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setItems(itemsOf(c.after));
        EXPECT_EQ(keysOf(model), c.after);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(moved.count(), c.moved);
        EXPECT_EQ(reset.count(), c.reset ? 1 : 0);
        // All items have the value 0, so rows that merely move, or are newly inserted, must not be
        // reported as changed as well.
        EXPECT_EQ(changed.count(), 0) << "no item's value changed";
    }
}

TEST(KeyedListModelTest, AChangedItemReportsItsRowOnly)
{
    ItemModel model;
    model.setItems(itemsOf(u"ABC"_s));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QList<Item> next = itemsOf(u"ABC"_s);
    // Only the value changes and the key stays B, so the row is the same one with new content and
    // not a removal plus an insert.
    next[1].value = 7;
    model.setItems(next);
    ASSERT_EQ(changed.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index. Both being
    // row 1 means that neighbours A and C were not included.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.at(1).value, 7);
}

TEST(KeyedListModelTest, AReorderOfManyRowsResetsInsteadOfMovingEachRow)
{
    // 200 consecutive characters give 200 different keys. The reset expected below therefore comes
    // from the size of the reorder and not from a repeated key.
    QString forward;
    for (int i = 0; i < 200; ++i) {
        forward += QChar(u'\x100' + i);
    }
    QString backward = forward;
    std::reverse(backward.begin(), backward.end());
    ItemModel model;
    model.setItems(itemsOf(forward));
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setItems(itemsOf(backward));
    EXPECT_EQ(keysOf(model), backward);
    // No move at all may be sent, so the decision to reset has to fall before the first row is
    // moved.
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(reset.count(), 1);
}

// A filter that keeps every other row of many, and its undoing, are resets: removing or inserting
// run by run shifts the rows after each run.
TEST(KeyedListModelTest, RowsComingOrGoingInManyRunsResetInsteadOfChangingEachRun)
{
    // Keeping the even positions leaves 100 rows and removes 100 runs of a single row each; going
    // back inserts as many.
    QString all;
    QString everyOther;
    for (int i = 0; i < 200; ++i) {
        all += QChar(u'\x100' + i);
        if (i % 2 == 0) {
            everyOther += QChar(u'\x100' + i);
        }
    }
    ItemModel model;
    model.setItems(itemsOf(all));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setItems(itemsOf(everyOther));
    EXPECT_EQ(keysOf(model), everyOther);
    model.setItems(itemsOf(all));
    EXPECT_EQ(keysOf(model), all);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    // One reset for the filter and one for its undoing. The zero counts above show that neither
    // began run by run.
    EXPECT_EQ(reset.count(), 2);
}

// Updates that keep every row's place but for one run inserted or removed are reported as that run
// and as the runs of rows whose items changed; the model stays consistent and holds the new list.
TEST(KeyedListModelTest, RowsKeptInPlaceReportOnlyTheRunInsertedOrRemovedAndTheRunsChanged)
{
    // Changed rows are numbered in the new list. In the split, ABXCDE has B at row 1 and C, D, E
    // at rows 3 to 5, giving {1, 1} and {3, 5}; X at row 2 is reported as inserted and not as
    // changed. After a reset no changes are expected, since views read everything again.
    const struct {
        const char* name;
        QString before;
        QString after;
        // Keys whose items change value.
        QString changed;
        int inserted;
        int removed;
        bool reset;
        // The rows reported changed, as first-last pairs.
        QList<std::pair<int, int>> changes;
    } cases[] = {
        {"a split: one changed, one inserted after it", u"ABCDE"_s, u"ABXCDE"_s, u"BCDE"_s, 1, 0, false,
         {{1, 1}, {3, 5}}},
        {"a run inserted at the front", u"ABC"_s, u"XYABC"_s, u""_s, 1, 0, false, {}},
        {"appended", u"ABC"_s, u"ABCX"_s, u"C"_s, 1, 0, false, {{2, 2}}},
        {"one removed, the rest renumbered", u"ABCDE"_s, u"ABDE"_s, u"DE"_s, 0, 1, false, {{2, 3}}},
        {"a run removed at the end", u"ABCDE"_s, u"AB"_s, u"A"_s, 0, 1, false, {{0, 0}}},
        {"changes only, in two runs", u"ABCDE"_s, u"ABCDE"_s, u"ABDE"_s, 0, 0, false, {{0, 1}, {3, 4}}},
        {"an inserted key repeats a kept one", u"ABC"_s, u"ABAC"_s, u""_s, 0, 0, true, {}},
        {"two inserted keys repeat each other", u"ABC"_s, u"AXXBC"_s, u""_s, 0, 0, true, {}},
        {"a removal and an insert elsewhere", u"ABCDE"_s, u"ACDXE"_s, u""_s, 1, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A first update looks at every key.
        model.setItems(itemsOf(u"Z"_s));
        // The starting list shares no key with Z, and it is the update after this one that gets
        // measured.
        model.setItems(itemsOf(c.before));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QList<Item> next = itemsOf(c.after);
        // The lists loaded so far have the value 0, so setting 1 marks exactly the keys named in
        // `changed` as different.
        for (Item& item : next) {
            item.value = c.changed.contains(item.id) ? 1 : 0;
        }
        model.setItems(next);
        EXPECT_EQ(keysOf(model), c.after);
        // keysOf() would miss a row that kept its old value, so the whole items are compared too.
        EXPECT_EQ(model.items(), next);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(reset.count(), c.reset ? 1 : 0);
        // The pairs are collected in the order the signals were sent, so the runs must also be
        // reported from top to bottom.
        QList<std::pair<int, int>> changes;
        for (const QList<QVariant>& signal : std::as_const(changed)) {
            changes.append({signal.at(0).value<QModelIndex>().row(), signal.at(1).value<QModelIndex>().row()});
        }
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(KeyedListModelTest, ReplacingARunOfRowsLeavesTheRowsAroundItAndReportsOnlyWhatChanged)
{
    // `first` and `count` give the run in the old list that `rows` replaces. A count of 0 only
    // inserts, and `first` may equal the number of rows, which appends. In the delete case B and C
    // are replaced by C alone, so one removal is reported and C is kept.
    const struct {
        const char* name;
        QString before;
        int first;
        int count;
        // The run's new rows; keys in `changed` change value.
        QString rows;
        QString changed;
        QString after;
        int inserted;
        int removed;
        bool reset;
        QList<std::pair<int, int>> changes;
    } cases[] = {
        {"a split in the middle", u"ABCDE"_s, 2, 1, u"CX"_s, u"C"_s, u"ABCXDE"_s, 1, 0, false, {{2, 2}}},
        {"a delete", u"ABCDE"_s, 1, 2, u"C"_s, u""_s, u"ACDE"_s, 0, 1, false, {}},
        {"appended", u"ABC"_s, 3, 0, u"XY"_s, u""_s, u"ABCXY"_s, 1, 0, false, {}},
        {"an empty run left as it was", u"ABC"_s, 1, 1, u"B"_s, u""_s, u"ABC"_s, 0, 0, false, {}},
        // The new key is already a row outside the run: the list repeats a key and is reset.
        {"a new key that repeats a row outside the run", u"ABCDE"_s, 1, 1, u"BE"_s, u""_s, u"ABECDE"_s, 0, 0, true, {}},
        {"rows of the run in another order", u"ABCDE"_s, 1, 3, u"DCB"_s, u""_s, u"ADCBE"_s, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        // Each case runs with copied keys and with keys read in place, and both must give the same
        // rows and signals.
        for (const bool keyInPlace : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(keyInPlace ? "keys read in place" : "keys copied");
            // A QObject can be neither copied nor moved, so the model is built behind a pointer by
            // whichever constructor the pass needs.
            const std::unique_ptr<ItemModel> owned =
                keyInPlace ? std::make_unique<ItemModel>(&idOf) : std::make_unique<ItemModel>();
            ItemModel& model = *owned;
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            // A first update looks at every key.
            model.setItems(itemsOf(u"Z"_s));
            model.setItems(itemsOf(c.before));
            QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
            QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            QList<Item> rows = itemsOf(c.rows);
            for (Item& item : rows) {
                item.value = c.changed.contains(item.id) ? 1 : 0;
            }
            model.replaceRows(c.first, c.count, rows);
            EXPECT_EQ(keysOf(model), c.after);
            // The expected list is the untouched head, the new run and the untouched tail: AB, CX
            // and DE for the split. When appending, the tail starts at the end of the list and is
            // empty.
            QList<Item> expected = itemsOf(c.before).mid(0, c.first) + rows + itemsOf(c.before).mid(c.first + c.count);
            EXPECT_EQ(model.items(), expected);
            EXPECT_EQ(inserted.count(), c.inserted);
            EXPECT_EQ(removed.count(), c.removed);
            EXPECT_EQ(reset.count(), c.reset ? 1 : 0);
            QList<std::pair<int, int>> changes;
            for (const QList<QVariant>& signal : std::as_const(changed)) {
                changes.append({signal.at(0).value<QModelIndex>().row(), signal.at(1).value<QModelIndex>().row()});
            }
            // The rows are counted over the whole model and not within the run: C is first in its
            // run but is reported as row 2.
            EXPECT_EQ(changes, c.changes);
        }
    }
}
