/*
 * Drives FilmTapesService as different signed-in users of one film team and checks what ends up in
 * the database. A test usually seeds documents through the privileged store, signs somebody in,
 * runs a service call and reads the result back past the access rules, so a refusal shows apart
 * from the stored data. Streams are followed through StreamRecorder objects, whose values and
 * errors arrive later and are awaited with waitUntil. The cases cover tapes and their sections,
 * each user's own seen marks, and recorded takes.
 */
#include "film_team_fixture.h"

#include <app/services/film_tapes_service.h>

#include <platform/documents/timestamp.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// A section as the database gives it back (lists as lists of values).
QVariantMap section(const QString& id, const QStringList& playIds)
{
    // Built as a QVariantList on purpose: a QVariant holding a QStringList has another type and
    // would not compare equal to what is read back.
    QVariantList ids;
    for (const QString& playId : playIds) {
        ids.append(playId);
    }
    return {{u"id"_s, id}, {u"title"_s, QString()}, {u"playIds"_s, ids}};
}

} // namespace

class FilmTapesServiceTest : public FilmTeamFixture {
protected:
    // Created once the base class has its app but before SetUp makes the users, so this one
    // service has to follow each later change of user.
    FilmTapesService m_service{app()};
};

// ---- Tapes ----

TEST_F(FilmTapesServiceTest, ANewTapeHoldsOneMainSectionWithItsPlays)
{
    signInAs("coach");
    // With no cuts and no mode given, the tape gets one empty "main" section and the mode "cuts".
    // The title is stored without its outer spaces.
    const QString empty = run(m_service.createTape(u"T1"_s, u"  Install  "_s));
    QVariantMap stored = read(u"filmTapes/"_s + empty);
    EXPECT_EQ(stored.value(u"title"_s).toString(), u"Install"_s);
    EXPECT_EQ(stored.value(u"cutIds"_s).toList(), QVariantList());
    EXPECT_EQ(stored.value(u"sections"_s).toList(), QVariantList{section(u"main"_s, {})});
    EXPECT_EQ(stored.value(u"mode"_s).toString(), u"cuts"_s);
    EXPECT_FALSE(stored.value(u"published"_s).toBool());
    // The two checks together say that the key is stored with a null value, not left out.
    EXPECT_TRUE(stored.contains(u"publishedAt"_s));
    EXPECT_FALSE(stored.value(u"publishedAt"_s).isValid());
    EXPECT_EQ(stored.value(u"notes"_s).toString(), QString());
    EXPECT_EQ(stored.value(u"createdBy"_s).toString(), uid("coach"));
    EXPECT_FALSE(stored.contains(u"updatedBy"_s));

    const QString recorded = run(m_service.createTape(u"T1"_s, u"Blitz"_s, {u"c1"_s, u"c2"_s}, u"recorded"_s));
    stored = read(u"filmTapes/"_s + recorded);
    EXPECT_EQ(stored.value(u"cutIds"_s).toStringList(), (QStringList{u"c1"_s, u"c2"_s}));
    EXPECT_EQ(stored.value(u"sections"_s).toList(), QVariantList{section(u"main"_s, {u"c1"_s, u"c2"_s})});
    EXPECT_EQ(stored.value(u"mode"_s).toString(), u"recorded"_s);

    // Publishing stamps the time and withdrawing clears it again, so publishedAt never outlives
    // the published state here.
    run(m_service.setTapePublished(recorded, true));
    EXPECT_TRUE(read(u"filmTapes/"_s + recorded).value(u"publishedAt"_s).canConvert<platform::Timestamp>());
    run(m_service.setTapePublished(recorded, false));
    EXPECT_FALSE(read(u"filmTapes/"_s + recorded).value(u"publishedAt"_s).isValid());
    run(m_service.updateTape(recorded, u" Blitz pickup "_s, u" watch the nickel "_s));
    EXPECT_EQ(read(u"filmTapes/"_s + recorded).value(u"notes"_s).toString(), u"watch the nickel"_s);

    // A player is a member of T1 but may not create tapes. failure() gives "code|text", and
    // section() keeps the part before the bar.
    signInAs("player");
    EXPECT_EQ(failure(m_service.createTape(u"T1"_s, u"Mine"_s)).section(u'|', 0, 0), u"permission-denied"_s);
}

