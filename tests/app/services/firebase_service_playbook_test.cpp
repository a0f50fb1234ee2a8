/*
 * Exercises how FirebaseService stores, reads and merges plays, folders and preferences for a
 * signed-in user. The fixture signs up one user, then installs rules that trace database access,
 * so a test can check both the result of a call and the writes that it caused. Cloud copies are
 * mostly prepared through the privileged store, and merges are checked by order, by name and by
 * upload. Time is under the tests' control: fixed dates decide which copy is newer, and manual
 * timers decide when a call gives up.
 */
#include <app/models/json_codec.h>
#include <app/services/firebase_service.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/uuid_source.h>

using namespace Qt::StringLiterals;
using namespace cloud_test;
using testing_support::LogCapture;

namespace {

class FirebaseServicePlaybookTest : public ::testing::Test {
protected:
    FirebaseServicePlaybookTest()
    {
        app = makeCloudApp(dir.path(), connectivity, &clock);
        FirebaseService::Options options;
        options.clock = &clock;
        options.timers = timers.factory();
        service = std::make_unique<FirebaseService>(*app, options);
        // Signing up comes before tracing, so the tests' traces do not begin with it. The uid is
        // part of the cloud paths the helpers build.
        uid = run(service->signUpWithEmail(u"coach@example.com"_s, u"secret1"_s))->user.uid;
        trace = traceRules(*app);
    }

    LocalDateTime at(int secondsAfterNoon, int microsecond = 0) const
    {
        // QTime resolves only milliseconds, so microseconds are passed separately: at(30, 1) is
        // 12:00:30.000001.
        return LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0).addSecs(secondsAfterNoon), microsecond);
    }

    Play play(const QString& id, const LocalDateTime& updatedAt, const QString& name = u"Play"_s) const
    {
        // The constructor gets the same noon time for each play, so plays differ in updatedAt, the
        // time a merge compares.
        Play item(id, at(0));
        item.name = name;
        item.updatedAt = updatedAt;
        return item;
    }

    platform::DocumentReference cloudDoc(const QString& collection, const QString& id) const
    {
        return app->privilegedFirestore().doc(u"users/%1/%2/%3"_s.arg(uid, collection, id));
    }

    // Uses the application's own JSON encoding, so the service can read the document back, but
    // writes it without going through the service.
    void putCloud(const Play& item) { run(cloudDoc(u"plays"_s, item.id).set(encodeJsonObject(item).toVariantMap())); }

    // Gives no value when the document is missing, which keeps that case apart from a play with an
    // empty name.
    std::optional<QString> cloudName(const QString& id)
    {
        const platform::DocumentSnapshot snapshot = run(cloudDoc(u"plays"_s, id).get());
        return snapshot.exists() ? std::optional<QString>(snapshot.get(u"name"_s).toString()) : std::nullopt;
    }

    static QStringList idsOf(const QList<Play>& plays)
    {
        QStringList ids;
        for (const Play& item : plays) {
            ids.append(item.id);
        }
        return ids;
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    ManualTimers timers;
    std::shared_ptr<platform::FakeConnectivity> connectivity = std::make_shared<platform::FakeConnectivity>();
    std::unique_ptr<platform::CloudApp> app;
    std::unique_ptr<FirebaseService> service;
    QString uid;
    std::shared_ptr<RuleTrace> trace;
};

TEST_F(FirebaseServicePlaybookTest, APlayDocumentKeepsIntegersAndRealsAndReadsBackAsWritten)
{
    Play sample = sample_plays::flagPlay();
    // A whole number held as a real is the delicate case: 1.0 must not come back as the integer 1,
    // while the colour must stay an integer.
    sample.players[0].position = QPointF(1.0, 0.5);
    sample.name = u"Quote \" backslash \\ tab \t é ✓ 😀"_s;
    run(service->savePlay(sample));

    const platform::DocumentSnapshot stored = run(cloudDoc(u"plays"_s, sample.id).get());
    const QVariantMap player = stored.get(u"players"_s).toList().at(0).toMap();
    EXPECT_EQ(player.value(u"positionX"_s).typeId(), QMetaType::Double);
    EXPECT_EQ(player.value(u"positionX"_s).toDouble(), 1.0);
    EXPECT_EQ(player.value(u"color"_s).typeId(), QMetaType::LongLong);

    // What comes back is what the device's own JSON would give.
    const Play expected = Play::fromJson(encodeJsonObject(sample), clock).value();
    const QList<Play> read = run(service->getPlays());
    ASSERT_EQ(read.size(), 1);
    // Compares the encoded text, which covers the encoded fields at once and shows both versions
    // when the check fails.
    EXPECT_EQ(QString::fromUtf8(encodeJson(read.first())), QString::fromUtf8(encodeJson(expected)));
}

