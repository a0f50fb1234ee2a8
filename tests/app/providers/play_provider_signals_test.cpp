/*
 * Checks which listeners of a PlayProvider hear what: spies on libraryChanged, editingChanged and
 * changed count emissions while the tests drive edits, saves and store operations. A test puts a
 * play in place, clears the spies with forget() so that the set-up does not count, acts, and
 * compares the counts. Pointer gestures must stay on the editing side and store operations on the
 * library side, while a save or an edit written through to a stored play reaches both. The spies
 * are bound to one provider object, so a new provider needs new spies before it is used.
 */
#include <tests/app/providers/play_editing_fixture.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The provider with a listener on each of its signals: a library view (libraryChanged), the canvas
// (editingChanged) and a view of both (changed, the fixture's `changes`).
class PlayProviderSignalsTest : public PlayEditingTest {
protected:
    PlayProviderSignalsTest() { listen(); }

    // A new provider, listened to.
    void restart()
    {
        recreate();
        listen();
    }

    // A QSignalSpy stays tied to the object it was built on, so after recreate() the old spies
    // would count nothing of the new provider. `changes` is not renewed here.
    void listen()
    {
        library = std::make_unique<QSignalSpy>(provider.get(), &PlayProvider::libraryChanged);
        editing = std::make_unique<QSignalSpy>(provider.get(), &PlayProvider::editingChanged);
    }

    void forget()
    {
        library->clear();
        editing->clear();
        changes->clear();
    }

    // The sample play stored in the flag playbook and open in the designer.
    void openStoredSample()
    {
        // The list has to be in the store before init(), which reads it into the library. The play
        // is then opened from the library, so the editor works on a play that the library holds.
        putList(u"plays"_s, QList<Play>{samplePlay()});
        run(provider->init());
        provider->editor().loadPlay(provider->library(AppMode::flag).items().at(0));
        forget();
    }

    void openStoredTackleSample()
    {
        putList(u"tacklePlays"_s, QList<Play>{samplePlay(u"tackle"_s)});
        run(provider->init());
        provider->editor().loadTacklePlay(provider->library(AppMode::tackle).items().at(0));
        forget();
    }

    std::unique_ptr<QSignalSpy> library;
    std::unique_ptr<QSignalSpy> editing;
};

// A pointer gesture on the canvas: one call when it starts, one per pointer update, one when it
// ends, as the canvas makes them.
struct Gesture {
    const char* name;
    // Runs before the counters are cleared, so a selection or tool choice made here is not part of
    // `notifications`.
    std::function<void(PlayProvider&)> prepare;
    std::function<void(PlayProvider&)> start;
    std::function<void(PlayProvider&, int)> update;
    std::function<void(PlayProvider&)> end;
    // The editing notifications of the whole gesture.
    int notifications;
    std::function<bool(const PlayProvider&)> tookEffect;
};

constexpr int kUpdates = 100;

TEST_F(PlayProviderSignalsTest, APointerGestureNeverReachesALibraryListener)
{
    // A group drag is expected to notify for its 100 updates only, not for its start or end. A
    // stroke and a selection rectangle notify for those too, 1 + 100 + 1 = 102. The single element
    // drag has an empty end, so it stays at 1 + 100 = 101.
    const Gesture gestures[] = {
        {"group drag",
         [](PlayProvider& p) {
             p.togglePlayerSelection(u"p1"_s);
             p.togglePlayerSelection(u"p2"_s);
             p.toggleRouteSelection(u"r1"_s);
         },
         [](PlayProvider& p) { p.startGroupDrag({0.2, 0.6}); },
         [](PlayProvider& p, int i) { p.updateGroupDrag({0.2 + 0.001 * i, 0.6}); },
         [](PlayProvider& p) { p.endGroupDrag(); }, kUpdates,
         [](const PlayProvider& p) { return p.currentPlay()->players.at(1).position.x() > 0.79; }},
        {"stroke", [](PlayProvider& p) { p.setTool(EditorTool::drawRoute); },
         [](PlayProvider& p) { p.startDrawing({0.2, 0.6}); },
         [](PlayProvider& p, int i) { p.addDrawingPoint({0.2 + 0.004 * i, 0.6 - 0.003 * i}); },
         [](PlayProvider& p) { p.confirmDrawing(); }, 1 + kUpdates + 1,
         [](const PlayProvider& p) { return p.currentPlay()->routes.size() == 4; }},
        {"single element drag", [](PlayProvider&) {}, [](PlayProvider& p) { p.selectPlayer(u"p1"_s); },
         [](PlayProvider& p, int i) { p.updatePlayerPosition(u"p1"_s, {0.2, 0.6 - 0.002 * i}); },
         [](PlayProvider&) {}, 1 + kUpdates,
         [](const PlayProvider& p) { return p.currentPlay()->players.at(0).position.y() < 0.41; }},
        {"selection rectangle", [](PlayProvider&) {}, [](PlayProvider& p) { p.startBoxSelection({0.0, 0.0}); },
         [](PlayProvider& p, int i) { p.updateBoxSelection({0.008 * i, 0.008 * i}); },
         [](PlayProvider& p) { p.endBoxSelection(); }, 1 + kUpdates + 1,
         [](const PlayProvider& p) { return p.multiSelectedPlayerIds().size() == 2; }},
    };
    for (const Gesture& gesture : gestures) {
        restart();
        openStoredSample();
        gesture.prepare(*provider);
        const QByteArray stored = provider->library(AppMode::flag).items().at(0).toJsonText();
        forget();

        gesture.start(*provider);
        // Counting from 1 to 100 takes the pointer the full distance: the group drag ends at x 0.2
        // + 0.1 = 0.3, and the single player at y 0.6 - 0.2 = 0.4, just under the 0.41 that its
        // tookEffect asks for.
        for (int i = 1; i <= kUpdates; ++i) {
            gesture.update(*provider, i);
        }
        gesture.end(*provider);

        EXPECT_TRUE(gesture.tookEffect(*provider)) << gesture.name;
        EXPECT_EQ(library->count(), 0) << gesture.name;
        EXPECT_EQ(editing->count(), gesture.notifications) << gesture.name;
        EXPECT_EQ(changes->count(), gesture.notifications) << gesture.name;
        // The stored play stays as it was until it is saved.
        EXPECT_EQ(provider->library(AppMode::flag).items().at(0).toJsonText(), stored) << gesture.name;
    }
}