TEST_F(FilmTapesServiceTest, AddingCutsToATapeWithoutSectionsWritesTheDerivedSections)
{
    // Seeded without sections, so the service must derive a "main" section from cutIds before it
    // can add to it.
    seed(u"filmTapes/t1"_s, {{u"teamId"_s, u"T1"_s}, {u"cutIds"_s, QStringList{u"c1"_s}}, {u"title"_s, u"Old"_s}});
    signInAs("coach");
    // Duplicates are dropped against the tape and within the call: c1 is there already and the
    // second c2 is ignored, which leaves c1, c2.
    run(m_service.addCutsToTape(u"t1"_s, {u"c2"_s, u"c1"_s, u"c2"_s}));
    QVariantMap stored = read(u"filmTapes/t1"_s);
    EXPECT_EQ(stored.value(u"cutIds"_s).toStringList(), (QStringList{u"c1"_s, u"c2"_s}));
    EXPECT_EQ(stored.value(u"sections"_s).toList(), QVariantList{section(u"main"_s, {u"c1"_s, u"c2"_s})});

    QList<TapeSection> sections{TapeSection{u"main"_s, QString(), {u"c1"_s}}, TapeSection{u"s2"_s, u"Red"_s, {u"c2"_s}}};
    run(m_service.updateTapeSections(u"t1"_s, sections));
    // cutIds follows the sections in order. Main becomes c1, c3 and s2 holds c2, so the list is
    // c1, c3, c2 and the new cut does not go to the end.
    run(m_service.addCutsToSection(u"t1"_s, u"main"_s, {u"c3"_s}));
    stored = read(u"filmTapes/t1"_s);
    EXPECT_EQ(stored.value(u"cutIds"_s).toStringList(), (QStringList{u"c1"_s, u"c3"_s, u"c2"_s}));

    // Adding to a missing tape must fail and must not create a document as a side effect.
    EXPECT_EQ(failure(m_service.addCutsToTape(u"none"_s, {u"c1"_s})).section(u'|', 0, 0), u"not-found"_s);
    EXPECT_FALSE(exists(u"filmTapes/none"_s));
    run(m_service.deleteTape(u"t1"_s));
    EXPECT_FALSE(exists(u"filmTapes/t1"_s));
}

