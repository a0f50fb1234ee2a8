// The notes drawer as a coach uses it: opening it, the rows for flag and tackle plays, typing notes
// into the play, keeping the caret while the play changes underneath, and a relabelled player
// keeping its note; and a picture of the open drawer.

#include <app/widgets/designer/play_notes_drawer.h>

#include <app/models/savable_text.h>
#include <app/providers/play_provider.h>
#include <app/widgets/app_button.h>
#include <app/widgets/designer/note_field.h>
#include <app/widgets/kit_paint.h>

#include <tests/app/widgets/designer/designer_test_fixture.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Field = PlayNotesDrawer::Field;

namespace {

// Every player stands on the same spot, since these tests look at labels and colours and not at
// the field. The colour matters when the label is empty: the drawer then names the row after it,
// so 0xFF2196F3 gives "Blue". Nothing here marks a defender; tests that need one set isDefender on
// the result.
Player offense(const QString& id, const QString& label, QRgb color = 0xFF000000)
{
    Player player = canvas_test::player(id, {0.5, 0.6});
    player.label = label;
    player.color = QColor::fromRgba(color);
    return player;
}

// The brightness has a default so that the plain TEST_F cases can construct the fixture without
// arguments, while the picture suite below passes its parameter through.
class PlayNotesDrawerTest : public designer_test::WindowFixture {
protected:
    explicit PlayNotesDrawerTest(Brightness brightness = Brightness::light) : WindowFixture(brightness, {700, 600}) {}

    // Gives back a drawer that is already expanded. Events are processed before it returns so that
    // layout and visibility have settled by the time a test sends keys or reads sizes. It works
    // without an open play too, which one test below relies on.
    PlayNotesDrawer* make(AppMode mode)
    {
        auto* drawer = new PlayNotesDrawer(provider.editor(), mode);
        placeAtBottom(drawer);
        drawer->setExpanded(true);
        QApplication::processEvents();
        return drawer;
    }

    // Only the player list is replaced; the rest is what canvas_test::play() fills in. A test that
    // opens a second play therefore sets an id of its own, so that it counts as another play and
    // not as a change to the first.
    static Play play(QList<Player> players)
    {
        Play play = canvas_test::play();
        play.players = std::move(players);
        return play;
    }

    // Sends one keystroke per character, so each character is an edit of its own that travels to
    // the play. Text goes in at the present caret. The focus reason matters: Qt selects the whole
    // text of a line edit focused with Tab, and the first key would then replace it.
    static void type(NoteField* field, const QString& text)
    {
        field->editor()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field->editor(), text);
    }

    // Read from the current play on each call, so an expectation sees what the latest edit stored
    // and not what the field shows.
    const PlayNotes& notes() const { return current().notes; }
};

TEST_F(PlayNotesDrawerTest, StartsClosedAndTheHeaderOpensAndClosesIt)
{
    open(play({offense(u"p1"_s, u"QB"_s)}));
    // Built by hand because make() would already have expanded it.
    auto* drawer = new PlayNotesDrawer(provider.editor(), AppMode::flag);
    placeAtBottom(drawer);
    EXPECT_FALSE(drawer->isExpanded());
    EXPECT_EQ(drawer->header()->text(), u"Notes"_s);
    EXPECT_EQ(drawer->header()->iconName(), u"expand_less"_s);
    // Closed, the drawer takes no more room than its header.
    EXPECT_EQ(drawer->height(), PlayNotesDrawer::kHeaderHeight);
    EXPECT_FALSE(drawer->field(Field::conceptFamily)->isVisible());
    click(drawer->header());
    EXPECT_TRUE(drawer->isExpanded());
    EXPECT_EQ(drawer->header()->iconName(), u"expand_more"_s);
    EXPECT_TRUE(drawer->field(Field::conceptFamily)->isVisible());
    // The keyboard works the header too; opening and closing leaves the notes alone.
    drawer->header()->setFocus(Qt::TabFocusReason);
    // Space activates the focused button, so this goes through the header itself and not through
    // setExpanded().
    press(Qt::Key_Space);
    EXPECT_FALSE(drawer->isExpanded());
    EXPECT_EQ(notes(), PlayNotes());
    // Whether the drawer is open is no part of the play, so toggling it must not mark the play as
    // changed.
    EXPECT_FALSE(provider.hasUnsavedChanges());
}

