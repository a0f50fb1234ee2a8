/*
 * Commits documents to a test database and checks which changes its write handlers are told about,
 * and when. A shared recorder, owned jointly by the test and the handler's closure, gathers one
 * text line per change; each test commits, waits for the result, then drains the recorder and
 * compares. Where the triggers are installed relative to the seeding matters, because a seed is a
 * write that fires them too.
 */
#include "document_test_support.h"

#include <platform/documents/document_reference.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/write_batch.h>

#include <QMutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::DocumentTriggers;

namespace {

// What the handler saw, one line per change: "<path> <param> <before n> -> <after n>".
struct Seen {
    QMutex mutex;
    QStringList lines;
    // Counts handler calls, not changes, and is not reset by take(), so it adds up over a whole
    // test.
    int calls = 0;

    QStringList take()
    {
        const QMutexLocker lock(&mutex);
        // Emptying the list as it is read means each expectation sees only what came since the
        // previous take().
        return std::exchange(lines, {});
    }
};

// "-" stands for a document that does not exist, so a creation reads "- -> 1" and a removal "3 ->
// -".
QString numberOf(const std::optional<QVariantMap>& data)
{
    return data ? data->value(u"n"_s).toString() : u"-"_s;
}

std::shared_ptr<DocumentTriggers> recordingTriggers(const std::shared_ptr<Seen>& seen)
{
    auto triggers = std::make_shared<DocumentTriggers>();
    triggers->onWrite(u"rooms/{roomId}/notes/{noteId}"_s,
                      [seen](platform::DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes) {
                          {
                              // The lock covers only the recording and is released before the
                              // commit below. QMutex is not recursive, so a handler re-entered
                              // from that commit while holding it would deadlock.
                              const QMutexLocker lock(&seen->mutex);
                              ++seen->calls;
                              for (const DocumentTriggers::Change& change : changes) {
                                  seen->lines.append(u"%1 %2 %3 -> %4"_s.arg(change.path, change.params.value(u"roomId"_s),
                                                                              numberOf(change.before),
                                                                              numberOf(change.after)));
                              }
                          }
                          // The handler's own write: it fires nothing, even where it matches.
                          platform::DocumentWrite tally;
                          tally.kind = platform::DocumentWrite::Kind::Merge;
                          tally.path = u"rooms/R1/notes/tally"_s;
                          // The tally holds the size of the latest change list, not a running sum:
                          // 1 after the seed, then 2 after the batch, where a sum would give 3.
                          tally.data = {{u"n"_s, changes.size()}};
                          engine.commit({tally}, DocumentTriggers::kBackend);
                      });
    return triggers;
}

} // namespace

TEST(DocumentTriggers, HandlersSeeEachChangedDocumentBeforeAndAfter)
{
    TestDatabase db;
    auto seen = std::make_shared<Seen>();
    // Installed before the seed, so the seed itself is the first recorded change, with nothing
    // before it.
    db.database()->setTriggers(recordingTriggers(seen));
    db.seed(u"rooms/R1/notes/a"_s, {{u"n"_s, 1}});
    EXPECT_EQ(seen->take(), QStringList{u"rooms/R1/notes/a R1 - -> 1"_s});

    platform::WriteBatch batch = db.admin().batch();
    // The stored value is 1 here; the set to 2 and the update to 3 fold into "1 -> 3", and the 2
    // in between is not reported.
    batch.set(db.admin().doc(u"rooms/R1/notes/a"_s), QVariantMap{{u"n"_s, 2}});
    batch.update(db.admin().doc(u"rooms/R1/notes/a"_s), QVariantMap{{u"n"_s, 3}});
    batch.set(db.admin().doc(u"rooms/R2/notes/b"_s), QVariantMap{{u"n"_s, 7}});
    // This path has two segments and the pattern four, so the write commits without adding a line.
    batch.set(db.admin().doc(u"rooms/R2"_s), QVariantMap{{u"n"_s, 9}});
    ASSERT_TRUE(succeeds(batch.commit()));
    // One call for the commit; a document written twice is one change; other paths fire nothing.
    EXPECT_EQ(seen->take(), (QStringList{u"rooms/R1/notes/a R1 1 -> 3"_s, u"rooms/R2/notes/b R2 - -> 7"_s}));
    EXPECT_EQ(seen->calls, 2);
    // The handler's write happened before the writer heard back.
    EXPECT_EQ(db.read(u"rooms/R1/notes/tally"_s).value(u"n"_s).toInt(), 2);

    ASSERT_TRUE(succeeds(db.admin().doc(u"rooms/R1/notes/a"_s).remove()));
    EXPECT_EQ(seen->take(), QStringList{u"rooms/R1/notes/a R1 3 -> -"_s});
}

TEST(DocumentTriggers, AWriteThatChangesNothingOrFailsFiresNothing)
{
    TestDatabase db;
    auto seen = std::make_shared<Seen>();
    // Seeded before the triggers are set, so this write is not recorded and the count can be
    // expected to stay 0.
    db.seed(u"rooms/R1/notes/a"_s, {{u"n"_s, 1}});
    db.database()->setTriggers(recordingTriggers(seen));

    // Writing the value already stored succeeds but leaves the document as it was, unlike the two
    // refused writes that follow.
    ASSERT_TRUE(succeeds(db.admin().doc(u"rooms/R1/notes/a"_s).set({{u"n"_s, 1}})));
    EXPECT_EQ(failureCode(db.storeFor(u"u1"_s).doc(u"rooms/R1/notes/a"_s).set({{u"n"_s, 5}})), u"permission-denied"_s);
    EXPECT_EQ(failureCode(db.admin().doc(u"rooms/R1/notes/none"_s).update(QVariantMap{{u"n"_s, 5}})), u"not-found"_s);
    EXPECT_TRUE(seen->take().isEmpty());
    // Checked besides the lines because a handler called with an empty change list would leave no
    // line behind.
    EXPECT_EQ(seen->calls, 0);
}

TEST(DocumentTriggers, AFailingHandlerLeavesTheCommitStanding)
{
    TestDatabase db;
    auto triggers = std::make_shared<DocumentTriggers>();
    triggers->onWrite(u"rooms/{roomId}"_s, [](platform::DocumentEngine&, const QList<DocumentTriggers::Change>&) {
        throw platform::BackendError(u"internal"_s, u"handler broke"_s);
    });
    db.database()->setTriggers(triggers);
    // The writer is told of success although the handler threw; the read that follows shows the
    // document was kept as well.
    ASSERT_TRUE(succeeds(db.admin().doc(u"rooms/R1"_s).set({{u"n"_s, 1}})));
    EXPECT_EQ(db.read(u"rooms/R1"_s).value(u"n"_s).toInt(), 1);
}
