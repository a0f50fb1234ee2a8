/*
 * Exercises the account side of FirebaseService against a local cloud app: nonces, sign-out,
 * re-authentication, deletion of a user's data, the age gate and the display name. The fixture
 * builds one app and one service with a scripted sign-in, and tests that need a second service
 * build it on the same app, because the signed-in user belongs to the app. Stored data is prepared
 * and checked through the privileged store, while the calls under test go through the service.
 * Tests that replace the database rules do so after their data is in place.
 */
#include <app/services/firebase_service.h>

#include <tests/app/services/cloud_test_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/write_batch.h>
#include <platform/random_source.h>

#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace cloud_test;
using testing_support::LogCapture;

namespace {

// Shared by signUp and the re-authentication test, which relies on it being the right password for
// the account.
const QString kPassword = u"secret1"_s;

class FirebaseServiceAccountTest : public ::testing::Test {
protected:
    FirebaseServiceAccountTest()
    {
        app = makeCloudApp(dir.path(), connectivity, &clock);
        service = std::make_unique<FirebaseService>(*app, scriptedOptions(script));
    }

    // Leaves the new user signed in and returns the uid. A failed sign-up marks the test as failed
    // but does not stop it; the uid is then empty.
    QString signUp(const QString& email = u"coach@example.com"_s)
    {
        const std::optional<platform::UserCredential> credential = run(service->signUpWithEmail(email, kPassword));
        EXPECT_TRUE(credential.has_value());
        return credential ? credential->user.uid : QString();
    }

    // Writes `count` documents into users/{uid}/{collection} with the backend's own rights.
    void fill(const QString& uid, const QString& collection, int count)
    {
        const platform::DocumentStore store = app->privilegedFirestore();
        // A batch takes at most 500 writes here. A count of 1001 gives batches for 0 to 499, 500
        // to 999 and 1000 alone, and a count of zero commits nothing. The documents are named d0,
        // d1 and so on.
        for (int start = 0; start < count; start += 500) {
            platform::WriteBatch batch = store.batch();
            for (int i = start; i < std::min(count, start + 500); ++i) {
                QVariantMap data{{u"n"_s, qint64(i)}};
                batch.set(store.doc(u"users/%1/%2/d%3"_s.arg(uid, collection).arg(i)), data);
            }
            run(batch.commit());
        }
    }

    // Reads through the privileged store and not through the service, so the count does not depend
    // on the code being tested.
    int countIn(const QString& path)
    {
        return int(run(app->privilegedFirestore().collection(path).get()).size());
    }