TEST_F(PlayNotesDrawerTest, AFlagPlayListsItsRowsWithQuarterbackFirst)
{
    // The player labelled exactly "QB" comes last here and must move to the front. The match is
    // case-sensitive: "qb" stays an ordinary label, and the others keep the order of the play,
    // giving QB, WR, Blue, qb.
    open(play({offense(u"p1"_s, u"WR"_s), offense(u"p2"_s, QString(), 0xFF2196F3), offense(u"p3"_s, u"qb"_s), offense(u"p4"_s, u"QB"_s)}));
    auto* drawer = make(AppMode::flag);
    // Position rows carry two leading spaces, which set them apart from the fixed rows in this
    // flat list.
    EXPECT_EQ(drawer->rowLabels(), (QStringList{u"Concept/Family"_s, u"Formation"_s, u"Shift/Motion"_s, u"Progression"_s, u"  QB"_s,
                                                u"  WR"_s, u"  Blue"_s, u"  qb"_s, u"Notes"_s}));
    EXPECT_TRUE(drawer->positionCaption()->isVisible());
    EXPECT_EQ(drawer->positionCaption()->text(), u"Position Notes"_s);
    // "QB" gets two lines, "qb" one; the general notes three.
    EXPECT_EQ(drawer->positionRows().at(0).field->lines(), 2);
    // A field of several lines is edited through textEdit(), a field of one line through
    // lineEdit(); the line count decides which of the two exists.
    EXPECT_NE(drawer->positionRows().at(0).field->textEdit(), nullptr);
    EXPECT_EQ(drawer->positionRows().at(3).field->lines(), 1);
    EXPECT_NE(drawer->positionRows().at(3).field->lineEdit(), nullptr);
    EXPECT_EQ(drawer->field(Field::generalNotes)->lines(), 3);
    // The body never grows beyond 280 pixels; it scrolls.
    EXPECT_LE(drawer->findChild<QScrollArea*>(u"notesBody"_s)->height(), PlayNotesDrawer::kMaxBodyHeight);
}

TEST_F(PlayNotesDrawerTest, ATacklePlayShowsTheRunSchemeAndTheTackleOrder)
{
    QList<Player> players;
    // The labels are deliberately out of order, so the expected list can only come from sorting.
    // WR and TE have no place in the tackle order and are there to show where such labels go.
    for (const QString& label : {u"RT"_s, u"WR"_s, u"C"_s, u"H"_s, u"QB"_s, u"LT"_s, u"Z"_s, u"TE"_s, u"RG"_s, u"X"_s, u"LG"_s, u"Y"_s, u"RB"_s}) {
        players.append(offense(label, label));
    }
    // The defender must leave no trace in the rows: there is no "  LB" in the list below.
    Player defender = offense(u"lb"_s, u"LB"_s);
    defender.isDefender = true;
    players.append(defender);
    openTackle(play(players));
    auto* drawer = make(AppMode::tackle);
    // Known tackle positions come first in a fixed order, from QB to RT. The rest follow in the
    // order of the play, so WR, second in the input, stands before TE, the eighth. Run Scheme/Pass
    // Pro appears between Shift/Motion and Progression; flag plays lack that row.
    EXPECT_EQ(drawer->rowLabels(),
              (QStringList{u"Concept/Family"_s, u"Formation"_s, u"Shift/Motion"_s, u"Run Scheme/Pass Pro"_s, u"Progression"_s, u"  QB"_s,
                           u"  RB"_s, u"  X"_s, u"  Y"_s, u"  Z"_s, u"  H"_s, u"  LT"_s, u"  LG"_s, u"  C"_s, u"  RG"_s, u"  RT"_s, u"  WR"_s,
                           u"  TE"_s, u"Notes"_s}));
}

TEST_F(PlayNotesDrawerTest, APlayWithoutOffensivePlayersHasNoPositionNotes)
{
    Player defender = offense(u"lb"_s, u"LB"_s);
    defender.isDefender = true;
    open(play({defender}));
    auto* drawer = make(AppMode::flag);
    // The caption would head an empty group, so it goes along with the rows.
    EXPECT_FALSE(drawer->positionCaption()->isVisible());
    EXPECT_EQ(drawer->rowLabels(), (QStringList{u"Concept/Family"_s, u"Formation"_s, u"Shift/Motion"_s, u"Progression"_s, u"Notes"_s}));
}

