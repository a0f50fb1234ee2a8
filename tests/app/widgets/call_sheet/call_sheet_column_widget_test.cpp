/*
 * Drives the call sheet's column, its play chips, the colour key editor and the colour key bar as
 * live widgets in a test window. The column tests build columns from a built-in template, give
 * them a sheet through setSheet() and click or drag, then compare the callbacks received, in
 * order, as lines of text. Changes to the sheet are made by the test itself and passed in again
 * with setSheet(). The editor is opened through the navigator, and its answer arrives through a
 * coroutine once the page is left. The bar is only measured, at a wide and a narrow width.
 */
#include <app/models/call_sheet/builtin_templates.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/call_sheet/call_sheet_column_widget.h>
#include <app/widgets/call_sheet/color_key_bar.h>
#include <app/widgets/call_sheet/color_key_editor.h>
#include <app/widgets/call_sheet/play_chip.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// What the column reported, one line per call.
struct Reports {
    QStringList lines;
    // The lambdas capture this, so the Reports object must stay where it is and outlive any call a
    // column makes. The callbacks are handed over by value, and several columns may write to the
    // same list.
    CallSheetColumnCallbacks callbacks()
    {
        CallSheetColumnCallbacks callbacks;
        callbacks.onEditSlot = [this](const QString& key, const std::optional<SlotEntry>& entry, bool) {
            // An empty slot has no entry and gives just its key, as in "edit 0/0/2", while a
            // filled one adds the play: "edit 0/0/0 Power".
            lines.append(u"edit "_s + key + (entry ? u" "_s + entry->playName : QString()));
        };
        callbacks.onToggleCalled = [this](const QString& key) { lines.append(u"called "_s + key); };
        callbacks.onAddSlot = [this](int c, int g) { lines.append(u"add %1/%2"_s.arg(c).arg(g)); };
        callbacks.onRemoveSlot = [this](int c, int g) { lines.append(u"remove %1/%2"_s.arg(c).arg(g)); };
        callbacks.onRenameLabel = [this](const QString& key, const QString& text) {
            lines.append(u"rename "_s + key + u" "_s + text);
        };
        callbacks.onReorderSlot = [this](int c, int g, int from, int to) {
            lines.append(u"move %1/%2 %3>%4"_s.arg(c).arg(g).arg(from).arg(to));
        };
        return callbacks;
    }
};

// The lookup's result is dereferenced at once, so "option_1" must be an id the resolver knows. The
// template is returned as a copy that the caller owns.
CallSheetTemplate option1()
{
    return *builtin_templates::resolveTemplate(u"option_1"_s);
}

