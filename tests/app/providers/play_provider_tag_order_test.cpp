/*
 * Checks the tag order a PlayProvider keeps for a signed-in user: where it comes from at sign-in,
 * how reordering, appending and deleting change it, and what is then stored. Stored data must be
 * in place before signIn(), because the provider loads it there. A stored order wins over the tags
 * found on plays, which only seed a missing or unreadable one.
 */
#include <tests/app/providers/play_provider_fixture.h>

using namespace Qt::StringLiterals;

namespace {

PlayTag tag(const QString& name, TagColor color = TagColor::blue)
{
    return PlayTag{name, color};
}

class PlayProviderTagOrderTest : public PlayProviderTest {
protected:
    // The counters are cleared last, after sign-in, so that a test sees only the notifications and
    // writes of its own calls. Names are stored as given, duplicates included.
    void startWithOrder(const QStringList& names)
    {
        QList<PlayTag> order;
        for (const QString& name : names) {
            order.append(tag(name));
        }
        putList(u"tagOrder_U"_s, order);
        signIn(u"U"_s);
        changes->clear();
        stored().clearWrites();
    }
};

TEST_F(PlayProviderTagOrderTest, SeedsFromFlagThenTacklePlaysByCodeUnits)
{
    // Five tags with four different names: blitz is red on a flag play and yellow on a tackle
    // play, and the flag plays come first, so red is kept. Code units put capitals before small
    // letters, hence Option, Zebra, apple, blitz.
    putList(u"plays_U"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"blitz"_s, TagColor::red), tag(u"apple"_s)}),
                                      makePlay(u"f"_s, u"F"_s, PlayType::formation, {tag(u"Zebra"_s, TagColor::green)})});
    putList(u"tacklePlays_U"_s, QList<Play>{makePlay(u"t"_s, u"T"_s, PlayType::play, {tag(u"blitz"_s, TagColor::yellow),
                                                                                       tag(u"Option"_s)})});
    signIn(u"U"_s);
    const QList<PlayTag> order = provider->tagOrder();
    EXPECT_EQ(namesOf(order), (QStringList{u"Option"_s, u"Zebra"_s, u"apple"_s, u"blitz"_s}));
    EXPECT_EQ(order.at(3).color, TagColor::red);
    EXPECT_EQ(storedArray(u"tagOrder_U"_s).size(), 4);
}

TEST_F(PlayProviderTagOrderTest, ASignedOutStoreNeitherReadsNorSeeds)
{
    // Both sources are filled, a tagged play and an order under the bare key, so an empty result
    // rules out seeding as well as reading.
    putList(u"plays"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"blitz"_s)})});
    putList(u"tagOrder"_s, QList<PlayTag>{tag(u"stored"_s)});
    run(provider->init());
    EXPECT_TRUE(provider->tagOrder().isEmpty());
}

TEST_F(PlayProviderTagOrderTest, StoredOrderIsTakenAsItIs)
{
    putList(u"plays_U"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"other"_s)})});
    startWithOrder({u"b"_s, u"a"_s, u"b"_s});
    EXPECT_EQ(namesOf(provider->tagOrder()), (QStringList{u"b"_s, u"a"_s, u"b"_s}));
}