TEST_F(PlayProviderSignalsTest, ASaveNotifiesTheLibraryWithTheSavedPlayInItsList)
{
    openStoredSample();
    provider->setPlayName(u"Renamed"_s);
    forget();
    QStringList namesSeen;
    // Declared after namesSeen, so it is destroyed first and takes the connection with it; the
    // lambda cannot run later on a list that is gone.
    QObject context;
    QObject::connect(provider.get(), &PlayProvider::libraryChanged, &context,
                     [&] { namesSeen.append(provider->library(AppMode::flag).items().at(0).name); });

    run(provider->saveCurrentPlay());
    // Once when the save starts (busy), once when it is done.
    EXPECT_EQ(library->count(), 2);
    EXPECT_EQ(changes->count(), 2);
    // The names were read inside the signal: the first emission still shows the old name, the
    // second already the new one, so a listener can read the list at once.
    EXPECT_EQ(namesSeen, (QStringList{u"Sample"_s, u"Renamed"_s}));
    // The open play is saved: the editor hears of it too.
    EXPECT_EQ(editing->count(), 1);
    EXPECT_FALSE(provider->hasUnsavedChanges());
}

TEST_F(PlayProviderSignalsTest, AnEditWrittenThroughToAStoredPlayAlsoNotifiesTheLibrary)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> edit;
        int library;
    };
    // The undo is what writes through to a stored play. Both calls together reach the library
    // once, so adding a player alone does not.
    const auto addThenUndo = [this] {
        provider->addPlayer({0.5, 0.5});
        provider->undo();
    };
    const auto toNfl = [this] { provider->changeFieldLevel(FieldLevel::nfl); };
    const Case cases[] = {
        {"undo of a stored flag play", [this] { openStoredSample(); }, addThenUndo, 1},
        {"undo of a play not stored yet", [this] { provider->editor().loadPlay(samplePlay(u"new"_s)); }, addThenUndo, 0},
        {"field level of a stored tackle play", [this] { openStoredTackleSample(); }, toNfl, 1},
        {"field level of a tackle play in game mode",
         [this] {
             openStoredTackleSample();
             provider->loadPlayForGame(provider->library(AppMode::tackle).items().at(0));
         },
         toNfl, 0},
    };
    for (const Case& c : cases) {
        restart();
        c.open();
        forget();
        c.edit();
        EXPECT_EQ(library->count(), c.library) << c.name;
        // Equal counts mean that an edit which also touches the library emits `changed` once for
        // both kinds, not once for each.
        EXPECT_EQ(editing->count(), changes->count()) << c.name;
        EXPECT_GE(editing->count(), 1) << c.name;
    }
}

TEST_F(PlayProviderSignalsTest, StoreOperationsLeaveTheEditingListenerAlone)
{
    openStoredSample();
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));
    run(provider->library(AppMode::flag).duplicatePlay(u"play"_s));
    run(provider->library(AppMode::flag).deletePlay(u"play"_s));
    run(provider->appendToTagOrder(PlayTag{u"Blitz"_s, TagColor::red}));
    EXPECT_EQ(library->count(), 4);
    EXPECT_EQ(changes->count(), 4);
    EXPECT_EQ(editing->count(), 0);
}

TEST_F(PlayProviderSignalsTest, EachChangeEmitsItsKindsThenChangedOnce)
{
    signIn(u"U"_s);
    // Opened before the connections are made, so the recorded order starts with addPlayer().
    provider->editor().loadPlay(samplePlay());
    QStringList order;
    QObject context;
    QObject::connect(provider.get(), &PlayProvider::libraryChanged, &context, [&] { order.append(u"library"_s); });
    QObject::connect(provider.get(), &PlayProvider::editingChanged, &context, [&] { order.append(u"editing"_s); });
    QObject::connect(provider.get(), &PlayProvider::changed, &context, [&] { order.append(u"changed"_s); });

    provider->addPlayer({0.5, 0.5});
    // Signing out empties the library and closes the open play: one change of both kinds.
    run(provider->setSignedInUser(std::nullopt));
    EXPECT_EQ(order, (QStringList{u"editing"_s, u"changed"_s, u"library"_s, u"editing"_s, u"changed"_s}));
}

} // namespace