TEST(CallSheetColumnWidget, ShowsEffectiveLabelsCountsNumbersAndCalledBoxesByColumnType)
{
    KitTestWindow window(Brightness::light, {1400, 900});
    Reports reports;
    CallSheet sheet;
    sheet.colorKey = defaultColorKey();
    // Keys are built from indexes: "0/0" is column 0, group 0, and slot keys add the slot, as in
    // "0/0/1".
    sheet.overrides.insert(u"0/0"_s, u"Spread right"_s);
    // An override with empty text is not the same as no override: group 1 must show a blank label
    // instead of falling back to the template's.
    sheet.overrides.insert(u"0/1"_s, QString());
    // Column 2 is of a type whose labels can't be overridden, so its group 0 must still read "1st
    // down".
    sheet.overrides.insert(u"2/0"_s, u"never shown"_s);
    // A single slot is the least a group may have, so the remove button of group 2 is expected to
    // be disabled while its add button still works.
    sheet.slotCounts.insert(u"0/2"_s, 1);
    sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{u"Power"_s, u"run"_s, true});
    // "gone" matches no concept in the colour key, so this chip has to fall back to the theme's
    // surface colours, whereas "run" takes its colour from the key.
    sheet.slotEntries.insert(u"0/0/1"_s, SlotEntry{u"Dive"_s, u"gone"_s, false});
    const CallSheetTemplate layout = option1();
    QList<CallSheetColumnWidget*> columns;
    for (int c = 0; c < layout.columns.size(); ++c) {
        auto* column = new CallSheetColumnWidget(c, layout.columns.at(c), reports.callbacks(), window.window());
        column->setSheet(sheet);
        // Columns are 300 wide and set 310 apart, so they never overlap and a click reaches the
        // intended one.
        column->move(c * 310, 0);
        column->show();
        columns.append(column);
    }
    EXPECT_EQ(columns.at(0)->width(), 300);
    EXPECT_EQ(columns.at(0)->groupLabel(0)->text(), u"Spread right"_s);
    EXPECT_EQ(columns.at(0)->groupLabel(1)->text(), QString());
    EXPECT_EQ(columns.at(0)->groupLabel(3)->text(), u"Deuce +"_s);
    EXPECT_EQ(columns.at(2)->groupLabel(0)->text(), u"1st down"_s);
    // No slot count is stored for group 0/0, so the three chips come from the default: two filled
    // and one empty.
    EXPECT_EQ(columns.at(0)->chips(0).size(), 3);
    EXPECT_FALSE(columns.at(0)->removeButton(2)->isEnabled());
    EXPECT_TRUE(columns.at(0)->addButton(2)->isEnabled());
    EXPECT_TRUE(columns.at(0)->removeButton(0)->isEnabled());
    // A column without adjustable slots has no add button at all, so the accessor returns null and
    // callers have to allow for that.
    EXPECT_EQ(columns.at(2)->addButton(0), nullptr);
    EXPECT_EQ(columns.at(2)->chips(0).size(), 1);
    // Stops the test on a wrong size, because first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(columns.at(3)->numberLabels(0).size(), 7);
    EXPECT_EQ(columns.at(3)->numberLabels(0).first()->text(), u"1."_s);
    EXPECT_EQ(columns.at(3)->numberLabels(0).last()->text(), u"7."_s);
    EXPECT_TRUE(columns.at(0)->numberLabels(0).isEmpty());

    PlayChip* called = columns.at(0)->chips(0).at(0);
    PlayChip* unknownConcept = columns.at(0)->chips(0).at(1);
    PlayChip* empty = columns.at(0)->chips(0).at(2);
    const ColorScheme& colors = AppTheme::of(called).colors;
    EXPECT_EQ(called->fillColor(), QColor::fromRgba(0xFF2E7D32));
    EXPECT_EQ(called->textColor(), QColor(Qt::white));
    EXPECT_EQ(unknownConcept->fillColor(), colors.surfaceContainerHighest);
    EXPECT_EQ(unknownConcept->textColor(), colors.onSurface);
    EXPECT_EQ(empty->shownText(), u"Add play"_s);
    EXPECT_FALSE(empty->calledBoxRect().isEmpty());
    EXPECT_TRUE(columns.at(2)->chips(0).at(0)->calledBoxRect().isEmpty());
    EXPECT_GE(empty->height(), PlayChip::kMinHeight);

    // Clicks: the boxes of filled chips only, the chips, the labels that rename, the buttons.
    QTest::mouseClick(empty, Qt::LeftButton, {}, empty->calledBoxRect().center());
    QTest::mouseClick(called, Qt::LeftButton, {}, called->calledBoxRect().center());
    // Twenty pixels from the right edge lies outside the called box, so the click counts as one on
    // the chip itself and asks for an edit.
    QTest::mouseClick(called, Qt::LeftButton, {}, QPoint(called->width() - 20, called->height() / 2));
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(empty->width() - 20, empty->height() / 2));
    QTest::mouseClick(columns.at(0)->headerBand(), Qt::LeftButton);
    QTest::mouseClick(columns.at(0)->groupLabel(0), Qt::LeftButton);
    // The labels of columns 2 and 3 can't be renamed, so these two clicks must add no line.
    QTest::mouseClick(columns.at(2)->groupLabel(0), Qt::LeftButton);
    QTest::mouseClick(columns.at(3)->groupLabel(0), Qt::LeftButton);
    columns.at(0)->addButton(2)->click();
    // click() on a disabled button does nothing, so no "remove 0/2" may appear.
    columns.at(0)->removeButton(2)->click();
    columns.at(0)->removeButton(0)->click();
    // Eleven clicks give seven lines. The four silent ones are the box of the empty chip, the
    // labels of columns 2 and 3, and the disabled remove button.
    EXPECT_EQ(reports.lines, (QStringList{u"called 0/0/0"_s, u"edit 0/0/0 Power"_s, u"edit 0/0/2"_s,
                                          u"rename col/0 Run game"_s, u"rename 0/0 Spread right"_s, u"add 0/2"_s,
                                          u"remove 0/0"_s}));

    // An edit of one group rebuilds only what changed: the other chips stay the same widgets.
    PlayChip* kept = columns.at(0)->chips(1).at(0);
    sheet.slotCounts.insert(u"0/0"_s, 4);
    columns.at(0)->setSheet(sheet);
    EXPECT_EQ(columns.at(0)->chips(0).size(), 4);
    // Comparing pointers, not contents, shows that the widgets were reused. Even in the group that
    // grew from three chips to four, the first chip must be the same object.
    EXPECT_EQ(columns.at(0)->chips(0).at(0), called);
    EXPECT_EQ(columns.at(0)->chips(1).at(0), kept);
}