TEST_F(PlayNotesDrawerTest, TypingWritesTheNotesIntoThePlay)
{
    Play stored = play({offense(u"p1"_s, QString(), 0xFF2196F3), offense(u"p2"_s, u"QB"_s)});
    // A flag drawer has no row for this note, so an edit that rebuilt the notes from the visible
    // fields alone would lose it.
    stored.notes.runSchemeProtection = u"Inside zone"_s;
    open(stored);
    auto* drawer = make(AppMode::flag);
    type(drawer->field(Field::conceptFamily), u"Mesh "_s);
    // The trailing space has to survive. Trimming on each keystroke would make it impossible to
    // type a second word.
    EXPECT_EQ(notes().conceptFamily, u"Mesh "_s);
    EXPECT_TRUE(provider.hasUnsavedChanges());
    // The hidden run-scheme note survives edits of the other fields.
    EXPECT_EQ(notes().runSchemeProtection, u"Inside zone"_s);

    // The unlabelled blue player's note is stored under "Blue".
    ASSERT_EQ(drawer->positionRows().size(), 2);
    // The blue player is first in the play but second in the rows, because QB is moved to the
    // front.
    EXPECT_EQ(drawer->positionRows().at(1).label->text(), u"  Blue"_s);
    type(drawer->positionRows().at(1).field, u"Flat"_s);
    // The QB field was left empty and adds no entry; the map holds written notes only.
    EXPECT_EQ(notes().positionNotes, (QMap<QString, QString>{{u"Blue"_s, u"Flat"_s}}));
    type(drawer->field(Field::generalNotes), u"Line 1"_s);
    // In the field of several lines Return adds a line break, which is stored as "\n".
    QTest::keyClick(drawer->field(Field::generalNotes)->editor(), Qt::Key_Return);
    QTest::keyClicks(drawer->field(Field::generalNotes)->editor(), u"Line 2"_s);
    EXPECT_EQ(notes().generalNotes, u"Line 1\nLine 2"_s);

    // A cleared position note leaves the map; a cleared fixed note stays as empty text.
    drawer->positionRows().at(1).field->lineEdit()->selectAll();
    QTest::keyClick(drawer->positionRows().at(1).field->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(notes().positionNotes.isEmpty());
    drawer->field(Field::conceptFamily)->lineEdit()->selectAll();
    QTest::keyClick(drawer->field(Field::conceptFamily)->editor(), Qt::Key_Delete);
    // QString compares a null and an empty string as equal, so this holds for either form.
    EXPECT_EQ(notes().conceptFamily, QString());
}

// Undo and Redo of an editor's context menu run the field's own history, as Control+Z and
// Control+Y do; the menu is answered from the event loop as a coach would click it.
TEST_F(PlayNotesDrawerTest, TheContextMenusUndoAndRedoAreTheFieldsHistory)
{
    open(play({offense(u"p1"_s, u"QB"_s)}));
    auto* drawer = make(AppMode::flag);
    // One field of one line and one of several, because the two use different Qt editors with
    // separate undo histories and menus.
    for (const Field which : {Field::formation, Field::generalNotes}) {
        NoteField* field = drawer->field(which);
        SCOPED_TRACE(field->objectName().toStdString());
        type(field, u"Trips right"_s);
        // The menu's entry starts with its text ("&Undo", "&Redo").
        const auto chooseFromMenu = [field](const QString& entry) {
            // Stays false when the entry is missing or disabled, so the caller's EXPECT_TRUE also
            // checks that the menu offers the entry.
            bool chosen = false;
            // Queued before the menu is opened, because the menu holds up the code below until it
            // closes. The callback writes to a local variable by reference, so it has to run while
            // sendEvent() is still in progress.
            QTimer::singleShot(0, field, [&chosen, entry] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                for (QAction* action : menu->actions()) {
                    if (action->text().startsWith(entry) && action->isEnabled()) {
                        chosen = true;
                        menu->close();
                        action->trigger();
                        return;
                    }
                }
                // Closes the menu when nothing matched, so that a missing entry fails the test and
                // does not leave it waiting.
                menu->close();
            });
            // A QPlainTextEdit is a scroll area and receives mouse-related events on its viewport,
            // while a QLineEdit receives them itself.
            QWidget* target = field->lineEdit() != nullptr ? static_cast<QWidget*>(field->lineEdit()) : field->textEdit()->viewport();
            QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(target, &request);
            return chosen;
        };
        EXPECT_TRUE(chooseFromMenu(u"&Undo"_s));
        // Undo goes back by a word and not by a letter: "Trips right" becomes "Trips ", with the
        // space kept.
        EXPECT_EQ(field->text(), u"Trips "_s);
        EXPECT_TRUE(chooseFromMenu(u"&Redo"_s));
        EXPECT_EQ(field->text(), u"Trips right"_s);
        // The pointer to member picks the note that belongs to the field under test. The redone
        // text must have reached the play too, not just the editor.
        EXPECT_EQ(notes().*(which == Field::formation ? &PlayNotes::formation : &PlayNotes::generalNotes), u"Trips right"_s);
    }
}

