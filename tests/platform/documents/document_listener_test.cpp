/*
 * Drives document and query listeners through real commits and records what reaches their
 * callbacks. The tests follow one pattern: start listeners on a context object, wait for the first
 * result, commit, then compare the recorded deliveries with expected ones or with a fresh read.
 * They pin down when results come (through the event loop, and before the committing caller
 * resumes), when none come, and what ends a listener: cancelling, an error, or the loss of its
 * context. The later tests run tables of commits in which each step builds on the state left by
 * the one before.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>

#include <gtest/gtest.h>

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::BackendError;
using platform::DocumentSnapshot;
using platform::DocumentStore;
using platform::ListenerRegistration;
using platform::QuerySnapshot;
using testing_support::waitUntil;

namespace {

// Records what one listener receives.
struct Recorder {
    // Each delivery is appended and none replaced, so the size is the number of deliveries and the
    // order is that of arrival.
    QList<DocumentSnapshot> documents;
    // One entry per query result, each document written as id=n, such as p1=2.
    QList<QStringList> queries;
    // Error codes only, in order of arrival.
    QStringList errors;

    // The returned callback points back to the recorder, which must therefore outlive the listener
    // and not be moved.
    auto onDocument()
    {
        return [this](const DocumentSnapshot& snapshot) { documents.append(snapshot); };
    }
    auto onQuery()
    {
        // Only the id and the field n are kept. A change to another field gives the same text
        // again, and then only the number of entries shows that a result came.
        return [this](const QuerySnapshot& snapshot) {
            QStringList ids;
            for (const auto& document : snapshot) {
                ids.append(document.id() + u'=' + document.get(u"n"_s).toString());
            }
            queries.append(ids);
        };
    }
    auto onError()
    {
        return [this](const BackendError& error) { errors.append(error.code()); };
    }
};

// What each recorder holds (documents and query results) when the caller of `batch`'s commit
// resumes, before anything else runs on the event loop.
QCoro::Task<QList<qsizetype>> heldWhenCommitted(platform::WriteBatch batch, QList<const Recorder*> recorders)
{
    // The counts are taken straight after this resumes, with no further suspension, so a result
    // delivered even one event loop turn later would be missing from them.
    co_await batch.commit();
    QList<qsizetype> held;
    for (const Recorder* recorder : recorders) {
        // A recorder serves either a document or a query listener, so one of the two sizes is zero
        // and the sum is its number of deliveries.
        held.append(recorder->documents.size() + recorder->queries.size());
    }
    co_return held;
}

} // namespace

// Lets a caller rely on its screens being up to date once its own commit has been answered.
TEST(DocumentListener, ACommitsCallerResumesOnlyOnceTheListenersItChangedHaveTheirResults)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    QObject context;
    Recorder onePlay;
    Recorder allPlays;
    Recorder otherPlay;
    ListenerRegistration a = store.doc(u"users/u1/plays/p1"_s).onSnapshot(&context, onePlay.onDocument());
    ListenerRegistration b = store.collection(u"users/u1/plays"_s).orderBy(u"n"_s).onSnapshot(&context, allPlays.onQuery());
    // No case writes p9, so its count must stay at 1 and would show a listener being woken for
    // other documents.
    ListenerRegistration c = store.doc(u"users/u1/plays/p9"_s).onSnapshot(&context, otherPlay.onDocument());
    // All three start from one delivery, the base for the running totals in the table.
    ASSERT_TRUE(waitUntil([&] {
        return onePlay.documents.size() == 1 && allPlays.queries.size() == 1 && otherPlay.documents.size() == 1;
    }));

    // The totals carry over from case to case, so inserting or moving a case changes the numbers
    // of those after it.
    struct Case {
        const char* what;
        std::function<void(platform::WriteBatch&)> write;
        // Results held by onePlay, allPlays and otherPlay as the caller resumes.
        QList<qsizetype> held;
    };
    const auto p1 = store.doc(u"users/u1/plays/p1"_s);
    const auto p2 = store.doc(u"users/u1/plays/p2"_s);
    // Followed for p1, the query and p9: setting p1 takes 1,1,1 to 2,2,1. The batch of two
    // documents brings one result to each listener it concerns, 3,3,1 and not 3,4,1. Rewriting p2
    // unchanged adds nothing, removing p2 reaches only the query, 3,4,1, and removing p1 reaches
    // both, 4,5,1.
    const Case cases[] = {
        {"a set of the listened document", [&](platform::WriteBatch& batch) { batch.set(p1, {{u"n"_s, 1}}); }, {2, 2, 1}},
        {"a batch of two documents",
         [&](platform::WriteBatch& batch) {
             batch.set(p1, {{u"n"_s, 2}});
             batch.set(p2, {{u"n"_s, 3}});
         },
         {3, 3, 1}},
        {"a write that leaves everything as it is", [&](platform::WriteBatch& batch) { batch.set(p2, {{u"n"_s, 3}}); },
         {3, 3, 1}},
        {"a document the document listener does not watch", [&](platform::WriteBatch& batch) { batch.remove(p2); },
         {3, 4, 1}},
        {"a delete", [&](platform::WriteBatch& batch) { batch.remove(p1); }, {4, 5, 1}},
    };
    for (const Case& testCase : cases) {
        platform::WriteBatch batch = store.batch();
        testCase.write(batch);
        // Runs the event loop until the coroutine has finished, so the recorders and the batch
        // stay valid for as long as it needs them.
        const QList<qsizetype> held = QCoro::waitFor(heldWhenCommitted(batch, {&onePlay, &allPlays, &otherPlay}));
        EXPECT_EQ(held, testCase.held) << testCase.what;
    }
    // Both plays have been removed by now, so an empty result must have come last.
    EXPECT_EQ(allPlays.queries.last(), QStringList()) << "the last result is the newest";
    EXPECT_TRUE(onePlay.errors.isEmpty());
    EXPECT_TRUE(allPlays.errors.isEmpty());
}

// Follows one document listener from its first snapshot through changes, writes without effect and
// cancelling.
TEST(DocumentListener, DeliversAnInitialSnapshotThenOnePerChangingCommit)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto play = store.doc(u"users/u1/plays/p1"_s);
    QObject context;
    Recorder recorder;
    ListenerRegistration registration = play.onSnapshot(&context, recorder.onDocument(), recorder.onError());
    // Callers can therefore store the registration before the first callback runs.
    EXPECT_TRUE(recorder.documents.isEmpty()) << "nothing is delivered inside the call";
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() == 1; }));
    // A document that is not there still brings a first snapshot, one that says it does not exist,
    // so a listener can tell missing from not yet loaded.
    EXPECT_FALSE(recorder.documents.at(0).exists());

    // The write is started and kept, so that the count can be checked before the event loop gets
    // to run; it is awaited two lines further down.
    auto write = play.set({{u"n"_s, 1}});
    EXPECT_EQ(recorder.documents.size(), 1) << "nothing is delivered inside the write call";
    ASSERT_TRUE(succeeds(std::move(write)));
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() == 2; }));
    EXPECT_EQ(recorder.documents.at(1).get(u"n"_s).toInt(), 1);

    // Commits that leave the document as it is deliver nothing; the next change is the third.
    ASSERT_TRUE(succeeds(play.set({{u"n"_s, 1}})));
    // Another document of the same collection, which a listener on p1 must not hear of.
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p2"_s).set({{u"n"_s, 9}})));
    ASSERT_TRUE(succeeds(play.update({{u"n"_s, 2}})));
    // Waits for three or more and then demands exactly three. A needless delivery from the two
    // commits before would have taken the third place, and that entry would not hold n = 2.
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() >= 3; }));
    EXPECT_EQ(recorder.documents.size(), 3);
    EXPECT_EQ(recorder.documents.at(2).get(u"n"_s).toInt(), 2);

    // After cancel nothing arrives, while a later listener on the same document still hears.
    registration.cancel();
    // Cancelling takes effect at once, without waiting for the event loop.
    EXPECT_FALSE(registration.isActive());
    // Also serves as the clock for the cancelled listener: once this one has heard of the removal,
    // a delivery to the other would have been due as well.
    Recorder later;
    ListenerRegistration laterRegistration = play.onSnapshot(&context, later.onDocument());
    ASSERT_TRUE(waitUntil([&] { return later.documents.size() == 1; }));
    ASSERT_TRUE(succeeds(play.remove()));
    ASSERT_TRUE(waitUntil([&] { return later.documents.size() == 2; }));
    // A removal arrives as a snapshot that does not exist, and not as an error.
    EXPECT_FALSE(later.documents.at(1).exists());
    EXPECT_EQ(recorder.documents.size(), 3);
    EXPECT_TRUE(recorder.errors.isEmpty());
}

// Two listeners on one query object must both get the full sequence of results.
TEST(DocumentListener, QueryListenersGetWholeNewResults)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    QObject context;
    Recorder first;
    Recorder second;
    const auto plays = store.collection(u"users/u1/plays"_s).orderBy(u"n"_s);
    ListenerRegistration a = plays.onSnapshot(&context, first.onQuery());
    ListenerRegistration b = plays.onSnapshot(&context, second.onQuery());
    ASSERT_TRUE(waitUntil([&] { return first.queries.size() == 1 && second.queries.size() == 1; }));
    EXPECT_TRUE(first.queries.at(0).isEmpty());

    // Four commits, of which the one to tacklePlays lies outside the collection, so three results
    // follow the initial one and the total is 4.
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p1"_s).set({{u"n"_s, 2}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/tacklePlays/t1"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p2"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p1"_s).remove()));
    ASSERT_TRUE(waitUntil([&] { return first.queries.size() == 4 && second.queries.size() == 4; }));
    // Each entry is the whole result and not a difference. The order is by n, so p2 with 1 comes
    // before p1 with 2 although it was written later.
    const QList<QStringList> expected{{}, {u"p1=2"_s}, {u"p2=1"_s, u"p1=2"_s}, {u"p2=1"_s}};
    EXPECT_EQ(first.queries, expected);
    EXPECT_EQ(second.queries, expected);
}

// Guards against results being shared between queries that differ only in a filter value.
TEST(DocumentListener, ListenersOfDifferentQueriesKeepTheirOwnResults)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    // Gives p1 to p3 the values 1 to 3, so the two filters start with different results: p2 and p3
    // for one, p3 alone for the other.
    for (int n = 1; n <= 3; ++n) {
        db.seed(u"users/u1/plays/p%1"_s.arg(n), {{u"n"_s, n}});
    }
    QObject context;
    Recorder atLeastTwo;
    Recorder atLeastThree;
    const auto plays = store.collection(u"users/u1/plays"_s);
    // Plain int filter values: listeners with different values must not share results.
    ListenerRegistration a =
        plays.where(u"n"_s, platform::QueryOperator::GreaterOrEqual, int(2)).onSnapshot(&context, atLeastTwo.onQuery());
    ListenerRegistration b =
        plays.where(u"n"_s, platform::QueryOperator::GreaterOrEqual, int(3)).onSnapshot(&context, atLeastThree.onQuery());
    // p4 satisfies both filters, so both listeners must change, each keeping its own lower end.
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p4"_s).set({{u"n"_s, 4}})));
    ASSERT_TRUE(waitUntil([&] { return atLeastTwo.queries.size() == 2 && atLeastThree.queries.size() == 2; }));
    EXPECT_EQ(atLeastTwo.queries.at(1), (QStringList{u"p2=2"_s, u"p3=3"_s, u"p4=4"_s}));
    EXPECT_EQ(atLeastThree.queries.at(1), (QStringList{u"p3=3"_s, u"p4=4"_s}));
}

// The write goes through a second database instance, so the listening one has to find out about a
// commit it did not make.
TEST(DocumentListener, CommitsOfAnotherBackendInstanceReachListeners)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto otherDevice = db.openAnother();
    ASSERT_TRUE(otherDevice);
    // Both stores act for the same user, so access plays no part in the result.
    platform::Caller caller;
    caller.uid = u"u1"_s;
    const DocumentStore otherStore(otherDevice, [caller] { return caller; });

    QObject context;
    Recorder recorder;
    ListenerRegistration registration =
        store.collection(u"users/u1/plays"_s).onSnapshot(&context, recorder.onQuery(), recorder.onError());
    ASSERT_TRUE(waitUntil([&] { return recorder.queries.size() == 1; }));
    ASSERT_TRUE(succeeds(otherStore.doc(u"users/u1/plays/p1"_s).set({{u"n"_s, 5}})));
    ASSERT_TRUE(waitUntil([&] { return recorder.queries.size() == 2; }));
    EXPECT_EQ(recorder.queries.at(1), QStringList{u"p1=5"_s});
    EXPECT_TRUE(recorder.errors.isEmpty());
}

// Takes one refusal by the rules and one path that is malformed to begin with.
TEST(DocumentListener, ErrorsReachTheListenerWhichThenEnds)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    QObject context;
    Recorder denied;
    Recorder invalid;
    ListenerRegistration deniedRegistration =
        store.doc(u"users/u2/plays/p1"_s).onSnapshot(&context, denied.onDocument(), denied.onError());
    // The slash makes "a/b" unusable as a document id. The call does not throw; the fault is
    // reported through the error callback like the refusal.
    ListenerRegistration invalidRegistration =
        store.collection(u"users/u1/plays"_s).doc(u"a/b"_s).onSnapshot(&context, invalid.onDocument(), invalid.onError());
    EXPECT_TRUE(invalid.errors.isEmpty()) << "errors too come through the event loop";
    ASSERT_TRUE(waitUntil([&] { return denied.errors.size() == 1 && invalid.errors.size() == 1; }));
    EXPECT_EQ(denied.errors, QStringList{u"permission-denied"_s});
    EXPECT_EQ(invalid.errors, QStringList{u"invalid-argument"_s});
    // A refused listener must not be handed a snapshot first.
    EXPECT_TRUE(denied.documents.isEmpty());
    // Both registrations end by themselves, without a call to cancel.
    EXPECT_FALSE(deniedRegistration.isActive());
    EXPECT_FALSE(invalidRegistration.isActive());
}

// Ties a listener's life to the object it was started with, so a destroyed screen is not called
// back.
TEST(DocumentListener, StopsWhenItsContextIsDestroyed)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto play = store.doc(u"users/u1/plays/p1"_s);
    // Held by pointer so that it can be destroyed in the middle of the test, while the other
    // context lives on.
    auto screen = std::make_unique<QObject>();
    Recorder gone;
    Recorder stays;
    QObject other;
    ListenerRegistration a = play.onSnapshot(screen.get(), gone.onDocument());
    ListenerRegistration b = play.onSnapshot(&other, stays.onDocument());
    ASSERT_TRUE(waitUntil([&] { return gone.documents.size() == 1 && stays.documents.size() == 1; }));
    screen.reset();
    ASSERT_TRUE(succeeds(play.set({{u"n"_s, 1}})));
    // The surviving listener shows that the commit has been delivered; only then does the
    // unchanged count of the other one mean something.
    ASSERT_TRUE(waitUntil([&] { return stays.documents.size() == 2; }));
    EXPECT_EQ(gone.documents.size(), 1);
    // Never cancelled by hand: the end of the context alone makes the registration inactive.
    EXPECT_FALSE(a.isActive());
}

// The member document the rules read is removed alone or in one commit with other documents
// (few or many, of the listened collection or not): the listener is refused, once.
TEST(DocumentListener, RechecksAccessWhenADocumentTheRulesReadChanges)
{
    // The removal must be noticed whatever accompanies it: nothing, three plays, twelve plays, or
    // eleven plays and a call sheet that belongs to the listened collection.
    const struct {
        const char* what;
        // Other documents written with the removal, under teams/T1.
        QStringList others;
    } cases[] = {
        {"the member alone", {}},
        {"the member with a few plays", {u"plays/p0"_s, u"plays/p1"_s, u"plays/p2"_s}},
        {"the member with many plays",
         {u"plays/p0"_s, u"plays/p1"_s, u"plays/p2"_s, u"plays/p3"_s, u"plays/p4"_s, u"plays/p5"_s, u"plays/p6"_s,
          u"plays/p7"_s, u"plays/p8"_s, u"plays/p9"_s, u"plays/p10"_s, u"plays/p11"_s}},
        {"the member with many plays and a call sheet",
         {u"plays/p0"_s, u"plays/p1"_s, u"plays/p2"_s, u"plays/p3"_s, u"plays/p4"_s, u"plays/p5"_s, u"plays/p6"_s,
          u"plays/p7"_s, u"plays/p8"_s, u"plays/p9"_s, u"plays/p10"_s, u"callSheets/s2"_s}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts with a new database, since the one before has removed the member.
        TestDatabase db;
        auto rules = platform::DocumentRules::ownUserDocuments();
        // Members of a team may read its call sheets.
        rules->allow(u"teams/{teamId}/callSheets/{sheetId}"_s, platform::DocumentRules::kRead,
                     [](const platform::DocumentRules::Request& request) {
                         // Access depends on a document outside the listened collection, so
                         // watching that collection alone would not reveal that the right to read
                         // is gone.
                         return request.caller.isSignedIn()
                                && request.readDocument(u"teams/%1/members/%2"_s.arg(request.param(u"teamId"_s),
                                                                                      request.caller.uid));
                     });
        // The rules are set before the listener starts, so its first result is already judged by
        // them.
        db.database()->setRules(rules);
        db.seed(u"teams/T1/members/u1"_s, {{u"role"_s, u"coach"_s}});
        db.seed(u"teams/T1/callSheets/s1"_s, {{u"n"_s, 1}});

        QObject context;
        Recorder recorder;
        ListenerRegistration registration = db.storeFor(u"u1"_s).collection(u"teams/T1/callSheets"_s)
                                                .onSnapshot(&context, recorder.onQuery(), recorder.onError());
        ASSERT_TRUE(waitUntil([&] { return recorder.queries.size() == 1; }));
        EXPECT_EQ(recorder.queries.at(0), QStringList{u"s1=1"_s});

        // Removal and other writes go into one commit, so the listener learns of all of them
        // together and has to find the one that matters to it.
        platform::WriteBatch batch = db.admin().batch();
        batch.remove(db.admin().doc(u"teams/T1/members/u1"_s));
        for (const QString& other : test.others) {
            batch.set(db.admin().doc(u"teams/T1/"_s + other), {{u"n"_s, 2}});
        }
        ASSERT_TRUE(succeeds(batch.commit()));
        // Waiting for exactly one error and then comparing the whole list shows that the refusal
        // came once and with the right code.
        ASSERT_TRUE(waitUntil([&] { return recorder.errors.size() == 1; }));
        EXPECT_EQ(recorder.errors, QStringList{u"permission-denied"_s});
        EXPECT_FALSE(registration.isActive());
    }

    // New rules judge live listeners again.
    TestDatabase db;
    QObject context;
    // A user's own document is readable under the rules the database starts with, which the first
    // snapshot confirms.
    Recorder own;
    ListenerRegistration ownRegistration =
        db.storeFor(u"u1"_s).doc(u"users/u1"_s).onSnapshot(&context, own.onDocument(), own.onError());
    ASSERT_TRUE(waitUntil([&] { return own.documents.size() == 1; }));
    // A rule set without entries allows nothing. No document is written here, so the change of
    // rules alone has to make the listener be judged again.
    db.database()->setRules(std::make_shared<platform::DocumentRules>());
    ASSERT_TRUE(waitUntil([&] { return own.errors.size() == 1; }));
    EXPECT_EQ(own.errors, QStringList{u"permission-denied"_s});
}

namespace {

// What a query result holds, to compare a listener's result with a fresh read: each document's
// path, version and fields, in order.
QStringList describe(const QList<DocumentSnapshot>& documents)
{
    // The version is included, so a listener that kept an old copy with equal fields is still told
    // apart from a fresh read.
    QStringList out;
    for (const DocumentSnapshot& document : documents) {
        QStringList fields;
        const QVariantMap data = document.data();
        // Key order of the map makes the text independent of the order in which fields were set.
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            fields.append(it.key() + u':' + it.value().toString());
        }
        out.append(document.path() + u'@' + QString::number(document.version()) + u'{' + fields.join(u',') + u'}');
    }
    return out;
}

// One change within a step; the loops that apply the steps turn its id into a path and choose
// between set and remove.
struct Write {
    // Relative to the collection under test. A leading "../" leaves it, so that "../plays/p1"
    // means the play next to the cuts.
    QString id;
    // None: the document is deleted.
    std::optional<QVariantMap> fields;
};

// Both fields matter to the queries below: the game for the filter and the start for the order.
QVariantMap cutFields(const QString& game, double start)
{
    return {{u"gameId"_s, game}, {u"start"_s, start}};
}

} // namespace

// Listeners are brought up to date from their last result after small commits; after every commit
// of the table each listener holds exactly what its query read afresh holds.
TEST(DocumentListener, ResultsBroughtUpToDateMatchAFreshRead)
{
    TestDatabase db;
    auto rules = platform::DocumentRules::ownUserDocuments();
    // Signed-in users read a team's cuts, except the ones marked secret.
    rules->allow(u"teams/{teamId}/cuts/{cutId}"_s, platform::DocumentRules::kRead,
                 [](const platform::DocumentRules::Request& request) {
                     // A cut without the field counts as not secret, because an absent value reads
                     // as false. Only the last step writes one that has it.
                     return request.caller.isSignedIn() && !request.existingData().value(u"secret"_s).toBool();
                 });
    db.database()->setRules(rules);
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto cuts = store.collection(u"teams/T1/cuts"_s);
    // The only one of the three read as an ordinary user, so the only one the rules can refuse.
    const platform::Query ofGame = cuts.where(u"gameId"_s, platform::QueryOperator::Equal, u"g1"_s).orderBy(u"start"_s);
    // Differs from the first query in as many ways as possible: a collection group, a range filter
    // and descending order.
    const platform::Query group = db.admin()
                                      .collectionGroup(u"cuts"_s)
                                      .where(u"start"_s, platform::QueryOperator::GreaterOrEqual, 3.0)
                                      .orderBy(u"start"_s, platform::QueryDirection::Descending);
    // Has neither filter nor order, so it also holds cuts that the ordered queries leave out.
    const platform::Query everything = db.admin().collection(u"teams/T1/cuts"_s);

    QObject context;
    // One slot per query, in the order of the list below; a callback replaces its slot with the
    // newest result.
    std::vector<QList<DocumentSnapshot>> last(3);
    // Shared by all three listeners, so it also shows whether more than one of them was refused.
    QStringList errors;
    const std::vector<platform::Query> queries{ofGame, group, everything};
    std::vector<ListenerRegistration> registrations;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // The index is captured by value because the loop variable is gone by the time a snapshot
        // arrives.
        registrations.push_back(queries[i].onSnapshot(
            &context, [&last, i](const QuerySnapshot& snapshot) { last[i] = snapshot.documents(); },
            [&errors](const BackendError& error) { errors.append(error.code()); }));
    }

    // Odd numbers go to g1 and even ones to g2, with starts from 100 to 169, so about half of them
    // enter the query by game and all of them the other two.
    QList<Write> many;
    for (int i = 0; i < 70; ++i) {
        many.append({u"m%1"_s.arg(i, 2, 10, QLatin1Char('0')), cutFields(i % 2 ? u"g1"_s : u"g2"_s, 100.0 + i)});
    }
    // Followed for the query by game: c2 c1 after the first step, then c1 c2, then c1 c3 when c2
    // leaves and c3 enters. c0 has the same start and comes first by its path, giving c0 c1 c3,
    // and deleting c1 leaves c0 c3. c4 has no start, so only the unordered query shows it. Later
    // m03 moves from 103 to 0.5 and so to the very front, while m11 changes game and drops out.
    const struct {
        const char* what;
        QList<Write> writes;
    } steps[] = {
        {"three new cuts, one of another game", {{u"c1"_s, cutFields(u"g1"_s, 10)}, {u"c2"_s, cutFields(u"g1"_s, 5)},
                                                  {u"c3"_s, cutFields(u"g2"_s, 1)}}},
        {"a cut moves to the front", {{u"c1"_s, cutFields(u"g1"_s, 1)}}},
        {"one cut leaves the game as another enters", {{u"c2"_s, cutFields(u"g2"_s, 5)}, {u"c3"_s, cutFields(u"g1"_s, 1)}}},
        {"a tie on the ordered field goes by path", {{u"c0"_s, cutFields(u"g1"_s, 1)}}},
        {"a cut is deleted", {{u"c1"_s, std::nullopt}}},
        {"a cut without the ordered field is left out", {{u"c4"_s, QVariantMap{{u"gameId"_s, u"g1"_s}}}}},
        {"a deleted cut that never was", {{u"gone"_s, std::nullopt}}},
        {"a change outside the collection", {{u"../plays/p1"_s, QVariantMap{{u"n"_s, 1}}}}},
        {"more cuts at once than are brought up to date", many},
        {"a few of many change", {{u"m03"_s, cutFields(u"g1"_s, 0.5)}, {u"m10"_s, std::nullopt},
                                  {u"m11"_s, cutFields(u"g2"_s, 111)}}},
        {"a cut the rules keep from its owner", {{u"c9"_s, QVariantMap{{u"gameId"_s, u"g1"_s}, {u"start"_s, 9.0},
                                                                      {u"secret"_s, true}}}}},
    };
    // Counts refused reads, not errors received, so that the end of the test can tell that exactly
    // one read was refused.
    int listenersFailed = 0;
    for (const auto& step : steps) {
        platform::WriteBatch batch = db.admin().batch();
        for (const Write& write : step.writes) {
            // Cuts off the three characters of "../" and continues from the team: "../plays/p1"
            // becomes teams/T1/plays/p1.
            const QString path = write.id.startsWith(u"../"_s) ? u"teams/T1/"_s + write.id.mid(3)
                                                                 : u"teams/T1/cuts/"_s + write.id;
            if (write.fields) {
                batch.set(db.admin().doc(path), *write.fields);
            } else {
                batch.remove(db.admin().doc(path));
            }
        }
        // Each step is one commit, which is what decides how many changes the listeners face at a
        // time.
        ASSERT_TRUE(succeeds(batch.commit())) << step.what;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            // The query object given to the listener is read again here, as the same caller, so
            // both must agree on access as well as on content.
            const auto fresh = documentOutcomeOf(queries[i].get());
            ASSERT_TRUE(fresh.done) << step.what;
            if (!fresh.code.isEmpty()) {
                // A fresh read is refused: so is the listener, once.
                EXPECT_TRUE(waitUntil([&] { return errors.size() == 1; })) << step.what;
                EXPECT_EQ(fresh.code, u"permission-denied"_s) << step.what;
                ++listenersFailed;
                // The listener has ended, so there is no current result to compare with.
                continue;
            }
            const QStringList expected = describe(fresh.value->documents());
            // The commit was made through another store than the user's, and the comparison waits
            // for the listener instead of assuming that it is done.
            EXPECT_TRUE(waitUntil([&] { return describe(last[i]) == expected; }))
                << step.what << ", query " << i << ":\n  listener " << describe(last[i]).join(u' ').toStdString()
                << "\n  fresh    " << expected.join(u' ').toStdString();
        }
    }
    // Only the last step, with the secret cut, makes a read fail, and only for the user's query. A
    // refusal in an earlier step would raise this count.
    EXPECT_EQ(listenersFailed, 1);
    EXPECT_EQ(errors, QStringList{u"permission-denied"_s});
    // The refused listener has ended while the one on the collection group goes on, although both
    // saw the same commit.
    EXPECT_FALSE(registrations[0].isActive());
    EXPECT_TRUE(registrations[1].isActive());
}

// A query listener is handed a result exactly when the result differs from the one it holds, be
// it by a document written, one pushed past the limit by another, or two changing places; writes
// that leave its result as it is hand it nothing. A commit's caller resumes once the listeners
// have their results, so the counts are final when each commit is answered.
TEST(DocumentListener, AQueryListenerHearsOfEveryChangeOfItsResultAndOfNothingElse)
{
    // Counts deliveries on a limited and an unlimited query, so that one commit can concern the
    // second without concerning the first.
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    for (int n = 1; n <= 5; ++n) {
        db.seed(u"users/u1/plays/p%1"_s.arg(n), {{u"n"_s, n}});
    }
    const auto plays = store.collection(u"users/u1/plays"_s);
    QObject context;
    Recorder firstThree;
    Recorder all;
    // Starts with p1 p2 p3; p4 and p5 lie past the limit until something before them goes.
    ListenerRegistration a = plays.orderBy(u"n"_s).limit(3).onSnapshot(&context, firstThree.onQuery());
    ListenerRegistration b = plays.orderBy(u"n"_s).onSnapshot(&context, all.onQuery());
    ASSERT_TRUE(waitUntil([&] { return firstThree.queries.size() == 1 && all.queries.size() == 1; }));

    // Values 100 to 169 sort behind all other plays, so even a large commit must leave the first
    // three without a delivery.
    QList<Write> manyPastTheLimit;
    for (int i = 0; i < 70; ++i) {
        manyPastTheLimit.append({u"m%1"_s.arg(i, 2, 10, QLatin1Char('0')), QVariantMap{{u"n"_s, 100 + i}}});
    }
    // Followed for the first three: p0 at 0 pushes p3 out and gives p0 p1 p2. Exchanging the
    // values of p1 and p2 gives p0 p2 p1, and deleting p0 lets p3 return as p2 p1 p3. The step
    // that adds a name to p2 expects the same text as before, yet a delivery, because the document
    // itself has changed.
    const struct {
        const char* what;
        QList<Write> writes;
        // The first three after the commit; empty: the first three are handed nothing.
        QStringList firstThree;
        // Whether the unlimited query gets a new result. Changes past the limit set it while
        // leaving the expected three empty.
        bool allChange;
        // Set on one step only: once that step has been checked, a second listener joins the
        // limited query, whose result has by then moved on from the first one.
        bool thenAnotherListenerComes = false;
    } steps[] = {
        {"a play past the limit changes", {{u"p5"_s, QVariantMap{{u"n"_s, 50}}}}, {}, true},
        {"a new play pushes the third out", {{u"p0"_s, QVariantMap{{u"n"_s, 0}}}}, {u"p0=0"_s, u"p1=1"_s, u"p2=2"_s}, true},
        {"a play is written as it is", {{u"p1"_s, QVariantMap{{u"n"_s, 1}}}}, {}, false},
        {"two plays change places", {{u"p1"_s, QVariantMap{{u"n"_s, 2}}}, {u"p2"_s, QVariantMap{{u"n"_s, 1}}}},
         {u"p0=0"_s, u"p2=1"_s, u"p1=2"_s}, true, true},
        {"a play keeps its place with a new field", {{u"p2"_s, QVariantMap{{u"n"_s, 1}, {u"name"_s, u"Dive"_s}}}},
         {u"p0=0"_s, u"p2=1"_s, u"p1=2"_s}, true},
        {"the first play goes and the fourth comes in", {{u"p0"_s, std::nullopt}}, {u"p2=1"_s, u"p1=2"_s, u"p3=3"_s}, true},
        {"a document outside the collection changes", {{u"../tacklePlays/t1"_s, QVariantMap{{u"n"_s, 0}}}}, {}, false},
        {"many plays past the limit at once", manyPastTheLimit, {}, true},
        {"a play past the limit is deleted", {{u"m00"_s, std::nullopt}}, {}, true},
    };
    Recorder later;
    // Empty until the step that brings the newcomer in, and used below as the sign that it is
    // there to be checked.
    std::optional<ListenerRegistration> c;
    for (const auto& step : steps) {
        // The totals before the commit, so that each step is judged by what it adds. The
        // newcomer's initial result comes between two steps and is thus not counted for either.
        const qsizetype laterBefore = later.queries.size();
        const qsizetype firstThreeBefore = firstThree.queries.size();
        const qsizetype allBefore = all.queries.size();
        platform::WriteBatch batch = store.batch();
        for (const Write& write : step.writes) {
            // Same notation as in the test above, here from the user's own collections:
            // "../tacklePlays/t1" becomes users/u1/tacklePlays/t1.
            const QString path = write.id.startsWith(u"../"_s) ? u"users/u1/"_s + write.id.mid(3)
                                                                 : u"users/u1/plays/"_s + write.id;
            if (write.fields) {
                batch.set(store.doc(path), *write.fields);
            } else {
                batch.remove(store.doc(path));
            }
        }
        // No waiting follows. The counts below may be read at once only because the commit is
        // answered after the listeners have been served.
        ASSERT_TRUE(succeeds(batch.commit())) << step.what;
        if (step.firstThree.isEmpty()) {
            // An equal count is the whole check; comparing the text could not show a repeated
            // delivery of the same result.
            EXPECT_EQ(firstThree.queries.size(), firstThreeBefore) << step.what;
        } else {
            // Exactly one more, even when the step writes several documents, as in the exchange of
            // p1 and p2.
            ASSERT_EQ(firstThree.queries.size(), firstThreeBefore + 1) << step.what;
            EXPECT_EQ(firstThree.queries.last(), step.firstThree) << step.what;
        }
        EXPECT_EQ(all.queries.size(), allBefore + (step.allChange ? 1 : 0)) << step.what;
        if (c) {
            // The newcomer must hear exactly when the older listener of the same query does,
            // starting from the result it was first given.
            EXPECT_EQ(later.queries.size(), laterBefore + (step.firstThree.isEmpty() ? 0 : 1)) << step.what;
            // Also compared in steps without a delivery, which shows that its first result was the
            // current one and not one from before it joined.
            EXPECT_EQ(later.queries.last(), firstThree.queries.last()) << step.what;
        }
        if (step.thenAnotherListenerComes) {
            c = plays.orderBy(u"n"_s).limit(3).onSnapshot(&context, later.onQuery());
            // The first result has to be in before the next step takes its totals, or it would be
            // counted as an effect of that step's commit.
            ASSERT_TRUE(waitUntil([&] { return later.queries.size() == 1; })) << step.what;
        }
    }
    // Writes and reads are all the user's own, so an error here would mean that a listener ended
    // early and its steady counts proved nothing.
    EXPECT_TRUE(firstThree.errors.isEmpty());
    EXPECT_TRUE(all.errors.isEmpty());
}
