/*
 * Runs transaction bodies against a test database and checks what a caller can rely on: two bodies
 * racing to create one document settle on a single result, and a body that fails leaves none of
 * its writes behind. Each body is a coroutine that works through the Transaction it is handed and
 * answers a value that runTransaction passes on. A body can run more than once, so effects outside
 * the transaction, such as the shared attempt counters or a direct write to the store, repeat with
 * every run.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::BackendError;
using platform::DocumentReference;
using platform::DocumentStore;
using platform::Transaction;

namespace {

// Creates the user's team unless the user document already names one; answers the team id.
QCoro::Task<QString> ensureTeam(Transaction& transaction, DocumentStore store, QString uid, QString newTeamId,
                                std::shared_ptr<int> attempts)
{
    // Counted before the first suspension, so a run that later loses the race is counted too. The
    // counter sits behind a shared pointer because the test reads it after the coroutines have
    // finished.
    ++*attempts;
    const DocumentReference user = store.doc(u"users/"_s + uid);
    const auto snapshot = co_await transaction.get(user);
    const QString existing = snapshot.get(u"filmTeamId"_s).toString();
    if (!existing.isEmpty()) {
        co_return existing;
    }
    QVariantMap team;
    team.insert(u"ownerId"_s, uid);
    team.insert(u"name"_s, u"My Team"_s);
    transaction.set(store.doc(u"teams/"_s + newTeamId), team);
    QVariantMap link;
    link.insert(u"filmTeamId"_s, newTeamId);
    // Merging adds the link while keeping whatever other fields the user document has.
    transaction.set(user, link, platform::SetMode::Merge);
    co_return newTeamId;
}

// Takes its arguments by value: a coroutine keeps its own copies of them, so they last until the
// awaited transaction is done, however long the caller holds the task.
QCoro::Task<QString> runEnsureTeam(DocumentStore store, QString uid, QString newTeamId, std::shared_ptr<int> attempts)
{
    co_return co_await store.runTransaction(&ensureTeam, store, uid, newTeamId, attempts);
}

} // namespace

TEST(Transaction, TwoTransactionsRacingToCreateOneDocumentLeaveExactlyOne)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    db.database()->setRules(nullptr); // Teams have no rules yet; this test is about concurrency.
    const DocumentStore admin = db.admin();
    auto attemptsA = std::make_shared<int>(0);
    auto attemptsB = std::make_shared<int>(0);
    // Both start before either commits: both read a user without a team.
    auto first = runEnsureTeam(admin, u"u1"_s, u"teamA"_s, attemptsA);
    // QCoro tasks begin running when called, not when awaited, so this body is under way before
    // either result is collected below.
    auto second = runEnsureTeam(admin, u"u1"_s, u"teamB"_s, attemptsB);
    const QString a = valueOf(std::move(first));
    const QString b = valueOf(std::move(second));

    // The loser's second run finds the winner's filmTeamId and returns it before queuing any
    // write. That makes both answers equal, whichever side wins.
    EXPECT_EQ(a, b);
    EXPECT_EQ(*attemptsA + *attemptsB, 3) << "the loser runs once more";
    const auto teams = valueOf(admin.collection(u"teams"_s).get());
    ASSERT_EQ(teams.size(), 1);
    EXPECT_EQ(teams.at(0).id(), a);
    EXPECT_EQ(db.read(u"users/u1"_s).value(u"filmTeamId"_s).toString(), a);
}

namespace {

QCoro::Task<int> bumpWhileSomeoneElseWrites(Transaction& transaction, DocumentStore store)
{
    const auto counter = store.doc(u"users/u1/settings/counter"_s);
    const auto snapshot = co_await transaction.get(counter);
    // Another writer changes the document between this read and the commit, every time.
    QVariantMap overtaking;
    overtaking.insert(u"n"_s, snapshot.get(u"n"_s).toInt() + 100);
    // Goes through the store and not the transaction, so it takes effect at once and makes the
    // snapshot above stale. The first run reads 0 and writes 100, the second reads 100 and writes
    // 200, and so on.
    co_await store.doc(counter.path()).set(overtaking);
    QVariantMap bumped;
    bumped.insert(u"n"_s, snapshot.get(u"n"_s).toInt() + 1);
    transaction.set(counter, bumped);
    co_return 0;
}

QCoro::Task<int> writeThenRead(Transaction& transaction, DocumentStore store)
{
    // Queuing this write first is what makes the following read an error.
    transaction.set(store.doc(u"users/u1/plays/p1"_s), QVariantMap{{u"n"_s, 1}});
    co_await transaction.get(store.doc(u"users/u1/plays/p2"_s));
    co_return 0;
}

QCoro::Task<int> writeThenFail(Transaction& transaction, DocumentStore store)
{
    co_await transaction.get(store.doc(u"users/u1/plays/p1"_s));
    transaction.set(store.doc(u"users/u1/plays/p1"_s), {{u"n"_s, 1}});
    throw BackendError(u"failed-precondition"_s, u"changed my mind"_s);
}

QCoro::Task<int> updateMissing(Transaction& transaction, DocumentStore store)
{
    co_await transaction.get(store.doc(u"users/u1/plays/p1"_s));
    transaction.set(store.doc(u"users/u1/plays/p1"_s), {{u"n"_s, 1}});
    // The set of p1 would be fine by itself; this update has no document to change and must take
    // that set down with it.
    transaction.update(store.doc(u"users/u1/plays/missing"_s), {{u"n"_s, 2}});
    co_return 0;
}

} // namespace

TEST(Transaction, FailuresWriteNothing)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    db.seed(u"users/u1/settings/counter"_s, {{u"n"_s, 0}});
    const struct {
        const char* name;
        QCoro::Task<int> (*body)(Transaction&, DocumentStore);
        QString code;
    } cases[] = {
        {"conflict on every attempt", bumpWhileSomeoneElseWrites, u"aborted"_s},
        {"read after write", writeThenRead, u"invalid-argument"_s},
        {"the body fails", writeThenFail, u"failed-precondition"_s},
        {"update of a missing document", updateMissing, u"not-found"_s},
    };
    // The cases share one database, so a p1 leaked by one case would also trip the check in those
    // after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode(store.runTransaction(c.body, store)), c.code);
        EXPECT_FALSE(db.exists(u"users/u1/plays/p1"_s));
    }
    // Five attempts, each overtaken by the other writer: only the other writer's values landed.
    EXPECT_EQ(db.read(u"users/u1/settings/counter"_s).value(u"n"_s).toInt(), 500);
}