TEST_F(FirebaseServicePlaybookTest, MergeTakesTheCloudCopyUnlessTheLocalOneIsStrictlyNewer)
{
    putCloud(play(u"same"_s, at(10), u"cloud"_s));
    putCloud(play(u"older-local"_s, at(20), u"cloud"_s));
    putCloud(play(u"newer-local"_s, at(30), u"cloud"_s));
    putCloud(play(u"cloud-only"_s, at(40), u"cloud"_s));
    // Empties the trace, so the writes checked below come from the merge alone.
    trace->take();

    // Against the cloud copies, the local times are equal for "same", one second earlier for
    // "older-local" and one microsecond later for "newer-local". Only the last of these wins; a
    // tie goes to the cloud.
    const QList<Play> local = {play(u"local-only"_s, at(5), u"local"_s), play(u"same"_s, at(10), u"local"_s),
                               play(u"older-local"_s, at(19), u"local"_s),
                               play(u"newer-local"_s, at(30, 1), u"local"_s)};
    const QList<Play> merged = run(service->syncPlays(local));

    // Local plays keep their order whichever copy wins, and plays found only in the cloud follow
    // at the end.
    EXPECT_EQ(idsOf(merged), (QStringList{u"local-only"_s, u"same"_s, u"older-local"_s, u"newer-local"_s, u"cloud-only"_s}));
    QStringList names;
    for (const Play& item : merged) {
        names.append(item.name);
    }
    EXPECT_EQ(names, (QStringList{u"local"_s, u"cloud"_s, u"cloud"_s, u"local"_s, u"cloud"_s}));
    // One upload each for the local-only play and the one a microsecond newer; nothing else.
    EXPECT_EQ(trace->writes(u"/plays/"_s),
              (QStringList{u"W:users/%1/plays/local-only"_s.arg(uid), u"W:users/%1/plays/newer-local"_s.arg(uid)}));
    EXPECT_EQ(cloudName(u"newer-local"_s), u"local"_s);
    EXPECT_EQ(cloudName(u"same"_s), u"cloud"_s);
}

TEST_F(FirebaseServicePlaybookTest, ALaterDuplicateReplacesTheEarlierInItsFirstPosition)
{
    // The two entries for "a" become one: it stays ahead of "b", where it first appeared, but
    // carries the name and time of the later entry.
    const QList<Play> local = {play(u"a"_s, at(1), u"first"_s), play(u"b"_s, at(1)), play(u"a"_s, at(2), u"second"_s)};
    const QList<Play> merged = run(service->syncPlays(local));
    EXPECT_EQ(idsOf(merged), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(merged.first().name, u"second"_s);
}

TEST_F(FirebaseServicePlaybookTest, FolderMergeKeepsLocalOnlyFoldersAndTakesTheCloudCopyOfShared)
{
    PlayGroup shared(u"shared"_s, u"cloud name"_s, at(0));
    PlayGroup cloudOnly(u"cloud-only"_s, u"Cloud"_s, at(0));
    run(service->uploadAllPlayGroups({shared, cloudOnly}));
    // Discards the two uploads above, which would otherwise be counted as writes of the merge.
    trace->take();

    // A copy with the same times as the cloud folder, so only the name tells which of the two was
    // kept.
    PlayGroup localShared = shared;
    localShared.name = u"local name"_s;
    const PlayGroup offline(u"made-offline"_s, u"Offline"_s, at(5));
    const QList<PlayGroup> merged = run(service->syncPlayGroups({offline, localShared}));

    QStringList names;
    for (const PlayGroup& group : merged) {
        names.append(group.name);
    }
    EXPECT_EQ(names, (QStringList{u"Offline"_s, u"cloud name"_s, u"Cloud"_s}));
    // The shared folder is not written back; only the folder the cloud lacked is uploaded.
    EXPECT_EQ(trace->writes(u"/playGroups/"_s), QStringList{u"W:users/%1/playGroups/made-offline"_s.arg(uid)});
}

TEST_F(FirebaseServicePlaybookTest, IdentifiersThatAreNotOnePathSegmentAreRefused)
{
    // A slash would split the identifier into further path segments, and an empty or dot-only one
    // does not name a document. Deletion must refuse them just as saving does.
    for (const QString& bad : {u"a/b"_s, u".."_s, u"."_s, QString()}) {
        const QString failure = run(failureOf(service->savePlay(play(bad, at(0)))));
        EXPECT_TRUE(failure.startsWith(u"invalid-argument"_s)) << bad.toStdString() << " " << failure.toStdString();
        EXPECT_TRUE(run(failureOf(service->deletePlay(bad))).startsWith(u"invalid-argument"_s));
    }
    // One bad identifier stops the whole upload before anything is written.
    EXPECT_TRUE(run(failureOf(service->uploadAllPlays({play(u"fine"_s, at(0)), play(u"x/../y"_s, at(0))})))
                    .startsWith(u"invalid-argument"_s));
    EXPECT_TRUE(trace->writes(u"users/"_s).isEmpty());
    EXPECT_TRUE(run(service->getPlays()).isEmpty());
}

TEST_F(FirebaseServicePlaybookTest, BulkUploadOfMoreThan500PlaysGoesInSeveralBatches)
{
    QList<Play> plays;
    // 501 is the smallest count that does not fit into one batch of 500.
    for (int i = 0; i < 501; ++i) {
        plays.append(play(u"p%1"_s.arg(i), at(0)));
    }
    EXPECT_EQ(run(failureOf(service->uploadAllPlays(plays))), QString());
    EXPECT_EQ(run(service->getPlays()).size(), 501);
}

// The longest array the application keeps in one document: a folder lists its plays. A playbook
// of 20,000 plays kept in one folder is saved and read back whole.
TEST_F(FirebaseServicePlaybookTest, AFolderOf20000PlaysIsSavedAndReadBackWhole)
{
    PlayGroup folder(u"all"_s, u"All plays"_s, at(0));
    // Sequential identifiers are distinct and the same on each run. The final comparison covers
    // their order as well as their number.
    platform::SequentialUuidSource uuids;
    for (int i = 0; i < 20000; ++i) {
        folder.playIds.append(uuids.newUuid());
    }
    EXPECT_EQ(run(failureOf(service->savePlayGroup(folder))), QString());
    const QList<PlayGroup> read = run(service->getPlayGroups());
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().playIds, folder.playIds);
}