// Another play's notes start each field's history afresh: Control+Z never brings back what was
// typed for the play before.
TEST_F(PlayNotesDrawerTest, AnotherPlayStartsTheFieldsHistoryAfresh)
{
    open(play({offense(u"p1"_s, u"QB"_s)}));
    auto* drawer = make(AppMode::flag);
    // The same field object is used for both plays, so its history has to be cleared when the
    // second one is loaded.
    NoteField* field = drawer->field(Field::formation);
    type(field, u"Trips"_s);
    Play other = play({offense(u"p9"_s, u"QB"_s)});
    other.id = u"other-play"_s;
    other.notes.formation = u"Doubles"_s;
    open(other);
    QApplication::processEvents();
    ASSERT_EQ(field->text(), u"Doubles"_s);
    // Nothing has been typed since the load, so there is nothing to undo. A leftover history would
    // bring back "Trips" and write it into the wrong play.
    QTest::keyClick(field->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), u"Doubles"_s);
    EXPECT_EQ(notes().formation, u"Doubles"_s);
    QTest::keyClick(field->editor(), Qt::Key_End);
    QTest::keyClicks(field->editor(), u" left"_s);
    QTest::keyClick(field->editor(), Qt::Key_Z, Qt::ControlModifier);
    // The fresh history works as usual: "Doubles left" loses its last word, and the loaded text is
    // the floor.
    EXPECT_EQ(field->text(), u"Doubles "_s);
}

TEST_F(PlayNotesDrawerTest, PlayersSharingALabelEditOneNote)
{
    open(play({offense(u"p1"_s, u"WR"_s), offense(u"p2"_s, u"WR"_s)}));
    auto* drawer = make(AppMode::flag);
    // Each player has a row even when labels repeat; both rows show the one note stored under
    // "WR".
    ASSERT_EQ(drawer->positionRows().size(), 2);
    type(drawer->positionRows().at(0).field, u"Go"_s);
    EXPECT_EQ(drawer->positionRows().at(1).field->text(), u"Go"_s);
    drawer->positionRows().at(1).field->editor()->setFocus();
    // The text of this field was set from outside, so the caret is moved to the end before typing
    // instead of relying on where it was left.
    QTest::keyClick(drawer->positionRows().at(1).field->editor(), Qt::Key_End);
    QTest::keyClicks(drawer->positionRows().at(1).field->editor(), u"!"_s);
    EXPECT_EQ(drawer->positionRows().at(0).field->text(), u"Go!"_s);
    EXPECT_EQ(notes().positionNotes, (QMap<QString, QString>{{u"WR"_s, u"Go!"_s}}));
}