    QTemporaryDir dir;
    // The app receives the address of this clock, so the clock is declared first and outlives it.
    platform::FakeClock clock;
    std::shared_ptr<platform::FakeConnectivity> connectivity = std::make_shared<platform::FakeConnectivity>();
    std::unique_ptr<platform::CloudApp> app;
    std::shared_ptr<SignInScript> script = std::make_shared<SignInScript>();
    // Declared after the app it is built on, so it is destroyed before it.
    std::unique_ptr<FirebaseService> service;
};

TEST(FirebaseServiceNonce, ThirtyTwoCharactersFromSixtyFourAndTheKnownDigest)
{
    const QString alphabet = FirebaseService::nonceAlphabet();
    EXPECT_EQ(alphabet.size(), 64);
    // A set drops duplicates, so a size equal to the length of the string proves the 64 characters
    // distinct.
    EXPECT_EQ(QSet<QChar>(alphabet.cbegin(), alphabet.cend()).size(), 64);

    // The fixed seed repeats the same draws on each run, so the coverage check below cannot fail
    // by chance.
    platform::SeededRandomSource random(7);
    FirebaseService::Options options;
    options.random = &random;
    QTemporaryDir dir;
    const auto app = makeCloudApp(dir.path(), std::make_shared<platform::FakeConnectivity>());
    FirebaseService service(*app, options);
    QSet<QChar> seen;
    for (int i = 0; i < 20; ++i) {
        const QString nonce = service._generateNonce();
        ASSERT_EQ(nonce.size(), 32);
        for (const QChar c : nonce) {
            ASSERT_TRUE(alphabet.contains(c)) << nonce.toStdString();
            seen.insert(c);
        }
    }
    // 640 draws reach (nearly) every character: the draw is over the whole alphabet.
    EXPECT_GE(seen.size(), 60);

    // "abc" is the standard SHA-256 example. The digest must come back as 64 lowercase hexadecimal
    // digits.
    EXPECT_EQ(FirebaseService::_sha256ofString(u"abc"_s),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
}

TEST_F(FirebaseServiceAccountTest, InstancesShareTheUserButOnlyTheMakerSignsOutOfGoogle)
{
    auto otherScript = std::make_shared<SignInScript>();
    // Built on the same app but with its own script, so Google sign-outs are counted for each
    // instance separately.
    FirebaseService other(*app, scriptedOptions(otherScript));
    const QString uid = signUp();
    EXPECT_EQ(other.userId(), uid);
    EXPECT_TRUE(other.isSignedIn());

    // The first instance makes its Google client (the sign-in is cancelled).
    EXPECT_FALSE(run(service->signInWithGoogle()).has_value());
    // This instance never started a Google sign-in, so it has no client to sign out of and its
    // count stays at zero. The shared user is signed out all the same, which the first instance
    // sees.
    run(other.signOut());
    EXPECT_EQ(otherScript->googleSignOuts, 0);
    EXPECT_FALSE(service->isSignedIn());

    // The sign-out above left no user, so a new one is needed before the first instance signs out.
    // Its earlier attempt, though cancelled, made the client that is now signed out once.
    signUp(u"second@example.com"_s);
    run(service->signOut());
    EXPECT_EQ(script->googleSignOuts, 1);
}

TEST_F(FirebaseServiceAccountTest, AGoogleSignOutFailureIsLoggedAndTheSignOutGoesOn)
{
    signUp();
    EXPECT_FALSE(run(service->signInWithGoogle()).has_value());
    class FailingSignOut final : public platform::GoogleSignInProvider {
    public:
        QCoro::Task<std::optional<platform::GoogleAccount>> signIn() override { co_return std::nullopt; }
        QCoro::Task<void> signOut() override
        {
            throw platform::BackendError(u"network-request-failed"_s, u"offline"_s);
            // Never reached, but it makes the function a coroutine. The exception is therefore
            // stored in the task and surfaces where the task is awaited, not at the call itself.
            co_return;
        }
    };
    FirebaseService::Options options;
    options.makeGoogleSignIn = [] { return std::make_unique<FailingSignOut>(); };
    FirebaseService failing(*app, options);
    // The attempt returns no account but creates the failing client; without it the sign-out below
    // would have no Google client to fail.
    EXPECT_FALSE(run(failing.signInWithGoogle()).has_value());
    LogCapture log;
    run(failing.signOut());
    EXPECT_TRUE(log.contains(u"Error signing out of Google: "_s));
    // Asked of the other instance, this shows that the shared user was signed out despite the
    // Google error.
    EXPECT_FALSE(service->isSignedIn());
}

TEST_F(FirebaseServiceAccountTest, ReauthenticationPassesFailuresOnWithTheirCode)
{
    // failureOf turns a failed task into text that starts with the error code, and a task that
    // succeeds into an empty string.
    EXPECT_TRUE(run(failureOf(service->reauthenticateWithEmail(u"a@example.com"_s, kPassword))).startsWith(u"no-current-user"_s));
    signUp();
    EXPECT_TRUE(run(failureOf(service->reauthenticateWithEmail(u"coach@example.com"_s, u"wrong!"_s))).startsWith(u"wrong-password"_s));
    EXPECT_EQ(run(failureOf(service->reauthenticateWithEmail(u"coach@example.com"_s, kPassword))), QString());
    // A cancelled Google re-authentication fails with "cancelled".
    EXPECT_TRUE(run(failureOf(service->reauthenticateWithGoogle())).startsWith(u"cancelled"_s));
}

TEST_F(FirebaseServiceAccountTest, DeleteAllUserDataDeletesInBatchesOf500AndThenTheUserDocument)
{
    const QString uid = signUp();
    fill(uid, u"plays"_s, 1001);
    fill(uid, u"settings"_s, 2);
    // Gives the user document content of its own, so that its deletion at the end shows up in the
    // trace.
    run(app->privilegedFirestore().doc(u"users/"_s + uid).set(QVariantMap{{u"tagOrder"_s, QVariantList()}}));

    // Every query checks its collection once before its results ("L"); every deletion is one "D".
    struct Trace {
        QMutex mutex;
        QStringList events;
    };
    // The rule's lambda holds a copy of this pointer, so the trace lives as long as the rules that
    // write to it.
    auto trace = std::make_shared<Trace>();
    auto rules = std::make_shared<platform::DocumentRules>();
    rules->allow(u"users/{uid}/{rest=**}"_s, platform::DocumentRules::kAll, [trace](const platform::DocumentRules::Request& request) {
        const QMutexLocker lock(&trace->mutex);
        if (request.operation == platform::DocumentRules::Operation::List && request.isCollection) {
            trace->events.append(u"L:"_s + request.segments.last());
        } else if (request.operation == platform::DocumentRules::Operation::Delete) {
            trace->events.append(u"D"_s);
        }
        // This rule only records and grants nothing; access comes from allowOwnUserDocuments
        // below.
        return false;
    });
    rules->allowOwnUserDocuments();
    // Installed after the data was filled in, so the trace starts with the deletion itself.
    app->database()->setRules(rules);

    EXPECT_TRUE(run(service->deleteAllUserData(uid)));

    // Runs of deletions between reads are the batches.
    QStringList summary;
    // Folds each run of "D" events into its length, so L, D, D, L becomes L, 2, L. A run still
    // open when the events end is added after the loop.
    int deletes = 0;
    for (const QString& event : trace->events) {
        if (event == u"D"_s) {
            ++deletes;
            continue;
        }
        if (deletes > 0) {
            summary.append(QString::number(deletes));
            deletes = 0;
        }
        summary.append(event);
    }
    if (deletes > 0) {
        summary.append(QString::number(deletes));
    }
    // The 1001 plays go as 500, 500 and 1, and a collection is finished only when a read finds it
    // empty, hence the fourth read of plays. The other three are empty and cost one read each. The
    // last 1 is the user document, deleted after everything else.
    EXPECT_EQ(summary, (QStringList{u"L:plays"_s, u"500"_s, u"L:plays"_s, u"500"_s, u"L:plays"_s, u"1"_s, u"L:plays"_s,
                                    u"L:tacklePlays"_s, u"L:playGroups"_s, u"L:formations"_s, u"1"_s}));
    EXPECT_EQ(countIn(u"users/%1/plays"_s.arg(uid)), 0);
    // Deleting a document leaves its subcollections in place, and settings is not among the
    // collections the service empties.
    EXPECT_EQ(countIn(u"users/%1/settings"_s.arg(uid)), 2);
    EXPECT_FALSE(run(app->privilegedFirestore().doc(u"users/"_s + uid).get()).exists());
}

TEST_F(FirebaseServiceAccountTest, DeleteAllUserDataLogsAFailureGoesOnAndReportsIt)
{
    const QString uid = signUp();
    fill(uid, u"playGroups"_s, 3);
    run(app->privilegedFirestore().doc(u"users/"_s + uid).set(QVariantMap{{u"x"_s, true}}));
    auto rules = std::make_shared<platform::DocumentRules>();
    // The tackle plays cannot be read.
    rules->allow(u"users/{uid}/{rest=**}"_s, platform::DocumentRules::kAll, [](const platform::DocumentRules::Request& request) {
        // Users may do anything below their own document except touch paths that contain
        // tacklePlays.
        return request.caller.uid == request.param(u"uid"_s) && !request.path.contains(u"/tacklePlays"_s);
    });
    app->database()->setRules(rules);

    LogCapture log;
    EXPECT_FALSE(run(service->deleteAllUserData(uid)));
    // Exactly one line, so the refused collection is logged once.
    EXPECT_EQ(log.lines().filter(u"deleteAllUserData[tacklePlays] uid="_s + uid + u": permission-denied"_s).size(), 1);
    // playGroups is handled after tacklePlays, so finding it empty proves that the work went on
    // past the failure. The user document is deleted too, yet the result is false.
    EXPECT_EQ(countIn(u"users/%1/playGroups"_s.arg(uid)), 0);
    EXPECT_FALSE(run(app->privilegedFirestore().doc(u"users/"_s + uid).get()).exists());
}

TEST_F(FirebaseServiceAccountTest, TheAgeGateIsRecordedOnceAndKeepsOtherFields)
{
    // Without a user nothing is written.
    run(service->recordAgeGateAcceptance());

    const QString uid = signUp();
    const platform::DocumentReference user = app->privilegedFirestore().doc(u"users/"_s + uid);
    run(user.set(QVariantMap{{u"cloudSyncEnabled"_s, true}}));
    run(service->recordAgeGateAcceptance());
    const platform::DocumentSnapshot first = run(user.get());
    EXPECT_EQ(first.get(u"ageGateMinimumAge"_s), QVariant(qint64(13)));
    EXPECT_EQ(first.get(u"cloudSyncEnabled"_s), QVariant(true));
    const QVariant acceptedAt = first.get(u"ageGateAcceptedAt"_s);
    ASSERT_TRUE(acceptedAt.canConvert<platform::Timestamp>());

    // One minute later a second write would carry a different time, so an equal timestamp shows
    // that the first acceptance was kept.
    clock.advanceMs(60'000);
    run(service->recordAgeGateAcceptance());
    EXPECT_EQ(run(user.get()).get(u"ageGateAcceptedAt"_s).value<platform::Timestamp>(), acceptedAt.value<platform::Timestamp>());
    // A single user document also shows that the call made before the sign-up created none.
    EXPECT_EQ(countIn(u"users"_s), 1);
}

TEST_F(FirebaseServiceAccountTest, UpdateDisplayNameNeedsAUser)
{
    EXPECT_TRUE(run(failureOf(service->updateDisplayName(u"Coach"_s))).startsWith(u"no-current-user"_s));
    signUp();
    EXPECT_EQ(run(failureOf(service->updateDisplayName(u"Coach"_s))), QString());
    // The signed-in user shows the new name without signing in again.
    EXPECT_EQ(service->currentUser()->displayName, u"Coach"_s);
}

} // namespace
