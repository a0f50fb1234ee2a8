// The defense editor as a coach uses it: name a set of selected shapes and save it, with the store's
// answer reported truthfully whatever happens to the selection or the designer meanwhile.

#include <app/widgets/canvas/mini_defense_editor.h>

#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/app/widgets/canvas/canvas_test_fixture.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using canvas_test::shape;
using testing_support::waitUntil;

namespace {

constexpr QSizeF kSurface(1020, 800);

// The base class holds the provider and the preferences store, so they outlive the window and the
// other members declared here. Each test starts with three shapes, of which d1 and d2 are
// selected, and therefore with the editor showing.
class MiniDefenseEditorTest : public canvas_test::StoreFixture {
protected:
    MiniDefenseEditorTest() : window(Brightness::light, {1020, 800})
    {
        surface = new QWidget();
        window.navigator()->setRootPage(surface);
        messages = new TransientMessageHost(window.window());
        // No test advances this timer, so a message can't time out between the moment it appears
        // and the check of its text.
        messages->setTimerSource(std::make_unique<ManualTimerSource>());
        editor = new MiniDefenseEditor(provider, surface);
        // Connected before the play is loaded, so the selection made below already reaches the
        // editor. The editor is also the context object, which makes Qt drop the connection when a
        // test deletes it; otherwise the lambda would go on calling refresh() through a null
        // pointer.
        QObject::connect(&provider, &PlayProvider::changed, editor, [this] { editor->refresh(kSurface, 1020); });

        Play play = canvas_test::play(PlayType::defense);
        play.defenseShapes = {shape(u"d1"_s, {0.3, 0.2}), shape(u"d2"_s, {0.5, 0.2}), shape(u"d3"_s, {0.7, 0.2})};
        provider.editor().loadDefense(play);
        provider.toggleDefenseSelection(u"d1"_s);
        provider.toggleDefenseSelection(u"d2"_s);
    }

    void type(const QString& text)
    {
        // Clearing first makes the new text replace any earlier name, and sending real keystrokes
        // takes the same path as a user's typing.
        editor->nameField()->lineEdit()->setFocus();
        editor->nameField()->lineEdit()->clear();
        QTest::keyClicks(editor->nameField()->lineEdit(), text);
    }

    void pressSave() { QTest::mouseClick(editor->saveButton(), Qt::LeftButton); }

    KitTestWindow window;
    QWidget* surface = nullptr;
    TransientMessageHost* messages = nullptr;
    // A QPointer, because one test deletes the editor itself and the pointer then becomes null
    // instead of dangling.
    QPointer<MiniDefenseEditor> editor;
};

TEST_F(MiniDefenseEditorTest, ShowsForTwoOrMoreShapesAloneWithTheirCount)
{
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->title(), u"Defense (2)"_s);
    EXPECT_EQ(editor->colorDots().size(), 6);
    // The card is 340 wide and centred: (1020 - 340) / 2 = 340 from the left. Its bottom edge
    // stays 8 above the surface's 800, whatever its height.
    EXPECT_EQ(editor->cardRect(), QRectF(340, 800 - 8 - editor->cardRect().height(), 340, editor->cardRect().height()));
    provider.toggleDefenseSelection(u"d2"_s);
    // One shape is left selected, which is too few for a defense, so the editor hides.
    EXPECT_FALSE(editor->isVisible());
    provider.toggleDefenseSelection(u"d2"_s);
    provider.toggleDefenseSelection(u"d3"_s);
    EXPECT_EQ(editor->title(), u"Defense (3)"_s);
    // A dot recolours the selected shapes only.
    QTest::mouseClick(editor->colorDots().at(3), Qt::LeftButton);
    // shape() gave the shapes 0xFFF44336, so the new value shows that the dot's colour reached the
    // play itself.
    EXPECT_EQ(current().defenseShapes.at(0).color.rgba(), 0xFF2196F3);
    EXPECT_EQ(current().defenseShapes.at(2).color.rgba(), 0xFF2196F3);
}

TEST_F(MiniDefenseEditorTest, ASavedTemplateKeepsTheNameAsTypedAndClearsTheSelection)
{
    // Two spaces count as a name and are kept untrimmed; only a truly empty field is refused, as
    // the next test shows.
    type(u"  "_s);
    pressSave();
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Defense \"  \" saved"_s);
    ASSERT_EQ(provider.library(AppMode::flag).defenseTemplates().size(), 1);
    EXPECT_EQ(provider.library(AppMode::flag).defenseTemplates().at(0).name, u"  "_s);
    // The play has three shapes, but the template takes just the two selected ones.
    EXPECT_EQ(provider.library(AppMode::flag).defenseTemplates().at(0).shapes.size(), 2);
    EXPECT_TRUE(provider.multiSelectedDefenseIds().isEmpty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->nameField()->text().isEmpty());
}