TEST_F(PlayProviderTagOrderTest, ReorderFollowsTheListReorderRule)
{
    struct Case {
        int from;
        int to;
        QStringList expected;
    };
    const QStringList start{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    // `to` is a gap counted before the tag is taken out. For 0 to 3, removing A shifts the gap to
    // 2, which gives B, C, A, D; for 1 to 2 it shifts back to 1 and the order stays. A `to` of 4
    // is the end of the list, while `from` stops at 3.
    const Case cases[] = {
        {0, 3, {u"B"_s, u"C"_s, u"A"_s, u"D"_s}},
        {3, 0, {u"D"_s, u"A"_s, u"B"_s, u"C"_s}},
        {0, 4, {u"B"_s, u"C"_s, u"D"_s, u"A"_s}},
        {1, 1, start},
        {1, 2, start},
        // Out of range: nothing changes.
        {-1, 0, start},
        {4, 0, start},
        {0, 5, start},
        {0, -1, start},
    };
    for (const Case& c : cases) {
        recreate();
        startWithOrder(start);
        run(provider->reorderTags(c.from, c.to));
        EXPECT_EQ(namesOf(provider->tagOrder()), c.expected) << c.from << " -> " << c.to;
        // Being in range is what counts, not whether the order differs: 1 to 1 and 1 to 2 still
        // notify once and write the key.
        const bool moved = c.from >= 0 && c.from < 4 && c.to >= 0 && c.to <= 4;
        EXPECT_EQ(changes->count(), moved ? 1 : 0) << c.from << " -> " << c.to;
        EXPECT_EQ(writtenKeys(), moved ? QStringList{u"tagOrder_U"_s} : QStringList()) << c.from << " -> " << c.to;
    }
}

TEST_F(PlayProviderTagOrderTest, AppendAddsOnlyUnlistedNames)
{
    startWithOrder({u"A"_s});
    run(provider->appendToTagOrder(tag(u"A"_s, TagColor::red)));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(provider->tagOrder().at(0).color, TagColor::blue);
    run(provider->appendToTagOrder(tag(u"B"_s, TagColor::red)));
    EXPECT_EQ(namesOf(provider->tagOrder()), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(storedArray(u"tagOrder_U"_s).at(1).toObject().value(u"color"_s).toString(), u"red"_s);
}

TEST_F(PlayProviderTagOrderTest, DeleteTagRemovesItFromFlagAndTacklePlaysAtOneTime)
{
    putList(u"plays_U"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"Red zone"_s), tag(u"Keep"_s)}),
                                      makePlay(u"b"_s, u"B"_s, PlayType::play, {tag(u"Keep"_s)})});
    putList(u"tacklePlays_U"_s, QList<Play>{makePlay(u"t"_s, u"T"_s, PlayType::defense, {tag(u"Red zone"_s)})});
    startWithOrder({u"Keep"_s, u"Red zone"_s});
    provider->editor().loadPlay(provider->library(AppMode::flag).items().at(0));
    // Taken before the clock moves on, so that the untouched play b can be told from the changed
    // ones by its old update time.
    const LocalDateTime before = provider->library(AppMode::flag).items().at(1).updatedAt;
    clock.advanceMs(kHourMs);

    run(provider->deleteTag(u"Red zone"_s));
    EXPECT_EQ(namesOf(provider->tagOrder()), QStringList{u"Keep"_s});
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).items().at(0).tags), QStringList{u"Keep"_s});
    EXPECT_TRUE(provider->library(AppMode::tackle).items().at(0).tags.isEmpty());
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).updatedAt, now());
    EXPECT_EQ(provider->library(AppMode::tackle).items().at(0).updatedAt, now());
    EXPECT_EQ(provider->library(AppMode::flag).items().at(1).updatedAt, before);
    EXPECT_EQ(writtenKeys(), (QStringList{u"tagOrder_U"_s, u"plays_U"_s, u"tacklePlays_U"_s}));
    // The open play loses it too, so that its next save does not write it back.
    EXPECT_EQ(namesOf(provider->currentPlay()->tags), QStringList{u"Keep"_s});
    run(provider->saveCurrentPlay());
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).items().at(0).tags), QStringList{u"Keep"_s});
}

TEST_F(PlayProviderTagOrderTest, DeletingAnUnlistedTagChangesNoPlay)
{
    putList(u"plays_U"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"Hidden"_s)})});
    startWithOrder({u"Keep"_s});
    // The order decides: a name it does not list is taken off no play, even one that carries it.
    run(provider->deleteTag(u"Hidden"_s));
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).tags.size(), 1);
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());
}

TEST_F(PlayProviderTagOrderTest, AnUnreadableStoredOrderIsLoggedAndKept)
{
    // An empty object is valid JSON but not a list, so the order does not read. The provider then
    // seeds from the plays and keeps the old text under the .unreadable key.
    putText(u"tagOrder_U"_s, "{}");
    putList(u"plays_U"_s, QList<Play>{makePlay(u"a"_s, u"A"_s, PlayType::play, {tag(u"Seeded"_s)})});
    testing_support::LogCapture log;
    signIn(u"U"_s);
    EXPECT_TRUE(log.contains(u"[PlayProvider] Error reading tagOrder cache: "_s));
    EXPECT_EQ(namesOf(provider->tagOrder()), QStringList{u"Seeded"_s});
    EXPECT_EQ(stored().storedString(u"tagOrder_U.unreadable"_s), std::optional<QString>(u"{}"_s));
}

} // namespace
