#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/query.h>

#include <gtest/gtest.h>

#include <QObject>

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
    QList<DocumentSnapshot> documents;
    QList<QStringList> queries;
    QStringList errors;

    auto onDocument()
    {
        return [this](const DocumentSnapshot& snapshot) { documents.append(snapshot); };
    }
    auto onQuery()
    {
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

} // namespace

TEST(DocumentListener, DeliversAnInitialSnapshotThenOnePerChangingCommit)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto play = store.doc(u"users/u1/plays/p1"_s);
    QObject context;
    Recorder recorder;
    ListenerRegistration registration = play.onSnapshot(&context, recorder.onDocument(), recorder.onError());
    EXPECT_TRUE(recorder.documents.isEmpty()) << "nothing is delivered inside the call";
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() == 1; }));
    EXPECT_FALSE(recorder.documents.at(0).exists());

    auto write = play.set({{u"n"_s, 1}});
    EXPECT_EQ(recorder.documents.size(), 1) << "nothing is delivered inside the write call";
    ASSERT_TRUE(succeeds(std::move(write)));
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() == 2; }));
    EXPECT_EQ(recorder.documents.at(1).get(u"n"_s).toInt(), 1);

    // Commits that leave the document as it is deliver nothing; the next change is the third.
    ASSERT_TRUE(succeeds(play.set({{u"n"_s, 1}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p2"_s).set({{u"n"_s, 9}})));
    ASSERT_TRUE(succeeds(play.update({{u"n"_s, 2}})));
    ASSERT_TRUE(waitUntil([&] { return recorder.documents.size() >= 3; }));
    EXPECT_EQ(recorder.documents.size(), 3);
    EXPECT_EQ(recorder.documents.at(2).get(u"n"_s).toInt(), 2);

    // After cancel nothing arrives, while a later listener on the same document still hears.
    registration.cancel();
    EXPECT_FALSE(registration.isActive());
    Recorder later;
    ListenerRegistration laterRegistration = play.onSnapshot(&context, later.onDocument());
    ASSERT_TRUE(waitUntil([&] { return later.documents.size() == 1; }));
    ASSERT_TRUE(succeeds(play.remove()));
    ASSERT_TRUE(waitUntil([&] { return later.documents.size() == 2; }));
    EXPECT_FALSE(later.documents.at(1).exists());
    EXPECT_EQ(recorder.documents.size(), 3);
    EXPECT_TRUE(recorder.errors.isEmpty());
}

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

    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p1"_s).set({{u"n"_s, 2}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/tacklePlays/t1"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p2"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p1"_s).remove()));
    ASSERT_TRUE(waitUntil([&] { return first.queries.size() == 4 && second.queries.size() == 4; }));
    const QList<QStringList> expected{{}, {u"p1=2"_s}, {u"p2=1"_s, u"p1=2"_s}, {u"p2=1"_s}};
    EXPECT_EQ(first.queries, expected);
    EXPECT_EQ(second.queries, expected);
}

TEST(DocumentListener, ListenersOfDifferentQueriesKeepTheirOwnResults)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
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
    ASSERT_TRUE(succeeds(store.doc(u"users/u1/plays/p4"_s).set({{u"n"_s, 4}})));
    ASSERT_TRUE(waitUntil([&] { return atLeastTwo.queries.size() == 2 && atLeastThree.queries.size() == 2; }));
    EXPECT_EQ(atLeastTwo.queries.at(1), (QStringList{u"p2=2"_s, u"p3=3"_s, u"p4=4"_s}));
    EXPECT_EQ(atLeastThree.queries.at(1), (QStringList{u"p3=3"_s, u"p4=4"_s}));
}

TEST(DocumentListener, CommitsOfAnotherBackendInstanceReachListeners)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto otherDevice = db.openAnother();
    ASSERT_TRUE(otherDevice);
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