TEST_F(PlayNotesDrawerTest, AFieldKeepsItsCaretAndSelectionWhileThePlayChanges)
{
    open(play({offense(u"p1"_s, u"QB"_s), offense(u"p2"_s, u"X"_s)}));
    auto* drawer = make(AppMode::flag);
    NoteField* conceptField = drawer->field(Field::conceptFamily);
    type(conceptField, u"Smash concept"_s);
    NoteField* quarterback = drawer->positionRows().at(0).field;
    type(quarterback, u"Read the corner"_s);
    // The anchor comes first, then the caret: 9 and 4 make a selection that runs backwards. Code
    // that restored only its start and end would turn it into 4 and 9, which the checks below
    // would catch.
    quarterback->setSelection(9, 4);
    type(drawer->field(Field::formation), u"Trips"_s);

    // Typing in the middle: every keystroke goes back through the play, and the caret stays put.
    conceptField->editor()->setFocus();
    // Equal values select nothing and just place the caret, here right after "Smash".
    conceptField->setSelection(5, 5);
    QTest::keyClicks(conceptField->editor(), u"XY"_s);
    EXPECT_EQ(conceptField->text(), u"SmashXY concept"_s);
    EXPECT_EQ(notes().conceptFamily, u"SmashXY concept"_s);
    // The caret was at 5 and two characters went in. Had the play's answer to a keystroke reset
    // the text, the caret would have jumped and "Y" landed elsewhere.
    EXPECT_EQ(conceptField->cursorPosition(), 7);

    // Changes of the play underneath: an edit, a tool change, a move, a new player.
    conceptField->setSelection(2, 6);
    provider.setPlayName(u"Renamed"_s);
    provider.setTool(EditorTool::addText);
    provider.updatePlayerPosition(u"p2"_s, {0.7, 0.7});
    provider.addPlayer({0.2, 0.2});
    // Compares pointers: the drawer must keep its widgets through these changes, since a rebuilt
    // field would lose focus, selection and history.
    EXPECT_EQ(drawer->field(Field::conceptFamily), conceptField);
    EXPECT_TRUE(conceptField->editor()->hasFocus());
    EXPECT_EQ(conceptField->anchorPosition(), 2);
    EXPECT_EQ(conceptField->cursorPosition(), 6);
    EXPECT_EQ(drawer->positionRows().at(0).field, quarterback);
    EXPECT_EQ(quarterback->anchorPosition(), 9);
    EXPECT_EQ(quarterback->cursorPosition(), 4);

    // Notes that arrive from the store (undo) replace the text and keep a selection that still fits.
    QTest::keyClick(conceptField->editor(), Qt::Key_End);
    QTest::keyClicks(conceptField->editor(), u" wheel"_s);
    conceptField->setSelection(2, 6);
    provider.undo();
    // One undo() of the provider takes off all of " wheel". The selection from 2 to 6 lies inside
    // the shorter text, so it can be kept.
    EXPECT_EQ(conceptField->text(), u"SmashXY concept"_s);
    EXPECT_EQ(conceptField->anchorPosition(), 2);
    EXPECT_EQ(conceptField->cursorPosition(), 6);
    EXPECT_TRUE(conceptField->editor()->hasFocus());
}

TEST_F(PlayNotesDrawerTest, AnotherPlayReloadsEveryField)
{
    Play first = play({offense(u"p1"_s, u"QB"_s)});
    first.notes.conceptFamily = u"Flood"_s;
    first.notes.positionNotes = {{u"QB"_s, u"Boot"_s}};
    open(first);
    auto* drawer = make(AppMode::flag);
    EXPECT_EQ(drawer->field(Field::conceptFamily)->text(), u"Flood"_s);
    EXPECT_EQ(drawer->positionRows().at(0).field->text(), u"Boot"_s);
    Play second = play({offense(u"q1"_s, u"Y"_s)});
    second.id = u"play-2"_s;
    second.notes.formation = u"Bunch"_s;
    open(second);
    // The second play has no concept note, so the field must be emptied and not keep "Flood".
    EXPECT_EQ(drawer->field(Field::conceptFamily)->text(), QString());
    EXPECT_EQ(drawer->field(Field::formation)->text(), u"Bunch"_s);
    // Index 4 is the first position row, after the four fixed rows of a flag play.
    EXPECT_EQ(drawer->rowLabels().at(4), u"  Y"_s);
}

