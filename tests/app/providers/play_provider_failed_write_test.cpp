/*
 * Runs a table of library operations on PlayProvider while the store refuses one of their writes,
 * and checks that memory, store and listeners show no trace of the attempt. Each row pairs an
 * operation with the write to refuse, and the ids it names come from the playbook that SetUp
 * stores before signing in. The test snapshots the provider and the store, lets the operation fail
 * and compares both with the snapshots. It then lifts the failure, repeats the same operation and
 * checks through a fresh provider that the result was stored.
 */
#include <tests/app/providers/play_provider_fixture.h>

#include <cctype>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Waits for a task and drops its answer, so that every operation fails or succeeds alike.
template <typename T>
QCoro::Task<void> ignoringAnswer(QCoro::Task<T> task)
{
    // The task is taken by value so that it lives in this coroutine's frame while suspended; a
    // reference could dangle. An exception from the awaited task passes on to the caller, so a
    // failure is still seen although the answer is dropped.
    co_await std::move(task);
}

// What the playbook screens and the designer see of the provider: both modes' stored lists and
// default formations, the tag order, the open play and its save state.
struct LibraryView {
    QStringList lists;
    QString tagOrder;
    QByteArray openPlay;
    bool unsaved = false;
    bool saving = false;

    // Compares member by member, and the compiler derives != from it for EXPECT_NE. A new field
    // joins the comparison by itself, but viewOf must fill it and PrintTo must show it.
    bool operator==(const LibraryView&) const = default;
};

LibraryView viewOf(const PlayProvider& provider)
{
    LibraryView view;
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        // Each mode adds five entries in a fixed order, flag before tackle, so a view holds ten
        // strings and a difference can be traced to its list by position.
        const Playbook& book = provider.playbook(mode);
        view.lists << book.plays.encode() << book.groups.encode() << book.defenseTemplates.encode()
                   << book.trash.encode() << book.defaultFormationId.value_or(u"(none)"_s);
    }
    for (const PlayTag& tag : provider.tagOrder()) {
        // The separator follows each name, so the tags stored by SetUp read "Blitz;Keep;" and a
        // changed order gives a different string.
        view.tagOrder += tag.name + u';';
    }
    // With no play open the text is empty, so closing the open play would also show up as a
    // difference.
    view.openPlay = provider.currentPlay() ? provider.currentPlay()->toJsonText() : QByteArray();
    view.unsaved = provider.hasUnsavedChanges();
    view.saving = provider.isSaving();
    return view;
}

// GoogleTest finds this overload by argument lookup and uses it when two views differ. Without it
// a failed comparison would print only the raw bytes of the struct.
void PrintTo(const LibraryView& view, std::ostream* out)
{
    *out << view.lists.join(u"\n"_s).toStdString() << "\ntags: " << view.tagOrder.toStdString()
         << "\nopen: " << view.openPlay.toStdString() << "\nunsaved: " << view.unsaved << " saving: " << view.saving;
}

// One library operation, the write that is made to fail under it, and what it must leave behind.
struct FailedWriteCase {
    // The part before a colon becomes the test's name through caseName, so it must be unique in
    // the table; the part after it only explains which writes get through.
    const char* name;
    // The stored key whose writes fail; empty to fail the next `failingWrites` writes after
    // `passingWrites` that succeed instead (each key of a batch is one write).
    QString failingKey;
    // Used only with an empty failingKey. With failingWrites 1 and passingWrites 1, the first
    // write is stored and the second is refused, which leaves the operation half done at the
    // moment it fails.
    int failingWrites = 0;
    int passingWrites = 0;
    // Called twice by the test, first to fail and then to succeed, so it must not use up anything
    // it holds.
    std::function<QCoro::Task<void>(PlayProvider&)> operation;
    // A save reports its busy state to library listeners when it starts and when it ends, failed
    // or not; every other operation that fails is silent.
    int libraryNotifications = 0;
};