TEST(DocumentListener, ErrorsReachTheListenerWhichThenEnds)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    QObject context;
    Recorder denied;
    Recorder invalid;
    ListenerRegistration deniedRegistration =
        store.doc(u"users/u2/plays/p1"_s).onSnapshot(&context, denied.onDocument(), denied.onError());
    ListenerRegistration invalidRegistration =
        store.collection(u"users/u1/plays"_s).doc(u"a/b"_s).onSnapshot(&context, invalid.onDocument(), invalid.onError());
    EXPECT_TRUE(invalid.errors.isEmpty()) << "errors too come through the event loop";
    ASSERT_TRUE(waitUntil([&] { return denied.errors.size() == 1 && invalid.errors.size() == 1; }));
    EXPECT_EQ(denied.errors, QStringList{u"permission-denied"_s});
    EXPECT_EQ(invalid.errors, QStringList{u"invalid-argument"_s});
    EXPECT_TRUE(denied.documents.isEmpty());
    EXPECT_FALSE(deniedRegistration.isActive());
    EXPECT_FALSE(invalidRegistration.isActive());
}

TEST(DocumentListener, StopsWhenItsContextIsDestroyed)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    const auto play = store.doc(u"users/u1/plays/p1"_s);
    auto screen = std::make_unique<QObject>();
    Recorder gone;
    Recorder stays;
    QObject other;
    ListenerRegistration a = play.onSnapshot(screen.get(), gone.onDocument());
    ListenerRegistration b = play.onSnapshot(&other, stays.onDocument());
    ASSERT_TRUE(waitUntil([&] { return gone.documents.size() == 1 && stays.documents.size() == 1; }));
    screen.reset();
    ASSERT_TRUE(succeeds(play.set({{u"n"_s, 1}})));
    ASSERT_TRUE(waitUntil([&] { return stays.documents.size() == 2; }));
    EXPECT_EQ(gone.documents.size(), 1);
    EXPECT_FALSE(a.isActive());
}

TEST(DocumentListener, RechecksAccessWhenADocumentTheRulesReadChanges)
{
    TestDatabase db;
    auto rules = platform::DocumentRules::ownUserDocuments();
    // Members of a team may read its call sheets.
    rules->allow(u"teams/{teamId}/callSheets/{sheetId}"_s, platform::DocumentRules::kRead,
                 [](const platform::DocumentRules::Request& request) {
                     return request.caller.isSignedIn()
                            && request.readDocument(u"teams/%1/members/%2"_s.arg(request.param(u"teamId"_s),
                                                                                  request.caller.uid));
                 });
    db.database()->setRules(rules);
    db.seed(u"teams/T1/members/u1"_s, {{u"role"_s, u"coach"_s}});
    db.seed(u"teams/T1/callSheets/s1"_s, {{u"n"_s, 1}});

    QObject context;
    Recorder recorder;
    ListenerRegistration registration = db.storeFor(u"u1"_s).collection(u"teams/T1/callSheets"_s)
                                            .onSnapshot(&context, recorder.onQuery(), recorder.onError());
    ASSERT_TRUE(waitUntil([&] { return recorder.queries.size() == 1; }));
    EXPECT_EQ(recorder.queries.at(0), QStringList{u"s1=1"_s});

    ASSERT_TRUE(succeeds(db.admin().doc(u"teams/T1/members/u1"_s).remove()));
    ASSERT_TRUE(waitUntil([&] { return recorder.errors.size() == 1; }));
    EXPECT_EQ(recorder.errors, QStringList{u"permission-denied"_s});
    EXPECT_FALSE(registration.isActive());

    // New rules judge live listeners again.
    Recorder own;
    ListenerRegistration ownRegistration =
        db.storeFor(u"u1"_s).doc(u"users/u1"_s).onSnapshot(&context, own.onDocument(), own.onError());
    ASSERT_TRUE(waitUntil([&] { return own.documents.size() == 1; }));
    db.database()->setRules(std::make_shared<platform::DocumentRules>());
    ASSERT_TRUE(waitUntil([&] { return own.errors.size() == 1; }));
    EXPECT_EQ(own.errors, QStringList{u"permission-denied"_s});
}
