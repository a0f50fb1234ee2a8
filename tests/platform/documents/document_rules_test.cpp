/*
 * Checks path-based access rules for documents, mostly through store calls on a test database and
 * in two tests on a rule set directly. The table tests pass each case through one helper that
 * makes the call and reduces it to a failure code, empty when the call is allowed. Other tests
 * give the database new rules while a store made earlier stays in use, since the rules are held by
 * the database and not by the store. The last two cover queries, where one verdict may stand for a
 * whole collection only if no rule can tell its documents apart.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/query.h>

#include <gtest/gtest.h>

#include <QList>

#include <atomic>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::DocumentRules;
using platform::DocumentStore;
using platform::QueryOperator;

namespace {

enum class DocumentCall { Get, Set, Merge, Delete, Query };

// Makes the call and reduces it to its failure code, empty on success. For Query the path must
// name a collection (an odd number of segments, as "users/u1/plays"); for the other calls it must
// name a document (an even number, as "users/u1").
QString outcome(const DocumentStore& store, DocumentCall call, const QString& path)
{
    switch (call) {
    case DocumentCall::Get:
        return failureCode(store.doc(path).get());
    case DocumentCall::Set:
        return failureCode(store.doc(path).set({{u"n"_s, 1}}));
    case DocumentCall::Merge:
        return failureCode(store.doc(path).set({{u"n"_s, 2}}, platform::SetMode::Merge));
    case DocumentCall::Delete:
        return failureCode(store.doc(path).remove());
    case DocumentCall::Query:
        return failureCode(store.collection(path).get());
    }
    // Every enumerator returns above. Without a default label, a compiler can warn when a new
    // enumerator has no case.
    return {};
}

// One call of a table and the failure code it should end with (empty: allowed).
struct RuleCase {
    const char* name;
    // Empty stands for a caller who is not signed in.
    QString uid;
    DocumentCall call;
    QString path;
    QString expected;
};

// The rows run in order on one database, so a later row sees what an earlier one wrote. Each row
// gets a store for its own uid, and a mismatch does not stop the rows after it.
void expectOutcomes(TestDatabase& db, const QList<RuleCase>& cases)
{
    for (const RuleCase& c : cases) {
        // All rows fail on the same source line, so the name is what tells them apart in the
        // output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(db.storeFor(c.uid), c.call, c.path), c.expected);
    }
}

} // namespace

TEST(DocumentRules, UsersReachOnlyTheirOwnDocuments)
{
    TestDatabase db;
    // These documents exist before the refused calls, so a refusal of a get or delete cannot be
    // mistaken for a missing document.
    db.seed(u"users/u2/plays/p1"_s, {{u"n"_s, 1}});
    db.seed(u"teams/T1"_s, {{u"name"_s, u"Hawks"_s}});
    const QString allowed;
    const QString denied = u"permission-denied"_s;
    // Order matters: the first row writes the users/u1 that the second reads, and the nested
    // plays/p1 is set, then queried, then deleted. The query of another user's empty collection is
    // refused though there is no result to judge, so the collection itself is judged as well.
    // "users2/u1" shows that a segment must match as a whole, not by its beginning.
    const QList<RuleCase> cases = {
        {"own user document", u"u1"_s, DocumentCall::Merge, u"users/u1"_s, allowed},
        {"own user document read", u"u1"_s, DocumentCall::Get, u"users/u1"_s, allowed},
        {"own nested document", u"u1"_s, DocumentCall::Set, u"users/u1/plays/p1"_s, allowed},
        {"own deep document", u"u1"_s, DocumentCall::Set, u"users/u1/settings/a/b/c"_s, allowed},
        {"own collection query", u"u1"_s, DocumentCall::Query, u"users/u1/plays"_s, allowed},
        {"own delete", u"u1"_s, DocumentCall::Delete, u"users/u1/plays/p1"_s, allowed},
        {"another user's document", u"u1"_s, DocumentCall::Get, u"users/u2/plays/p1"_s, denied},
        {"another user's document write", u"u1"_s, DocumentCall::Set, u"users/u2"_s, denied},
        {"another user's delete", u"u1"_s, DocumentCall::Delete, u"users/u2/plays/p1"_s, denied},
        {"another user's empty collection", u"u1"_s, DocumentCall::Query, u"users/u2/tacklePlays"_s, denied},
        {"the users collection", u"u1"_s, DocumentCall::Query, u"users"_s, denied},
        {"nobody", QString(), DocumentCall::Get, u"users/u1"_s, denied},
        {"team documents (no team rules yet)", u"u1"_s, DocumentCall::Get, u"teams/T1"_s, denied},
        {"a look-alike collection", u"u1"_s, DocumentCall::Set, u"users2/u1"_s, denied},
    };
    expectOutcomes(db, cases);
    // The refused delete must also have left the data alone; the code by itself would not show
    // that.
    EXPECT_EQ(db.read(u"users/u2/plays/p1"_s).value(u"n"_s).toInt(), 1);
    EXPECT_EQ(db.read(u"teams/T1"_s).value(u"name"_s).toString(), u"Hawks"_s);
}

TEST(DocumentRules, AQueryThatWouldReturnADeniedDocumentFails)
{
    TestDatabase db;
    db.seed(u"users/u1/plays/p1"_s, {{u"owner"_s, u"u1"_s}});
    db.seed(u"users/u2/plays/p2"_s, {{u"owner"_s, u"u2"_s}});
    const DocumentStore store = db.storeFor(u"u1"_s);
    // The group takes in the plays of both users. p2 belongs to u2, so the whole query fails
    // instead of leaving p2 out.
    EXPECT_EQ(failureCode(store.collectionGroup(u"plays"_s).get()), u"permission-denied"_s);
    // The filter leaves p1 alone in the result, and the same group query is now allowed: what
    // counts is what the query returns, not what the group holds.
    const auto own = valueOf(store.collectionGroup(u"plays"_s).where(u"owner"_s, QueryOperator::Equal, u"u1"_s).get());
    EXPECT_EQ(own.size(), 1);
}

TEST(DocumentRules, RulesAreReplaceableAndPrivilegedStoresSkipThem)
{
    TestDatabase db;
    db.seed(u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}});
    // Made before the rules change and used to the end, so it also shows that new rules reach
    // existing stores.
    const DocumentStore user = db.storeFor(u"u1"_s);
    EXPECT_EQ(failureCode(user.doc(u"teamCodes/ABCDEF"_s).get()), u"permission-denied"_s);

    auto rules = DocumentRules::ownUserDocuments();
    // Signed-in users may read codes but never write them; the incoming data is checked too.
    rules->allow(u"teamCodes/{code}"_s, DocumentRules::kRead,
                 [](const DocumentRules::Request& request) { return request.caller.isSignedIn(); });
    // The allowance covers Create alone, so the same data sent to an existing document is refused.
    // The pointer to the incoming data is tested before it is read.
    rules->allow(u"notes/{id}"_s, DocumentRules::Operation::Create, [](const DocumentRules::Request& request) {
        return request.incoming && request.incoming->value(u"author"_s).toString() == request.caller.uid;
    });
    db.database()->setRules(rules);

    EXPECT_EQ(failureCode(user.doc(u"teamCodes/ABCDEF"_s).get()), QString());
    EXPECT_EQ(failureCode(user.doc(u"teamCodes/ABCDEF"_s).set({{u"teamId"_s, u"T9"_s}})), u"permission-denied"_s);
    // This refused create leaves notes/n1 absent, so the next set is still a create. Once that one
    // succeeds, the third set is an update and fails although its author matches.
    EXPECT_EQ(failureCode(user.doc(u"notes/n1"_s).set({{u"author"_s, u"u2"_s}})), u"permission-denied"_s);
    EXPECT_EQ(failureCode(user.doc(u"notes/n1"_s).set({{u"author"_s, u"u1"_s}})), QString());
    EXPECT_EQ(failureCode(user.doc(u"notes/n1"_s).set({{u"author"_s, u"u1"_s}, {u"x"_s, 1}})), u"permission-denied"_s)
        << "an update is not a create";
    // The pattern matches here, but the condition is false for a caller without a uid.
    EXPECT_EQ(failureCode(db.storeFor(QString()).doc(u"teamCodes/ABCDEF"_s).get()), u"permission-denied"_s);
    EXPECT_EQ(failureCode(db.admin().doc(u"teamCodes/ABCDEF"_s).set({{u"teamId"_s, u"T2"_s}})), QString());

    // Null rules allow nothing, not everything: u1 loses even the document that the default rules
    // grant.
    db.database()->setRules(nullptr);
    EXPECT_EQ(failureCode(user.doc(u"users/u1"_s).get()), u"permission-denied"_s) << "no rules, no access";
}

TEST(DocumentRules, ARefusalNarrowsWhatTheRulesAllowAndNothingElse)
{
    TestDatabase db;
    db.seed(u"users/u1"_s, {{u"n"_s, 0}});
    auto rules = DocumentRules::ownUserDocuments();
    // A refusal wins over an allowance: the rules let u1 write users/u1, yet the merge and the
    // delete fail. The path is compared whole, so documents below users/u1 are not affected.
    rules->refuseWhen(DocumentRules::kWrite,
                      [](const DocumentRules::Request& request) { return request.path == u"users/u1"_s; });
    db.database()->setRules(rules);
    const QString allowed;
    const QString denied = u"permission-denied"_s;
    // In the last row the refusal does not apply and u2 is still denied, so not being refused is
    // no permission in itself.
    const QList<RuleCase> cases = {
        {"refused write", u"u1"_s, DocumentCall::Merge, u"users/u1"_s, denied},
        {"refused delete", u"u1"_s, DocumentCall::Delete, u"users/u1"_s, denied},
        {"read of the same document", u"u1"_s, DocumentCall::Get, u"users/u1"_s, allowed},
        {"a write the condition does not name", u"u1"_s, DocumentCall::Set, u"users/u1/plays/p1"_s, allowed},
        {"still only what the rules allow", u"u2"_s, DocumentCall::Set, u"users/u1/plays/p2"_s, denied},
    };
    expectOutcomes(db, cases);
    // A merge that got through would have left 2 here.
    EXPECT_EQ(db.read(u"users/u1"_s).value(u"n"_s).toInt(), 0);
}

// Rules can be made on the database's thread; the calls made after they were set are judged by
// them, however long making them takes.
TEST(DocumentRules, RulesMadeOnTheDatabasesThreadJudgeTheCallsAfterThem)
{
    TestDatabase db;
    db.seed(u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}});
    const DocumentStore user = db.storeFor(u"u1"_s);
    std::atomic<std::thread::id> madeOn;
    std::atomic_bool mayFinish = false;
    // Must return without waiting for the function to finish, since mayFinish is set only further
    // down. The function holds references to locals of this test, which stay alive because the
    // answer is awaited before the test ends.
    db.database()->setRulesMadeBy([&madeOn, &mayFinish] {
        madeOn = std::this_thread::get_id();
        // Held until the caller has gone on and asked, so the call is made before the rules exist.
        while (!mayFinish) {
            std::this_thread::yield();
        }
        auto rules = std::make_shared<DocumentRules>();
        rules->allow(u"teamCodes/{code}"_s, DocumentRules::kRead,
                     [](const DocumentRules::Request& request) { return request.caller.isSignedIn(); });
        return rules;
    });
    // Only starts the call. Waiting for the answer before mayFinish is set would never end, as the
    // rules are still being made.
    auto answer = user.doc(u"teamCodes/ABCDEF"_s).get();
    mayFinish = true;
    // The default rules refuse teamCodes, so an empty code means the new rules judged the call.
    EXPECT_EQ(failureCode(std::move(answer)), QString());
    EXPECT_NE(madeOn.load(), std::this_thread::get_id());
}

// A rule's condition sees the names its own pattern captured; what an earlier rule captured for
// the same request is cleared, whichever rules come before or after.
TEST(DocumentRules, AConditionSeesOnlyTheNamesItsOwnPatternCaptured)
{
    DocumentRules rules;
    QStringList seenByLater;
    // Never allows, so a rule that matched and captured names still leaves the decision to the
    // later ones.
    const auto deny = [](const DocumentRules::Request&) { return false; };
    rules.allow(u"teams/{team}/plays/{play}"_s, DocumentRules::kAll, deny);
    // For teams/t1/plays/p1 this captures owner=t1 and rest=plays/p1, after the rule before it
    // captured team=t1 and play=p1. None of these may show up in the next rule.
    rules.allow(u"teams/{owner}/{rest=**}"_s, DocumentRules::kAll, deny);
    rules.allow(u"{top}/{id}/plays/{item}"_s, DocumentRules::kAll, [&seenByLater](const DocumentRules::Request& request) {
        for (const QString& name : {u"team"_s, u"play"_s, u"owner"_s, u"rest"_s, u"top"_s, u"id"_s, u"item"_s}) {
            if (!request.param(name).isEmpty()) {
                seenByLater.append(name + u'=' + request.param(name));
            }
        }
        return true;
    });
    rules.allow(u"clubs/{club}"_s, DocumentRules::kAll, deny);

    DocumentRules::Request request;
    request.operation = DocumentRules::Operation::Get;
    request.path = u"teams/t1/plays/p1"_s;
    // No store builds this request, so the segments have to be filled in by hand and agree with
    // the path.
    request.segments = request.path.split(u'/');
    EXPECT_TRUE(rules.permits(request));
    // The order is that of the names asked for in the condition, not that of the captures.
    EXPECT_EQ(seenByLater, (QStringList{u"top=teams"_s, u"id=t1"_s, u"item=p1"_s}));
}

// A query judges its first result for all of them only when no rule that can match a document of
// the collection tells its documents apart: by a literal segment, by a capture of the document's
// own place that its condition reads, or by a condition that reads anything.
TEST(DocumentRules, JudgesACollectionsDocumentsAlikeOnlyWhenNoRuleCanTellThemApart)
{
    using Rules = DocumentRules;
    // Given without a Reads argument, this condition counts as one that may read anything,
    // although it reads nothing.
    const auto yes = [](const Rules::Request&) { return true; };
    const auto noneRead = Rules::Reads::onlyCaptures({});
    const struct {
        const char* name;
        std::function<void(Rules&)> add;
        QString collection;
        bool alike;
    } cases[] = {
        {"own user documents, a user's collection", [](Rules& r) { r.allowOwnUserDocuments(); }, u"users/u1/cuts"_s,
         true},
        {"own user documents, the users themselves", [](Rules& r) { r.allowOwnUserDocuments(); }, u"users"_s, false},
        {"own user documents, another collection", [](Rules& r) { r.allowOwnUserDocuments(); }, u"teams"_s, true},
        {"a condition that may read anything", [&](Rules& r) { r.allow(u"teams/{t}/games/{g}"_s, Rules::kRead, yes); },
         u"teams/T1/games"_s, false},
        {"... in a rule that cannot match", [&](Rules& r) { r.allow(u"teams/{t}/games/{g}"_s, Rules::kRead, yes); },
         u"teams/T1/plays"_s, true},
        {"... only for writes", [&](Rules& r) { r.allow(u"teams/{t}/games/{g}"_s, Rules::kWrite, yes); },
         u"teams/T1/games"_s, true},
        {"... in a longer pattern", [&](Rules& r) { r.allow(u"teams/{t}/games/{g}/clips/{c}"_s, Rules::kRead, yes); },
         u"teams/T1/games"_s, true},
        {"a literal at the document's place",
         [&](Rules& r) { r.allow(u"teams/{t}/games/final"_s, Rules::kRead, yes, noneRead); }, u"teams/T1/games"_s,
         false},
        {"the team's capture read", [&](Rules& r) {
             // {t} lies above the documents: it is T1 for each document of teams/T1/games, so
             // reading it cannot separate them.
             r.allow(u"teams/{t}/games/{g}"_s, Rules::kRead, yes, Rules::Reads::onlyCaptures({u"t"_s}));
         }, u"teams/T1/games"_s, true},
        {"the document's capture read", [&](Rules& r) {
             // {g} is the document's own identifier and differs from one document to the next.
             r.allow(u"teams/{t}/games/{g}"_s, Rules::kRead, yes, Rules::Reads::onlyCaptures({u"g"_s}));
         }, u"teams/T1/games"_s, false},
        {"a rest read that holds the document", [&](Rules& r) {
             // For a document boards/b1/items/i1, rest is b1/items/i1 and so includes the
             // document's identifier.
             r.allow(u"boards/{rest=**}"_s, Rules::kRead, yes, Rules::Reads::onlyCaptures({u"rest"_s}));
         }, u"boards/b1/items"_s, false},
        {"a rest read below the document", [&](Rules& r) {
             // For a document boards/b1, {b} takes the identifier, so rest cannot hold it.
             r.allow(u"boards/{b}/{rest=**}"_s, Rules::kRead, yes, Rules::Reads::onlyCaptures({u"rest"_s}));
         }, u"boards"_s, true},
        {"a rest not read", [&](Rules& r) { r.allow(u"boards/{rest=**}"_s, Rules::kRead, yes, noneRead); },
         u"boards/b1/items"_s, true},
        {"a refusal of queries", [&](Rules& r) {
             r.allowOwnUserDocuments();
             // A refusal declares no reads, so it counts as reading anything, even though this one
             // never refuses.
             r.refuseWhen(Rules::Operation::List, [](const Rules::Request&) { return false; });
         }, u"users/u1/cuts"_s, false},
        {"a refusal of writes", [&](Rules& r) {
             r.allowOwnUserDocuments();
             r.refuseWhen(Rules::kWrite, [](const Rules::Request&) { return false; });
         }, u"users/u1/cuts"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each row, so that rules do not pile up from one row to the next.
        Rules rules;
        c.add(rules);
        EXPECT_EQ(rules.judgesDocumentsAlike(c.collection.split(u'/'), Rules::Operation::List), c.alike);
    }
}

// Judged end to end: whichever result comes first, a query fails as soon as one of its results
// is refused, also when the first ones are allowed.
TEST(DocumentRules, AQueryWhoseLaterResultIsRefusedFailsWhateverTheFirstOnesAre)
{
    TestDatabase db;
    auto rules = DocumentRules::ownUserDocuments();
    // "vault/open" may be read by anyone; every other vault document by nobody, though the
    // vault may be queried.
    rules->allow(u"vault/open"_s, DocumentRules::kRead, [](const DocumentRules::Request&) { return true; },
                 DocumentRules::Reads::onlyCaptures({}));
    // A query needs the collection allowed and also each document it returns. This rule grants
    // only the first, so a vault document other than "open" is refused by itself.
    rules->allow(u"vault/{id}"_s, DocumentRules::kRead,
                 [](const DocumentRules::Request& request) { return request.isCollection; },
                 DocumentRules::Reads::onlyCaptures({}));
    // Shelves: each document's own identifier decides.
    rules->allow(u"shelves/{id}"_s, DocumentRules::kRead,
                 [](const DocumentRules::Request& request) { return request.param(u"id"_s) != u"z-secret"_s; },
                 DocumentRules::Reads::onlyCaptures({u"id"_s}));
    db.database()->setRules(rules);
    db.seed(u"vault/open"_s, {{u"n"_s, 1}});
    db.seed(u"shelves/a"_s, {{u"n"_s, 1}});
    db.seed(u"users/u1/cuts/a"_s, {{u"n"_s, 1}});
    db.seed(u"users/u1/cuts/b"_s, {{u"n"_s, 2}});
    const DocumentStore user = db.storeFor(u"u1"_s);
    // With only readable documents stored the queries succeed, so the failures below come from the
    // documents added next.
    EXPECT_EQ(valueOf(user.collection(u"vault"_s).get()).size(), 1);
    EXPECT_EQ(valueOf(user.collection(u"shelves"_s).get()).size(), 1);
    EXPECT_EQ(valueOf(user.collection(u"users/u1/cuts"_s).get()).size(), 2);

    // By name, "open" comes before "other" and "a" before "z-secret", so in that order an allowed
    // document is met first and the refused one later.
    db.seed(u"vault/other"_s, {{u"n"_s, 2}});
    db.seed(u"shelves/z-secret"_s, {{u"n"_s, 2}});
    EXPECT_EQ(failureCode(user.collection(u"vault"_s).get()), u"permission-denied"_s);
    EXPECT_EQ(failureCode(user.collection(u"shelves"_s).get()), u"permission-denied"_s);
    // Descending by n puts z-secret (2) ahead of a (1), so here the refused document is the first
    // result.
    EXPECT_EQ(failureCode(user.collection(u"shelves"_s).orderBy(u"n"_s, platform::QueryDirection::Descending).get()),
              u"permission-denied"_s);
    // The cuts of one user are judged alike, and for u2 that single verdict is a denial.
    EXPECT_EQ(failureCode(db.storeFor(u"u2"_s).collection(u"users/u1/cuts"_s).get()), u"permission-denied"_s);
}