void PrintTo(const FailedWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

// A signed-in user's playbook of both modes, with folders, templates, trash entries, tags and
// default formations, and a stored flag play open in the designer with an unsaved edit.
class PlayProviderFailedWriteTest : public PlayProviderTest, public ::testing::WithParamInterface<FailedWriteCase> {
protected:
    void SetUp() override
    {
        // The same tag sits on a flag play, on a tackle play and in the tag order, so deleting it
        // has to write all three lists.
        const QList<PlayTag> blitz{PlayTag{u"Blitz"_s, TagColor::red}};
        Play p1 = makePlay(u"p1"_s, u"Blast"_s, PlayType::play, blitz);
        // Membership is stored on both sides, as the play's groupId and in the folder's playIds.
        // Both are set here so that the playbook starts out consistent.
        p1.groupId = u"A"_s;
        PlayGroup a(u"A"_s, u"Runs"_s, now());
        a.playIds = {u"p1"_s};
        // One play in a folder, one loose, two formations of which only "f" is the default, and a
        // defense, so that each kind of move and delete in the table finds its target.
        putList(u"plays_U"_s, QList<Play>{p1, makePlay(u"p2"_s, u"Dive"_s), makePlay(u"f"_s, u"Trips"_s, PlayType::formation),
                                          makePlay(u"f2"_s, u"Bunch"_s, PlayType::formation),
                                          makePlay(u"d"_s, u"Cover 2"_s, PlayType::defense)});
        putList(u"playGroups_U"_s, QList<PlayGroup>{a, PlayGroup(u"B"_s, u"Passes"_s, now())});
        // One entry of each kind that the restore cases bring back, each carrying the content that
        // matches its type.
        putList(u"deletedItems_U"_s,
                QList<DeletedItem>{
                    DeletedItem{.id = u"e-play"_s, .type = DeletedItemType::play, .deletedAt = now(),
                                .play = makePlay(u"x"_s, u"Gone"_s)},
                    DeletedItem{.id = u"e-folder"_s, .type = DeletedItemType::folder, .deletedAt = now(),
                                .folder = PlayGroup(u"C"_s, u"Old"_s, now())},
                    DeletedItem{.id = u"e-template"_s, .type = DeletedItemType::defenseTemplate, .deletedAt = now(),
                                .defenseTemplate = DefenseTemplate(u"z"_s, u"Zones"_s, {}, now())}});
        // The flag mode has a default to clear, while the tackle mode gets none, so both default
        // formation cases really change something once they succeed.
        stored().put(u"defaultFormationId_U"_s, u"f"_s);

        Play t1 = makePlay(u"t1"_s, u"Power"_s, PlayType::play, blitz);
        t1.groupId = u"T"_s;
        PlayGroup goalLine(u"T"_s, u"Goal line"_s, now());
        goalLine.playIds = {u"t1"_s};
        putList(u"tacklePlays_U"_s, QList<Play>{t1, makePlay(u"tf"_s, u"Pro"_s, PlayType::formation)});
        putList(u"tackleGroups_U"_s, QList<PlayGroup>{goalLine});
        putList(u"tackleDeletedItems_U"_s,
                QList<DeletedItem>{DeletedItem{.id = u"te-play"_s, .type = DeletedItemType::play, .deletedAt = now(),
                                               .play = makePlay(u"tx"_s, u"Sweep"_s)}});
        // Two tags are needed for reordering to have an effect, and deleting Blitz leaves Keep
        // behind.
        putList(u"tagOrder_U"_s, QList<PlayTag>{blitz.at(0), PlayTag{u"Keep"_s, TagColor::blue}});

        signIn(u"U"_s);
        // Signing in comes first because the play is taken from the loaded library. Item 0 is p1,
        // and renaming it next makes the unsaved edit that the save case writes and the other
        // cases must keep.
        provider->editor().loadPlay(provider->library(AppMode::flag).items().at(0));
        provider->setPlayName(u"Blast 2"_s);
        // Whatever an operation stamps differs from what is stored.
        clock.advanceMs(kHourMs);
        stored().clearWrites();
    }

    void injectFailure(const FailedWriteCase& c)
    {
        if (c.failingKey.isEmpty()) {
            stored().failNextWrites(c.failingWrites, c.passingWrites);
        } else {
            // Only this key is refused and the others still take writes, so an operation can store
            // part of its work before it fails and can also put that part back afterwards.
            stored().setFailWrites(c.failingKey, true);
        }
    }

    void healWrites(const FailedWriteCase& c)
    {
        // Clears whatever is left of the counted failures, which would otherwise hit the repeated
        // operation.
        stored().failNextWrites(0);
        if (!c.failingKey.isEmpty()) {
            stored().setFailWrites(c.failingKey, false);
        }
    }
};

// Has static storage, so the capture-less lambda in the last case can use it when it runs.
const DefenseShape kZoneShape{.id = u"s"_s, .position = {0.5, 0.5}, .color = QColor(Qt::red)};

// Rows that leave out the last value expect no library notification. Where an operation writes
// several keys, the refused one is often a later one, so that the earlier writes have to be taken
// back.
const FailedWriteCase kFailedWriteCases[] = {
    {"save the open play", u"plays_U"_s, 0, 0, [](PlayProvider& p) { return p.saveCurrentPlay(); }, 2},
    {"duplicate a play: its folder is written, the plays fail", {}, 1, 1,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::flag).duplicatePlay(u"p1"_s)); }},
    {"duplicate a tackle play", u"tacklePlays_U"_s, 0, 0,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::tackle).duplicatePlay(u"t1"_s)); }},
    {"move a play to the trash: plays and folders are written, the trash fails", u"deletedItems_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).deletePlay(u"p1"_s); }},
    {"move a formation to the trash", u"plays_U"_s, 0, 0, [](PlayProvider& p) { return p.library(AppMode::flag).deletePlay(u"f2"_s); }},
    {"move a defense to the trash: plays are written, the trash fails", {}, 1, 1,
     [](PlayProvider& p) { return p.library(AppMode::flag).deleteDefense(u"d"_s); }},
    {"move a tackle play to the trash", u"tackleDeletedItems_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::tackle).deletePlay(u"t1"_s); }},
    {"move a folder to the trash: folders are written, the trash fails", u"deletedItems_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).deleteGroup(u"A"_s); }},
    {"move a tackle folder to the trash", u"tackleGroups_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::tackle).deleteGroup(u"T"_s); }},
    {"restore a play: plays are written, the trash fails", u"deletedItems_U"_s, 0, 0,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::flag).restoreDeletedItem(u"e-play"_s)); }},
    {"restore a folder", u"playGroups_U"_s, 0, 0,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::flag).restoreDeletedItem(u"e-folder"_s)); }},
    {"restore a defense template", u"defenseTemplates_U"_s, 0, 0,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::flag).restoreDeletedItem(u"e-template"_s)); }},
    {"restore a tackle play", u"tacklePlays_U"_s, 0, 0,
     [](PlayProvider& p) { return ignoringAnswer(p.library(AppMode::tackle).restoreDeletedItem(u"te-play"_s)); }},
    {"delete a trash entry for good", u"deletedItems_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).permanentlyDeleteItem(u"e-play"_s); }},
    {"empty the trash", {}, 1, 0, [](PlayProvider& p) { return p.library(AppMode::flag).emptyTrash(); }},
    {"empty the tackle trash", u"tackleDeletedItems_U"_s, 0, 0, [](PlayProvider& p) { return p.library(AppMode::tackle).emptyTrash(); }},
    {"create a folder", u"playGroups_U"_s, 0, 0, [](PlayProvider& p) { return p.library(AppMode::flag).createGroup(u"New"_s); }},
    {"create a tackle folder", {}, 1, 0, [](PlayProvider& p) { return p.library(AppMode::tackle).createGroup(u"New"_s); }},
    {"rename a folder", u"playGroups_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).renameGroup(u"A"_s, u"Renamed"_s); }},
    {"add a play to a folder: the play is written, the folders fail", u"playGroups_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).addToGroup(u"p2"_s, u"B"_s); }},
    {"remove a play from its folder", u"plays_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).removeFromGroup(u"p1"_s, u"A"_s); }},
    {"remove a tackle play from its folder", {}, 1, 1,
     [](PlayProvider& p) { return p.library(AppMode::tackle).removeFromGroup(u"t1"_s, u"T"_s); }},
    {"add a tag", u"tagOrder_U"_s, 0, 0,
     [](PlayProvider& p) { return p.appendToTagOrder(PlayTag{u"Red zone"_s, TagColor::green}); }},
    {"reorder the tags", u"tagOrder_U"_s, 0, 0, [](PlayProvider& p) { return p.reorderTags(0, 2); }},
    {"delete a tag: the order and the flag plays are written, the tackle plays fail", u"tacklePlays_U"_s, 0, 0,
     [](PlayProvider& p) { return p.deleteTag(u"Blitz"_s); }},
    {"set the default tackle formation", u"defaultTackleFormationId_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::tackle).setDefaultFormation(u"tf"_s); }},
    {"clear the default formation", u"defaultFormationId_U"_s, 0, 0,
     [](PlayProvider& p) { return p.library(AppMode::flag).setDefaultFormation(std::nullopt); }},
    {"save a defense template", u"defenseTemplates_U"_s, 0, 0,
     [](PlayProvider& p) { return p.saveDefenseTemplate(u"Zone"_s, {kZoneShape}); }},
};

TEST_P(PlayProviderFailedWriteTest, LeavesMemoryAndTheStoreAsTheyWereAndReachesTheCaller)
{
    const FailedWriteCase& c = GetParam();
    const LibraryView before = viewOf(*provider);
    // A copy, not a reference, so later writes cannot alter what the store is compared with.
    const QMap<QString, platform::PreferenceValue> storedBefore = stored().contents();
    QSignalSpy editing(provider.get(), &PlayProvider::editingChanged);
    int library = 0;
    int libraryChangesSeen = 0;
    // Declared after the two counters, so it is destroyed before them and takes the connection
    // with it; the lambda holds references to these locals.
    QObject context;
    QObject::connect(provider.get(), &PlayProvider::libraryChanged, &context, [&] {
        ++library;
        LibraryView seen = viewOf(*provider);
        // A save may announce that it is busy, so that one flag is evened out. Any other
        // difference visible during a notification counts as a leaked change, even if it is undone
        // before the task ends.
        seen.saving = before.saving;
        libraryChangesSeen += seen == before ? 0 : 1;
    });

    injectFailure(c);
    // A task that hangs yields "timed out", which lacks the expected word, so only the injected
    // error passes the next check.
    const QString failed = failure(c.operation(*provider));
    EXPECT_TRUE(failed.contains(u"Simulated"_s)) << "the caller got: " << failed.toStdString();
    EXPECT_EQ(viewOf(*provider), before);
    // Covers writes that got through before the refused one. When duplicating p1 stores the folder
    // but not the plays, the folder must be back to its old text as well.
    EXPECT_TRUE(stored().contents() == storedBefore) << "the store changed";
    // Read before the operation is repeated, because the successful run may notify listeners too
    // and the counter keeps running.
    EXPECT_EQ(library, c.libraryNotifications);
    EXPECT_EQ(libraryChangesSeen, 0) << "a library listener saw a change";
    EXPECT_EQ(editing.count(), 0);

    // Once the store takes writes again, the same operation goes through, and what it leaves in
    // memory is what the next start reads back.
    healWrites(c);
    EXPECT_TRUE(failure(c.operation(*provider)).isEmpty());
    const LibraryView after = viewOf(*provider);
    // Proves that the operation does change something here; otherwise the comparisons after the
    // failure would hold for an operation that does nothing.
    EXPECT_NE(after, before);
    // Drops all state in memory but keeps the store, so what the new provider shows after signing
    // in was read back from it.
    recreate();
    signIn(u"U"_s);
    // Only the stored lists and the tag order are compared; the open play and its save state
    // belong to the designer session that ended with the old provider.
    EXPECT_EQ(viewOf(*provider).lists.join(u"\n"_s), after.lists.join(u"\n"_s));
    EXPECT_EQ(viewOf(*provider).tagOrder, after.tagOrder);
}

// "move a play to the trash: ..." -> "MoveAPlayToTheTrash".
std::string caseName(const ::testing::TestParamInfo<FailedWriteCase>& info)
{
    std::string name;
    bool upper = true;
    // Stops at the colon, and any other character that is not a letter or digit is dropped and
    // starts a new word, since GoogleTest does not accept spaces in test names. "add a tag"
    // becomes "AddATag".
    for (const char* c = info.param.name; *c != '\0' && *c != ':'; ++c) {
        // The cast is needed because the character functions are undefined for negative values,
        // which a plain char can hold.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryLibraryOperation, PlayProviderFailedWriteTest, ::testing::ValuesIn(kFailedWriteCases),
                         caseName);

} // namespace
