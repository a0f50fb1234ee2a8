/*
 * Builds a cut list, an editor and a row menu around one owner object and checks what the menu
 * offers for a given cut. The fixture fills the list and turns editing on before a test runs,
 * because a cut's menu depends on both. Tests call open with a cut id and an optional point, then
 * read the returned prompt, which is empty when there is no menu to show. Triggering a command
 * from the prompt reports back through a signal of the menu.
 */
#include <app/controllers/command.h>
#include <app/controllers/film/cut_editor.h>
#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/film/cut_row_menu.h>
#include <app/controllers/film/game_cut_list.h>

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

FilmCut cutOf(const QString& id, double start, std::optional<QString> playId = std::nullopt, bool deleted = false)
{
    FilmCut cut;
    cut.id = id;
    cut.videoId = u"v1"_s;
    cut.startSec = start;
    cut.endSec = start + 5;
    cut.playId = std::move(playId);
    cut.deleted = deleted;
    return cut;
}

// A row menu over a list of three cuts (the second linked, the third deleted) and an editor that
// writes nothing.
class CutRowMenuTest : public ::testing::Test {
protected:
    explicit CutRowMenuTest(bool canLink = true)
    {
        list = new GameCutList(nullptr, &owner);
        // The starts are 0, 10 and 20, so the cuts last 0 to 5, 10 to 15 and 20 to 25. The empty
        // braces for the third cut mean no linked play.
        list->update(ListUpdate<FilmCut>{{cutOf(u"a"_s, 0), cutOf(u"b"_s, 10, u"p1"_s), cutOf(u"c"_s, 20, {}, true)}, 0, 0});
        CutEditor::Dependencies editing;
        // The return type is spelled out because a lambda without it would return a copy of the
        // list instead of a reference to the stored one.
        editing.storedCuts = [this]() -> const QList<FilmCut>& { return list->cuts(); };
        editing.isShown = [] { return true; };
        editor = new CutEditor(std::move(editing), &owner);
        editor->setEditor(true);
        CutRowMenu::Dependencies menu;
        menu.commandOwner = &owner;
        menu.list = list;
        menu.editor = editor;
        menu.links = new CutPlayLinks(nullptr, &owner);
        menu.canLink = canLink;
        menu.isShown = [] { return true; };
        rowMenu = new CutRowMenu(std::move(menu), &owner);
    }

    // A prompt also carries commands that are hidden for the current cut, so the names are
    // filtered by visibility and keep the prompt's order.
    QStringList visibleNames(const CommandMenuPrompt& prompt) const
    {
        QStringList names;
        for (const QAction* command : prompt.commands) {
            if (command->isVisible()) {
                names.append(commandMenuId(command));
            }
        }
        return names;
    }

    QObject owner;
    GameCutList* list = nullptr;
    CutEditor* editor = nullptr;
    CutRowMenu* rowMenu = nullptr;
};

} // namespace

TEST_F(CutRowMenuTest, AVisibleCutsMenuOffersUnlinkOnlyForALinkedCut)
{
    const std::optional<CommandMenuPrompt> first = rowMenu->open(u"a"_s, QPoint(5, 6));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, u"row-menu-popup"_s);
    EXPECT_EQ(first->title, u"Play 1"_s);
    EXPECT_EQ(first->anchorId, u"a"_s);
    EXPECT_EQ(first->at, QPoint(5, 6));
    EXPECT_EQ(visibleNames(*first), (QStringList{u"row-addCutToTape"_s, u"row-linkPlay"_s, u"row-deleteCut"_s}));
    EXPECT_TRUE(isDestructiveCommand(first->commands.last()));

    // The point is optional: a menu also opens without a position.
    const std::optional<CommandMenuPrompt> linked = rowMenu->open(u"b"_s, std::nullopt);
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(linked->title, u"Play 2"_s);
    EXPECT_EQ(visibleNames(*linked),
              (QStringList{u"row-addCutToTape"_s, u"row-linkPlay"_s, u"row-unlinkPlay"_s, u"row-deleteCut"_s}));
}

TEST_F(CutRowMenuTest, NoMenuForACutNotVisibleOrForAViewer)
{
    EXPECT_FALSE(rowMenu->open(u"c"_s, std::nullopt).has_value()) << "deleted";
    EXPECT_FALSE(rowMenu->open(u"zz"_s, std::nullopt).has_value()) << "unknown";
    // The first test shows that this cut has a menu, so the editor flag alone makes the difference
    // here.
    editor->setEditor(false);
    EXPECT_FALSE(rowMenu->open(u"a"_s, std::nullopt).has_value());
}

// The commands act on the cut whose menu was opened last.
TEST_F(CutRowMenuTest, TheCommandsActOnTheCutOpenedLast)
{
    QSignalSpy requested(rowMenu, &CutRowMenu::addToTapeRequested);
    rowMenu->open(u"a"_s, std::nullopt);
    // The first prompt is dropped on purpose: the signal must carry b, not the a that was opened
    // before it.
    const std::optional<CommandMenuPrompt> menu = rowMenu->open(u"b"_s, std::nullopt);
    ASSERT_TRUE(menu.has_value());
    menu->commands.first()->trigger();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.first().first().toStringList(), QStringList{u"b"_s});
}

// TEST_F builds its fixture without arguments, so turning linking off takes a subclass that passes
// the flag on.
class CutRowMenuWithoutWritesTest : public CutRowMenuTest {
protected:
    CutRowMenuWithoutWritesTest() : CutRowMenuTest(false) {}
};

TEST_F(CutRowMenuWithoutWritesTest, WithoutACutsServiceThereIsNoLinking)
{
    const std::optional<CommandMenuPrompt> linked = rowMenu->open(u"b"_s, std::nullopt);
    ASSERT_TRUE(linked.has_value());
    // Cut b is linked, yet both link commands are hidden, while adding to a tape and deleting stay
    // available.
    EXPECT_EQ(visibleNames(*linked), (QStringList{u"row-addCutToTape"_s, u"row-deleteCut"_s}));
}