TEST_F(FirebaseServicePlaybookTest, WithNobodySignedInNothingIsReadOrWritten)
{
    run(service->signOut());
    // Clears the trace after the sign-out, so the empty trace at the end covers just the calls
    // below.
    trace->take();
    const QList<Play> local = {play(u"a"_s, at(0))};
    // Without a user the merge hands back the local plays, so being signed out does not lose them.
    EXPECT_EQ(idsOf(run(service->syncPlays(local))), QStringList{u"a"_s});
    EXPECT_TRUE(run(service->getPlays()).isEmpty());
    // Saving without a user completes quietly; it is not an error as a bad identifier is.
    run(service->savePlay(local.first()));
    run(service->setUserPreferences(QVariantMap{{u"tagOrder"_s, QVariantList()}}));
    EXPECT_FALSE(run(service->getUserPreferences()).has_value());
    EXPECT_TRUE(trace->take().isEmpty());
}

TEST_F(FirebaseServicePlaybookTest, AnUnansweredCallTimesOutAfterEightSeconds)
{
    app->database()->setReachable(false);
    auto save = failureOf(service->savePlay(play(u"a"_s, at(0))));
    bool done = false;
    QString failure;
    // The lambda captures nothing and takes the task and pointers as parameters, because
    // parameters are kept in the coroutine's own frame while captures would live in the lambda
    // object.
    auto watch = [](QCoro::Task<QString> task, bool* finished, QString* text) -> QCoro::Task<void> {
        *text = co_await std::move(task);
        *finished = true;
    };
    auto watching = watch(std::move(save), &done, &failure);
    // Lets the save run until it waits for an answer, so that its timer exists before time is
    // advanced.
    testing_support::runUntilIdle();
    // 7999 ms must not end the call; one more millisecond reaches the limit of 8000.
    timers.advanceAll(7999);
    testing_support::runUntilIdle();
    EXPECT_FALSE(done);
    timers.advanceAll(1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(failure, u"deadline-exceeded: The cloud database did not answer within 8 seconds."_s);
    app->database()->setReachable(true);
}

TEST_F(FirebaseServicePlaybookTest, UserPreferencesMergeIntoTheUserDocument)
{
    EXPECT_FALSE(run(service->getUserPreferences()).has_value());
    run(service->setUserPreferences(QVariantMap{{u"cloudSyncEnabled"_s, true}}));
    // Writes a different field, so the first one survives only if the write merges into the
    // document.
    run(service->setUserPreferences(QVariantMap{{u"tagOrder"_s, QVariantList{QVariantMap{{u"name"_s, u"Red"_s}}}}}));
    const std::optional<QVariantMap> fields = run(service->getUserPreferences());
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->value(u"cloudSyncEnabled"_s), QVariant(true));
    EXPECT_EQ(fields->value(u"tagOrder"_s).toList().size(), 1);

    // A failure is logged and not passed on.
    trace->deny = u"users/"_s;
    LogCapture log;
    run(service->setUserPreferences(QVariantMap{{u"cloudSyncEnabled"_s, false}}));
    EXPECT_FALSE(run(service->getUserPreferences()).has_value());
    EXPECT_TRUE(log.contains(u"Error setting user preferences: permission-denied"_s));
    EXPECT_TRUE(log.contains(u"Error getting user preferences: permission-denied"_s));
}

TEST_F(FirebaseServicePlaybookTest, ACloudDocumentThatDoesNotReadFailsTheRead)
{
    run(cloudDoc(u"plays"_s, u"broken"_s).set(QVariantMap{{u"name"_s, u"no id"_s}}));
    // Drops the plays, as only the failure matters here. The service is passed as a parameter,
    // which the coroutine keeps for itself.
    const auto readAll = [](FirebaseService* firebase) -> QCoro::Task<void> { co_await firebase->getPlays(); };
    const QString failure = run(failureOf(readAll(service.get())));
    // One unreadable document fails the whole read instead of being left out, and the message
    // gives its full path.
    EXPECT_TRUE(failure.startsWith(u"data-loss: The cloud document users/%1/plays/broken could not be read"_s.arg(uid)))
        << failure.toStdString();
}

} // namespace
