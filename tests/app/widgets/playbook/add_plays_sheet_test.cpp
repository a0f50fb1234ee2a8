// The Add Plays sheet: search over the candidates, check boxes that survive the search, the add
// button's count, and the no-match text.

#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_text_field.h>
#include <app/models/playbook_library.h>
#include <app/widgets/playbook/add_plays_sheet.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Works the sheet through its real widgets on top of the fixture's home. A test starts the asking
// task, finds the sheet as an overlay, clicks and types, and reads the answer from the task only
// after the add button was pressed. The helper gives the row texts in the order of the visible
// rows, so one comparison checks both which plays pass the search and how they are ordered.
class AddPlaysSheetTest : public PlaybookWindowFixture {
protected:
    QStringList visibleNames(AddPlaysSheet* sheet) const
    {
        QStringList names;
        for (AppCheckbox* row : sheet->visibleRows()) {
            names.append(row->text());
        }
        return names;
    }
};

} // namespace

TEST_F(AddPlaysSheetTest, CandidatesAreThePlaysNotInTheFolderInStoredOrder)
{
    const QList<Play> plays{playNamed(u"a"_s, u"A"_s), playNamed(u"b"_s, u"B"_s), playNamed(u"c"_s, u"C"_s)};
    // The folder holds c and a, so of the three plays only b is left, whatever order the folder
    // lists its ids in.
    const QList<Play> candidates = playbook_library::playsOutsideFolder(plays, folderNamed(u"g"_s, u"G"_s, {u"c"_s, u"a"_s}));
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.at(0).id, u"b"_s);
}

TEST_F(AddPlaysSheetTest, CheckedPlaysStayCheckedAndCountedWhileTheSearchHidesThem)
{
    // The task is kept while the sheet is being worked; its answer is collected at the end, after
    // the click on the add button.
    QCoro::Task<std::optional<QStringList>> task = AddPlaysSheet::ask(
        home, {playNamed(u"p1"_s, u"Slant Left"_s), playNamed(u"p2"_s, u"Post"_s), playNamed(u"p3"_s, u"slant right"_s)});
    auto* sheet = overlay<AddPlaysSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->snapFractions(), (QList<qreal>{0.6, 0.9}));
    EXPECT_EQ(sheet->addButton()->text(), u"Add (0)"_s);
    EXPECT_FALSE(sheet->addButton()->isEnabled());

    click(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p2"_s));
    EXPECT_EQ(sheet->addButton()->text(), u"Add (1)"_s);
    EXPECT_TRUE(sheet->addButton()->isEnabled());

    click(sheet->findChild<QWidget*>(u"addPlaysSearch"_s));
    ASSERT_TRUE(sheet->isSearchOpen());
    // Capitals find both "Slant Left" and "slant right", so case does not count. Post, checked
    // just before, drops out of the rows.
    type(sheet->searchField()->lineEdit(), u"SLANT"_s);
    EXPECT_EQ(visibleNames(sheet), (QStringList{u"Slant Left"_s, u"slant right"_s}));
    click(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p3"_s));
    EXPECT_EQ(sheet->addButton()->text(), u"Add (2)"_s) << "the hidden checked play still counts";

    sheet->searchField()->setText(u"xyz"_s);
    EXPECT_TRUE(visibleNames(sheet).isEmpty());
    EXPECT_FALSE(sheet->noMatchLabel()->isHidden());
    EXPECT_EQ(sheet->noMatchLabel()->text(), u"No plays match \"xyz\""_s);

    // Closing the search lifts the filter, which matched nothing a moment ago: all three rows
    // return, with the checks made before and during the search.
    click(sheet->findChild<QWidget*>(u"addPlaysSearchClose"_s));
    EXPECT_FALSE(sheet->isSearchOpen());
    EXPECT_EQ(visibleNames(sheet).size(), 3);
    EXPECT_TRUE(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p2"_s)->isChecked());
    EXPECT_TRUE(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p3"_s)->isChecked());
    EXPECT_TRUE(sheet->noMatchLabel()->isHidden());

    click(sheet->addButton());
    const std::optional<std::optional<QStringList>> answer = testing_support::runTask(std::move(task));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QStringList>(QStringList{u"p2"_s, u"p3"_s}));
}