TEST(CallSheetColumnWidget, DraggingAChipPastTheDragDistanceMovesItWithinItsGroup)
{
    KitTestWindow window(Brightness::dark, {800, 900});
    Reports reports;
    CallSheet sheet;
    sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{u"A"_s, std::nullopt, false});
    sheet.slotEntries.insert(u"0/0/1"_s, SlotEntry{u"B"_s, std::nullopt, false});
    auto* column = new CallSheetColumnWidget(0, option1().columns.at(0), reports.callbacks(), window.window());
    column->setSheet(sheet);
    column->show();
    // Lets pending layout work finish, because the drop point below is computed from where the
    // chips really are.
    runUntilIdle();
    const QList<PlayChip*> chips = column->chips(0);
    PlayChip* first = chips.at(0);
    const QPoint start(first->width() - 20, first->height() / 2);
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    // Below the last chip: the end of the group.
    const QPoint below = first->mapFromGlobal(chips.at(2)->mapToGlobal(QPoint(10, chips.at(2)->height() - 2)));
    // Built by hand to state the buttons exactly: a move is caused by no button, but the left one
    // is held down during it.
    QMouseEvent move(QEvent::MouseMove, below, first->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(first, &move);
    EXPECT_TRUE(column->dropIndicator()->isVisible());
    QTest::mouseRelease(first, Qt::LeftButton, {}, below);
    EXPECT_FALSE(column->dropIndicator()->isVisible());
    // The target is a gap between chips, not the chip's final index. The group has chips 0, 1 and
    // 2, so the gap after the last one is 3.
    EXPECT_EQ(reports.lines, QStringList{u"move 0/0 0>3"_s});
}

using KeyAnswer = std::optional<std::optional<QList<ColorConcept>>>;

// Stores the editor's answer when it comes. The outer optional tells whether the editor has
// answered at all, the inner one whether it handed back a list. The answer is written through a
// pointer, so the variable behind it must outlive the coroutine.
QCoro::Task<void> keepAnswer(QCoro::Task<std::optional<QList<ColorConcept>>> editing, KeyAnswer* answer)
{
    *answer = co_await std::move(editing);
}