TEST_F(PlayNotesDrawerTest, ARelabelledOrRecolouredPlayerKeepsItsNote)
{
    open(play({offense(u"p1"_s, u"X"_s), offense(u"p2"_s, QString(), 0xFF2196F3), offense(u"p3"_s, u"Y"_s)}));
    auto* drawer = make(AppMode::flag);
    type(drawer->positionRows().at(0).field, u"Post"_s);
    type(drawer->positionRows().at(1).field, u"Flat"_s);

    // The note is stored under the label, so a new label has to move the entry from "X" to "Z", or
    // "Post" would be left under a key that no player has.
    provider.updatePlayerLabel(u"p1"_s, u"Z"_s);
    EXPECT_EQ(notes().positionNotes, (QMap<QString, QString>{{u"Z"_s, u"Post"_s}, {u"Blue"_s, u"Flat"_s}}));
    EXPECT_EQ(drawer->positionRows().at(0).label->text(), u"  Z"_s);
    EXPECT_EQ(drawer->positionRows().at(0).field->text(), u"Post"_s);

    // setSelectedColor() works on the selection. The player has no label, so its colour is its key
    // and the change from blue to red renames that key.
    provider.selectPlayer(u"p2"_s);
    provider.setSelectedColor(QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(notes().positionNotes, (QMap<QString, QString>{{u"Z"_s, u"Post"_s}, {u"Red"_s, u"Flat"_s}}));
    // The next keystroke anywhere keeps both notes.
    type(drawer->field(Field::progression), u"1-2-3"_s);
    EXPECT_EQ(notes().positionNotes, (QMap<QString, QString>{{u"Z"_s, u"Post"_s}, {u"Red"_s, u"Flat"_s}}));

    // Undo of the recolour brings back the old key with its note.
    provider.undo();
    // Index 1 is p2. One undo() has to be enough here, although the progression was typed after
    // the recolour.
    EXPECT_EQ(current().players[1].color.rgba(), 0xFF2196F3);
    EXPECT_EQ(notes().positionNotes.value(u"Blue"_s), u"Flat"_s);

    // A new key that has a note of its own keeps it; the old key's note goes at the next keystroke.
    type(drawer->positionRows().at(2).field, u"Seam"_s);
    // p1 goes from "Z" to "Y", which p3 already uses with "Seam". The existing note wins, and
    // "Post" is not merged into it.
    provider.updatePlayerLabel(u"p1"_s, u"Y"_s);
    type(drawer->field(Field::progression), u"!"_s);
    EXPECT_EQ(notes().positionNotes.value(u"Y"_s), u"Seam"_s);
    // A keystroke writes back notes for the labels now in the play, and no player is labelled "Z"
    // any more.
    EXPECT_FALSE(notes().positionNotes.contains(u"Z"_s));
}

TEST_F(PlayNotesDrawerTest, ARemovedPlayersNoteGoesAtTheNextKeystroke)
{
    open(play({offense(u"p1"_s, u"X"_s), offense(u"p2"_s, u"Y"_s)}));
    auto* drawer = make(AppMode::flag);
    type(drawer->positionRows().at(0).field, u"Post"_s);
    provider.deletePlayer(u"p1"_s);
    // The row goes at once, while the stored note waits for the next edit. The remaining player
    // has no note, so the map ends up empty.
    ASSERT_EQ(drawer->positionRows().size(), 1);
    type(drawer->field(Field::shiftMotion), u"Jet"_s);
    EXPECT_TRUE(notes().positionNotes.isEmpty());
}

TEST_F(PlayNotesDrawerTest, WithNoPlayOnlyTheFixedRowsShowAndTypingStoresNothing)
{
    auto* drawer = make(AppMode::flag);
    EXPECT_EQ(drawer->rowLabels(), (QStringList{u"Concept/Family"_s, u"Formation"_s, u"Shift/Motion"_s, u"Progression"_s, u"Notes"_s}));
    type(drawer->field(Field::conceptFamily), u"Draw"_s);
    EXPECT_FALSE(provider.currentPlay().has_value());
    // The text stays in the field even though there is no play to take it.
    EXPECT_EQ(drawer->field(Field::conceptFamily)->text(), u"Draw"_s);
}

TEST_F(PlayNotesDrawerTest, TabMovesThroughTheFieldsInDisplayOrder)
{
    // QB is second in the play but shown first, so a tab order that followed the play would fail
    // here.
    open(play({offense(u"p1"_s, u"X"_s), offense(u"p2"_s, u"QB"_s)}));
    auto* drawer = make(AppMode::flag);
    drawer->header()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    // Eight steps make the full round: four fixed fields, two position fields, the general notes
    // and back to the header.
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    // Tab must also leave the fields of several lines. A QPlainTextEdit takes Tab as text by
    // default, which would trap the focus there.
    EXPECT_EQ(visited, (QList<QWidget*>{drawer->field(Field::conceptFamily)->editor(), drawer->field(Field::formation)->editor(),
                                        drawer->field(Field::shiftMotion)->editor(), drawer->field(Field::progression)->editor(),
                                        drawer->positionRows().at(0).field->editor(), drawer->positionRows().at(1).field->editor(),
                                        drawer->field(Field::generalNotes)->editor(), drawer->header()}));
}

class PlayNotesDrawerPictureTest : public PlayNotesDrawerTest, public ::testing::WithParamInterface<Brightness> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() may be used
    // this early.
    PlayNotesDrawerPictureTest() : PlayNotesDrawerTest(GetParam()) {}
};