TEST_F(FilmTapesServiceTest, TapeStreamsFollowTheTapesAndTheirPublication)
{
    // The times are chosen so that the two lists differ. By updatedAt, newest first, the order is
    // c, b, a; by publishedAt it is a (1000) before c (500), with the draft b left out.
    seed(u"filmTapes/a"_s, {{u"teamId"_s, u"T1"_s}, {u"updatedAt"_s, timestampAt(1000)}, {u"published"_s, true}, {u"publishedAt"_s, timestampAt(1000)}});
    seed(u"filmTapes/b"_s, {{u"teamId"_s, u"T1"_s}, {u"updatedAt"_s, timestampAt(2000)}, {u"published"_s, false}});
    seed(u"filmTapes/c"_s, {{u"teamId"_s, u"T1"_s}, {u"updatedAt"_s, timestampAt(3000)}, {u"published"_s, true}, {u"publishedAt"_s, timestampAt(500)}});
    // A player's list of every tape, drafts included, is refused.
    signInAs("player");
    {
        QObject playerScreen;
        StreamRecorder<QList<FilmTape>> refused;
        // Declared after the recorder its callbacks write to, so it is destroyed first. The scope
        // ends it before the coach signs in.
        FilmSubscription drafts = m_service.allTapesStream(u"T1"_s, &playerScreen, refused.onValue(), refused.onError());
        ASSERT_TRUE(waitUntil([&] { return !refused.errors.isEmpty(); }));
        EXPECT_TRUE(refused.values.isEmpty());
    }
    signInAs("coach");
    QObject screen;
    StreamRecorder<QList<FilmTape>> all;
    StreamRecorder<QList<FilmTape>> published;
    StreamRecorder<std::optional<FilmTape>> one;
    FilmSubscription a = m_service.allTapesStream(u"T1"_s, &screen, all.onValue(), all.onError());
    FilmSubscription b = m_service.publishedTapesStream(u"T1"_s, &screen, published.onValue(), published.onError());
    FilmSubscription c = m_service.tapeStream(u"a"_s, &screen, one.onValue(), one.onError());
    ASSERT_TRUE(waitUntil([&] { return !all.values.isEmpty() && !published.values.isEmpty() && !one.values.isEmpty(); }));
    const auto ids = [](const QList<FilmTape>& tapes) {
        QStringList out;
        for (const FilmTape& tape : tapes) {
            out.append(tape.id);
        }
        return out;
    };
    EXPECT_EQ(ids(all.values.last()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(ids(published.values.last()), (QStringList{u"a"_s, u"c"_s}));
    ASSERT_TRUE(one.values.last().has_value());

    // Removed through the backend, so the stream has to notice a change the service did not make.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"filmTapes/a"_s).remove()));
    // The first value was the tape and the second is an empty optional: a deleted tape is reported
    // as a value, not as an error.
    ASSERT_TRUE(waitUntil([&] { return one.values.size() == 2; }));
    EXPECT_FALSE(one.values.last().has_value());
    EXPECT_TRUE(one.errors.isEmpty());
}

TEST_F(FilmTapesServiceTest, TapeMarksAreTheUsersOwn)
{
    QObject screen;
    signOut();
    StreamRecorder<TapesSeen> signedOut;
    // With nobody signed in there is nothing to listen to, so the stream gives one empty TapesSeen
    // and the subscription is not active.
    FilmSubscription none = m_service.tapesSeenStream(&screen, signedOut.onValue(), signedOut.onError());
    ASSERT_TRUE(waitUntil([&] { return !signedOut.values.isEmpty(); }));
    EXPECT_EQ(signedOut.values, QList<TapesSeen>{TapesSeen()});
    EXPECT_FALSE(none.isActive());
    // Both calls must succeed without a user, as run() fails the test on any exception.
    run(m_service.markTapeSeen(u"t1"_s));
    run(m_service.dismissTapesBanner());

    signInAs("player");
    // "old" holds text where a timestamp belongs, to show that a malformed mark is skipped without
    // spoiling the others.
    seed(u"users/"_s + uid("player"), {{u"filmTapesSeen"_s, QVariantMap{{u"old"_s, u"yesterday"_s}, {u"t0"_s, timestampAt(5)}}}});
    run(m_service.markTapeSeen(u"t1"_s));
    run(m_service.dismissTapesBanner());
    StreamRecorder<TapesSeen> seen;
    FilmSubscription subscription = m_service.tapesSeenStream(&screen, seen.onValue(), seen.onError());
    ASSERT_TRUE(waitUntil([&] { return !seen.values.isEmpty(); }));
    const TapesSeen marks = seen.values.last();
    EXPECT_TRUE(marks.bannerSeenAt.has_value());
    // The two are t0, kept from the seeded document, and t1, added by markTapeSeen. Marking one
    // tape must not overwrite the rest of the map.
    EXPECT_EQ(marks.seen.keys().size(), 2);
    EXPECT_EQ(marks.seen.value(u"t0"_s), platform::Timestamp::fromMSecs(5));
    EXPECT_TRUE(marks.seen.contains(u"t1"_s));
    EXPECT_FALSE(marks.seen.contains(u"old"_s));
}

// ---- Takes ----

TEST_F(FilmTapesServiceTest, TakesAreListedInOrderAndDeletedWithTheirVideo)
{
    // Sorted by order first, then by creation time: k2 is the oldest but has order 2, so it comes
    // last, and k1a (3) precedes k1b (9) within order 1.
    seed(u"filmTapeTakes/k2"_s, {{u"teamId"_s, u"T1"_s}, {u"tapeId"_s, u"t1"_s}, {u"order"_s, 2}, {u"createdAt"_s, timestampAt(1)},
                                 {u"videoId"_s, u"v2"_s}});
    seed(u"filmTapeTakes/k1b"_s, {{u"teamId"_s, u"T1"_s}, {u"tapeId"_s, u"t1"_s}, {u"order"_s, 1}, {u"createdAt"_s, timestampAt(9)}});
    seed(u"filmTapeTakes/k1a"_s, {{u"teamId"_s, u"T1"_s}, {u"tapeId"_s, u"t1"_s}, {u"order"_s, 1}, {u"createdAt"_s, timestampAt(3)}});
    seed(u"teams/T1/videos/v2"_s, {{u"assetType"_s, u"take"_s}});
    signInAs("coach");
    const QList<FilmTapeTake> takes = run(m_service.takesForTape(u"t1"_s));
    ASSERT_EQ(takes.size(), 3);
    EXPECT_EQ(takes.at(0).id, u"k1a"_s);
    EXPECT_EQ(takes.at(1).id, u"k1b"_s);
    EXPECT_EQ(takes.at(2).id, u"k2"_s);

    // This take names video v2, so its video document goes with it. The next one deleted has no
    // videoId and only the take itself is removed.
    run(m_service.deleteTake(takes.at(2)));
    EXPECT_FALSE(exists(u"filmTapeTakes/k2"_s));
    EXPECT_FALSE(exists(u"teams/T1/videos/v2"_s));
    run(m_service.deleteTake(takes.at(0)));
    EXPECT_FALSE(exists(u"filmTapeTakes/k1a"_s));

    // It never fails, refused or not.
    signInAs("player");
    // The refusal is swallowed, so the call looks the same as a successful one; only the document
    // still being there shows that nothing was deleted.
    run(m_service.deleteTake(takes.at(1)));
    EXPECT_TRUE(exists(u"filmTapeTakes/k1b"_s));
}