TEST(ColorKeyEditor, EditsAWorkingCopyHandedBackOnlyByDone)
{
    KitTestWindow window;
    QWidget* base = KitTestWindow::page(u"base"_s);
    QCoro::Task<QVariant> pushed = window.navigator()->push(base);
    Q_UNUSED(pushed)
    runUntilIdle();
    // A frozen clock makes the new ids predictable and puts both additions in the same
    // millisecond.
    static constexpr qint64 kNow = 1700000000000;

    // Back after edits hands back nothing.
    KeyAnswer answer;
    QCoro::Task<void> editing = keepAnswer(ColorKeyEditor::show(base, defaultColorKey(), [] { return kNow; }), &answer);
    // The page is pushed asynchronously, so the test waits for it. The assertion also guards the
    // cast below, whose result is used without a null check.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ColorKeyEditor*>(window.navigator()->currentPage()) != nullptr; }));
    auto* editor = qobject_cast<ColorKeyEditor*>(window.navigator()->currentPage());
    editor->remove(0);
    editor->topBar()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // An answer did arrive, but with nothing inside: leaving by Back throws away the removal made
    // above.
    EXPECT_FALSE(answer->has_value());

    // Two concepts added in the same millisecond, a rename, a new colour, then every concept removed.
    answer.reset();
    QCoro::Task<void> again = keepAnswer(ColorKeyEditor::show(base, defaultColorKey(), [] { return kNow; }), &answer);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ColorKeyEditor*>(window.navigator()->currentPage()) != nullptr; }));
    editor = qobject_cast<ColorKeyEditor*>(window.navigator()->currentPage());
    editor->addButton()->click();
    editor->addButton()->click();
    ASSERT_EQ(editor->concepts().size(), 8);
    EXPECT_EQ(editor->concepts().at(6).id, u"c1700000000000"_s);
    // The id is "c" followed by the time. That id was already taken by the first addition, so the
    // second one has to move on to the next number.
    EXPECT_EQ(editor->concepts().at(7).id, u"c1700000000001"_s);
    EXPECT_EQ(editor->concepts().at(6).colorValue, 0xFFAD1457u);
    EXPECT_EQ(editor->concepts().at(6).label, u"New concept"_s);
    // The row of a later concept keeps its field when an earlier one goes.
    QWidget* seventhRow = editor->row(6);
    editor->remove(0);
    // Removing index 0 shifts the concept from 6 to 5. Its row must be the same widget, since a
    // rebuilt one would lose the focus and cursor of a field being typed in.
    EXPECT_EQ(editor->row(5), seventhRow);
    auto* field = seventhRow->findChild<AppTextField*>(u"conceptLabel"_s);
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setFocus();
    // Selecting the whole text makes the typing replace "New concept" instead of adding to it.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), u"Boot "_s);
    // The trailing space must survive; trimming on each keystroke would make it impossible to type
    // a second word.
    EXPECT_EQ(editor->concepts().at(5).label, u"Boot "_s);
    editor->recolor(5, 0xFF283593);
    EXPECT_EQ(editor->concepts().at(5).colorValue, 0xFF283593u);
    while (!editor->concepts().isEmpty()) {
        editor->remove(0);
    }
    editor->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    // An emptied key confirmed with Done is a real answer, an empty list, and must not be confused
    // with the missing list that Back gives.
    EXPECT_TRUE((*answer)->isEmpty());
}

TEST(ColorKeyBar, LaysOutSwatchesInKeyOrderWrappingOntoMoreLines)
{
    KitTestWindow window;
    auto* bar = new ColorKeyBar(window.window());
    bar->setColorKey(defaultColorKey());
    const QList<QRect> wide = bar->itemRects(2000);
    // The default key has six concepts, as the editor's test shows with eight after two additions,
    // so the bar lays out one item more than that.
    ASSERT_EQ(wide.size(), 7);
    EXPECT_EQ(wide.at(0).top(), wide.at(6).top());
    EXPECT_LT(wide.at(0).left(), wide.at(1).left());
    const QList<QRect> narrow = bar->itemRects(200);
    EXPECT_GT(narrow.last().top(), narrow.first().top());
    // The height asked for must follow the same wrapping as itemRects(), or the lower lines would
    // be cut off in a layout.
    EXPECT_GT(bar->heightForWidth(200), bar->heightForWidth(2000));
}

} // namespace