TEST_P(PlayNotesDrawerPictureTest, RendersTheOpenDrawer)
{
    // Chosen to show the different kinds of position row in one picture: a QB field of two filled
    // lines, an empty field for RB and a row named after a colour.
    Play stored = play({offense(u"p1"_s, u"QB"_s), offense(u"p2"_s, u"RB"_s), offense(u"p3"_s, QString(), 0xFF2196F3)});
    stored.notes.conceptFamily = u"Inside zone"_s;
    stored.notes.formation = u"Gun trips right"_s;
    stored.notes.runSchemeProtection = u"Zone left, RB aiming point A gap"_s;
    stored.notes.positionNotes = {{u"QB"_s, u"Read the backside end\nKeep if he crashes"_s}, {u"Blue"_s, u"Bubble"_s}};
    stored.notes.generalNotes = u"Good on 2nd and medium."_s;
    openTackle(stored);
    make(AppMode::tackle);
    // Each brightness has its own picture name, so the two runs don't compare against the same
    // image.
    snapshot(GetParam() == Brightness::dark ? u"notes_drawer_dark"_s : u"notes_drawer_light"_s);
}

// The last argument names the runs "Light" and "Dark" in place of the default index.
INSTANTIATE_TEST_SUITE_P(Pictures, PlayNotesDrawerPictureTest, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const ::testing::TestParamInfo<Brightness>& tested) { return tested.param == Brightness::dark ? "Dark" : "Light"; });

} // namespace

namespace {

TEST_F(PlayNotesDrawerTest, ANoteThatCantBeSavedIsRefusedInPlaceAndThePlayKeepsItsNotes)
{
    open(play({offense(u"p1"_s, u"QB"_s)}));
    auto* drawer = make(AppMode::flag);
    // The first half of a surrogate pair without its second half. It is no valid character and has
    // no UTF-8 form.
    const QString lone(QChar(0xD83C));
    struct Case {
        const char* name;
        NoteField* field;
    };
    const Case cases[] = {
        {"one line", drawer->field(Field::formation)},
        {"several lines", drawer->field(Field::generalNotes)},
        {"position note", drawer->positionRows().at(0).field},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each field before any typing, so the count below starts at zero.
        QSignalSpy edited(c.field, &NoteField::edited);
        type(c.field, u"Trips "_s);
        // Pasted: typing never gives half of a surrogate pair.
        QGuiApplication::clipboard()->setText(lone);
        QTest::keyClick(c.field->editor(), Qt::Key_V, Qt::ControlModifier);
        // The refused text stays visible for the coach to correct; only the report to the play is
        // held back.
        ASSERT_EQ(c.field->text(), u"Trips "_s + lone);
        EXPECT_TRUE(c.field->isRefusingText());
        EXPECT_EQ(c.field->editor()->toolTip(), u"This text contains a character that can't be saved."_s);
        EXPECT_EQ(edited.count(), u"Trips "_s.size()) << "the edits before the paste were reported, that one not";
        // last() must not be called on an empty list, so the emptiness check comes first.
        EXPECT_FALSE(edited.isEmpty() ? false : edited.last().at(0).toString().contains(lone));
        // Removing the one bad character is enough to lift the refusal and its tooltip.
        QTest::keyClick(c.field->editor(), Qt::Key_Backspace);
        EXPECT_FALSE(c.field->isRefusingText());
        EXPECT_TRUE(c.field->editor()->toolTip().isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), u"Trips "_s);
    }
    EXPECT_EQ(notes().formation, u"Trips "_s);
    EXPECT_EQ(notes().generalNotes, u"Trips "_s);
    // Iterating a QMap this way visits its values, so these are the note texts and not the labels.
    for (const QString& note : notes().positionNotes) {
        EXPECT_TRUE(SavableText::isSavable(note));
    }
}

} // namespace
