/*
 * Commits write batches and compares what is stored afterwards with what was queued. One test
 * applies a mixed batch in full; the other commits batches that each hold at least one acceptable
 * write beside a reason to fail, and expects none of them to leave a trace. Problems are expected
 * from commit, not while the writes are being queued.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::WriteBatch;

TEST(WriteBatch, CommitsEveryWriteTogether)
{
    TestDatabase db;
    db.seed(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Hawks"_s}});
    db.seed(u"teams/T1/games/g1/clips/k1"_s, {{u"n"_s, 1}});
    WriteBatch batch = db.admin().batch();
    // Order matters for g2: the update finds a document only because the set before it in the same
    // batch creates one. The stored result therefore holds both opponent and week.
    batch.remove(db.admin().doc(u"teams/T1/games/g1/clips/k1"_s))
        .remove(db.admin().doc(u"teams/T1/games/g1"_s))
        .set(db.admin().doc(u"teams/T1/games/g2"_s), {{u"opponent"_s, u"Owls"_s}})
        .update(db.admin().doc(u"teams/T1/games/g2"_s), {{u"week"_s, u"3"_s}});
    ASSERT_TRUE(succeeds(batch.commit()));
    EXPECT_FALSE(db.exists(u"teams/T1/games/g1"_s));
    EXPECT_FALSE(db.exists(u"teams/T1/games/g1/clips/k1"_s));
    EXPECT_EQ(db.read(u"teams/T1/games/g2"_s), (QVariantMap{{u"opponent"_s, u"Owls"_s}, {u"week"_s, u"3"_s}}));
}

TEST(WriteBatch, AFailingBatchWritesNothing)
{
    TestDatabase db;
    db.seed(u"filmCuts/existing"_s, {{u"n"_s, 0}});
    const auto cuts = db.admin().collection(u"filmCuts"_s);

    WriteBatch tooLarge = db.admin().batch();
    // Counts 0 to 500, which is 501 writes and one more than a batch accepts.
    for (int i = 0; i < 501; ++i) {
        tooLarge.set(cuts.doc(u"c%1"_s.arg(i)), {{u"n"_s, i}});
    }
    WriteBatch missingUpdate = db.admin().batch();
    missingUpdate.set(cuts.doc(u"a"_s), {{u"n"_s, 1}})
        .update(cuts.doc(u"existing"_s), {{u"n"_s, 1}})
        .update(cuts.doc(u"missing"_s), {{u"n"_s, 2}});
    WriteBatch badReference = db.admin().batch();
    // The slash turns the id into two path segments, so filmCuts/x/y has three and names a
    // collection instead of a document.
    badReference.set(cuts.doc(u"b"_s), {{u"n"_s, 1}}).set(cuts.doc(u"x/y"_s), {{u"n"_s, 2}});
    // A user may write under users/u1 only: the first write is allowed, the second is not.
    const auto user = db.storeFor(u"u1"_s);
    WriteBatch partlyDenied = user.batch();
    partlyDenied.set(user.doc(u"users/u1/plays/p1"_s), {{u"n"_s, 1}}).set(user.doc(u"filmCuts/c"_s), {{u"n"_s, 1}});

    const struct {
        const char* name;
        // Held by reference, so the batches above have to outlive the loop.
        const WriteBatch& batch;
        QString code;
    } cases[] = {
        {"501 writes", tooLarge, u"invalid-argument"_s},
        {"update of a missing document", missingUpdate, u"not-found"_s},
        {"bad document reference", badReference, u"invalid-argument"_s},
        {"a denied write", partlyDenied, u"permission-denied"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode(c.batch.commit()), c.code);
    }
    // Only the seeded document remains; its n is still 0 although one batch queued a valid update
    // to 1.
    EXPECT_EQ(valueOf(cuts.get()).size(), 1);
    EXPECT_EQ(db.read(u"filmCuts/existing"_s).value(u"n"_s).toInt(), 0);
    EXPECT_FALSE(db.exists(u"users/u1/plays/p1"_s));

    WriteBatch full = db.admin().batch();
    for (int i = 0; i < 500; ++i) {
        full.set(cuts.doc(u"c%1"_s.arg(i)), {{u"n"_s, i}});
    }
    ASSERT_TRUE(succeeds(full.commit()));
    // The 500 new documents plus the seeded one, which shows that exactly 500 writes still pass.
    EXPECT_EQ(valueOf(cuts.get()).size(), 501);
}