TEST_F(MiniDefenseEditorTest, AnEmptyNameSavesNothing)
{
    pressSave();
    // Gives a write that was started by mistake the time to finish, so that the checks for nothing
    // saved mean something.
    testing_support::runUntilIdle();
    EXPECT_TRUE(provider.library(AppMode::flag).defenseTemplates().isEmpty());
    EXPECT_FALSE(messages->isShowingMessage());
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(MiniDefenseEditorTest, AFailedWriteSaysSoAndKeepsTheNameAndTheSelection)
{
    preferences.inner().setFailWrites(u"defenseTemplates"_s, true);
    type(u"Cover 2"_s);
    pressSave();
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Couldn't save: Simulated write failure of \"defenseTemplates\""_s);
    // The failed template must not stay in the library in memory either, or it would be listed now
    // and gone at the next start.
    EXPECT_TRUE(provider.library(AppMode::flag).defenseTemplates().isEmpty());
    EXPECT_EQ(provider.multiSelectedDefenseIds(), (QStringList{u"d1"_s, u"d2"_s}));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->nameField()->text(), u"Cover 2"_s);
    // The saving state has to end on failure too, otherwise the button would stay disabled and a
    // second try would be impossible.
    EXPECT_FALSE(editor->isSaving());
    // A second try once the store works again succeeds.
    preferences.inner().setFailWrites(u"defenseTemplates"_s, false);
    // The failure message is still up, and without this the wait below would end at once on the
    // old text.
    messages->clear();
    pressSave();
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Defense \"Cover 2\" saved"_s);
    EXPECT_EQ(provider.library(AppMode::flag).defenseTemplates().size(), 1);
}

TEST_F(MiniDefenseEditorTest, ASelectionChangedDuringTheWriteIsLeftAloneAndTheAnswerStillShows)
{
    type(u"Cover 3"_s);
    // Closing the store holds the write back, so the save stays unfinished while the test changes
    // the selection.
    preferences.close();
    pressSave();
    EXPECT_TRUE(editor->isSaving());
    // The button is disabled during the write, so a second press can't save the same defense
    // twice.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The coach picks other shapes while the template is being written.
    provider.clearMultiSelection();
    EXPECT_FALSE(editor->isVisible());
    // Picked in the order d3, d2, because the selection is expected to keep the order of picking,
    // not that of the play.
    provider.toggleDefenseSelection(u"d3"_s);
    provider.toggleDefenseSelection(u"d2"_s);
    EXPECT_TRUE(editor->isVisible());
    preferences.open();
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Defense \"Cover 3\" saved"_s);
    // The template holds the shapes selected when Save was pressed; the new selection stays.
    ASSERT_EQ(provider.library(AppMode::flag).defenseTemplates().size(), 1);
    EXPECT_EQ(provider.library(AppMode::flag).defenseTemplates().at(0).shapes.at(0).id, u"d1"_s);
    // The selection is cleared after a save only if it is still the one that was saved. The typed
    // name is emptied in either case.
    EXPECT_EQ(provider.multiSelectedDefenseIds(), (QStringList{u"d3"_s, u"d2"_s}));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->nameField()->text().isEmpty());
}

TEST_F(MiniDefenseEditorTest, AnEditorClosedDuringTheWriteShowsNothing)
{
    type(u"Cover 4"_s);
    preferences.close();
    pressSave();
    // The save is still waiting for the store here, so what follows the write must cope with the
    // editor being gone.
    delete editor.data();
    preferences.open();
    // No message will come to wait for, so the test watches the store instead: the template is in
    // the library and no write is held any more.
    ASSERT_TRUE(waitUntil([&] { return provider.library(AppMode::flag).defenseTemplates().size() == 1 && preferences.held() == 0; }));
    testing_support::runUntilIdle();
    EXPECT_FALSE(messages->isShowingMessage());
    // The write itself goes through, but clearing the selection is part of the editor's own
    // follow-up, so d1 and d2 stay selected.
    EXPECT_EQ(provider.multiSelectedDefenseIds().size(), 2);
}

TEST_F(MiniDefenseEditorTest, TypedNameSurvivesTheEditorBeingHiddenAndShownAgain)
{
    type(u"Tampa"_s);
    // Hiding through an empty selection must not reset the field; of the cases tested here, only a
    // successful save empties it.
    provider.clearMultiSelection();
    provider.toggleDefenseSelection(u"d1"_s);
    provider.toggleDefenseSelection(u"d3"_s);
    EXPECT_EQ(editor->nameField()->text(), u"Tampa"_s);
}

} // namespace
