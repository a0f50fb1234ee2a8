/*
 * Checks that a PlayProvider keeps three copies of a playbook in step: the lists in memory, the
 * texts in the preferences under keys that end in the uid, and the documents below the user's
 * cloud document. The fixture supplies a cloud app on a temporary folder, a fake clock,
 * hand-driven timers and switchable connectivity; a second device is another provider with its own
 * preferences. A typical test signs up, starts the provider, enables sync, disturbs one copy and
 * reads the others back. Tasks are run to their end, or started with a flag and watched when the
 * test must act midway.
 */
#include <app/models/json_codec.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/services/document_json.h>

#include <tests/app/providers/gated_preferences_store.h>
#include <tests/app/services/cloud_test_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <platform/uuid_source.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace cloud_test;
using testing_support::LogCapture;
using testing_support::waitUntil;

namespace {

const QString kPassword = u"secret1"_s;

// Lets a test start a task and go on while it is suspended. The task is moved into this
// coroutine's frame, which keeps it until it ends; the flag is a pointer to the caller's variable
// and must live as long. A task that throws leaves the flag false.
QCoro::Task<void> flagWhenDone(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// The same for a task with an answer. The optional keeps "has not ended yet" apart from an answer
// of false.
QCoro::Task<void> answerWhenDone(QCoro::Task<bool> task, std::optional<bool>* answer)
{
    *answer = co_await std::move(task);
}

// Preferences whose reads of one key wait until the test lets them go.
class HeldReadStore final : public platform::PreferencesStore {
public:
    // A read of the held key stops before it touches the inner store, so it later sees the
    // contents as they are after the release and not as they were when it was asked for.
    QCoro::Task<std::optional<platform::PreferenceValue>> value(QString key) override
    {
        // Checked once on entry: reads of other keys, and reads that come after release(), go
        // straight through.
        if (m_holding && key == m_heldKey) {
            // Counted before the suspension, so a test that sees waiting() rise knows that the
            // read has reached the gate.
            ++m_waiting;
            co_await qCoro(&m_gate, &WriteGate::opened);
            --m_waiting;
        }
        co_return co_await m_inner.value(std::move(key));
    }
    QCoro::Task<void> setValue(QString key, platform::PreferenceValue value) override
    {
        // Writes are not held, not even those of the held key; the same goes for removals, batches
        // and the list of keys.
        return m_inner.setValue(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return m_inner.remove(std::move(key)); }
    QCoro::Task<void> writeBatch(QList<platform::PreferenceChange> changes) override
    {
        return m_inner.writeBatch(std::move(changes));
    }
    QCoro::Task<QStringList> keys() override { return m_inner.keys(); }

    platform::FakePreferencesStore& inner() { return m_inner; }
    // Holds a single key; a second call replaces it. Reads that already wait are not affected by
    // the new key, because they wait for the signal and not for a name.
    void hold(const QString& key)
    {
        m_heldKey = key;
        m_holding = true;
    }
    void release()
    {
        // The flag falls before the signal goes out. A resumed reader that asks for the same key
        // again would otherwise wait for a signal that has already been given.
        m_holding = false;
        emit m_gate.opened();
    }
    int waiting() const { return m_waiting; }

private:
    platform::FakePreferencesStore m_inner;
    WriteGate m_gate;
    QString m_heldKey;
    bool m_holding = false;
    int m_waiting = 0;
};

// Keeps the order of the list, so comparing the result also finds plays that are out of place or
// doubled.
QStringList idsOf(const QList<Play>& plays)
{
    QStringList ids;
    for (const Play& play : plays) {
        ids.append(play.id);
    }
    return ids;
}

QStringList namesOf(const QList<PlayGroup>& groups)
{
    QStringList names;
    for (const PlayGroup& group : groups) {
        names.append(group.name);
    }
    return names;
}

// Each test gets its own cloud folder, clock and preferences. The provider is not made in the
// constructor, because many tests first have to prepare the account or the stored texts that
// init() is to find.
class PlayProviderCloudTest : public ::testing::Test {
protected:
    PlayProviderCloudTest()
    {
        app = makeCloudApp(dir.path(), connectivity, &clock);
        // The trace records the requests that reach the cloud, and its deny text makes requests to
        // matching paths fail.
        trace = traceRules(*app);
    }

    // Only builds the provider; the caller runs init(). All providers of a test share the clock,
    // the timers and the sequence of identifiers, so two devices do not give their plays the same
    // identifier. Cloud timeouts pass when the test moves the timers.
    std::unique_ptr<PlayProvider> makeProvider(platform::PreferencesStore& store, platform::CloudApp& cloud)
    {
        FirebaseService::Options options;
        options.clock = &clock;
        options.timers = timers.factory();
        return std::make_unique<PlayProvider>(store, std::make_unique<FirebaseService>(cloud, options), clock, uuids);
    }

    // A user who is signed in by now is loaded within init(), so tests about a user's stored lists
    // sign up and fill the preferences before calling this.
    void start()
    {
        provider = makeProvider(prefs, *app);
        run(provider->init());
    }

    // Creating the account also signs it in, which is why tests start the provider straight after
    // it.
    QString signUp(const QString& email = u"coach@example.com"_s)
    {
        return run(app->auth().createUserWithEmailAndPassword(email, kPassword)).user.uid;
    }

    void signIn(const QString& email) { run(app->auth().signInWithEmailAndPassword(email, kPassword)); }

    // Waits until `store` works for `uid` and the loading run it started after log line `mark`
    // has ended, cloud steps included.
    bool settled(PlayProvider& store, const std::optional<QString>& uid, qsizetype mark)
    {
        return waitUntil([&] {
            // This comes first because, until the provider has heard of the change, its sync state
            // still describes the previous user.
            if (store.userId() != uid) {
                return false;
            }
            // With nobody signed in there are no cloud steps to wait for.
            if (!uid) {
                return true;
            }
            // Lines before the mark are left out, or an earlier run of the same user would count.
            // The first user of the sign-up test is loaded twice, for example, and both runs log
            // the same uid.
            const QStringList recent = log.lines().mid(mark);
            // Matches the provider's log text word for word, including isOnline=true. The wait
            // therefore works only online, and rewording that log line would make it time out.
            const qsizetype begun = recent.indexOf(u"[PlayProvider] _loadCloudSyncPreference start — uid=%1 isOnline=true"_s.arg(*uid));
            // The run must have begun and, at or after that line, have logged a cloud read. Idle
            // flags before this point would only mean that nothing has started.
            if (begun < 0 || recent.mid(begun).filter(u"[PlayProvider] Firestore read"_s).isEmpty()) {
                return false;
            }
            // With sync off, being idle is enough. With sync on, idle may also be the moment
            // before the merge begins, so a result is needed too: either a merge time or an error.
            return !store.isSyncing() && (!store.cloudSyncEnabled() || store.lastSyncTime() || store.syncError());
        });
    }

    // Opens a new play, names it and saves it; answers its identifier.
    QString saveNewPlay(PlayProvider& store, const QString& name)
    {
        store.editor().createNewPlay();
        store.setPlayName(name);
        const QString id = store.currentPlay()->id;
        run(store.saveCurrentPlay());
        return id;
    }

    // Uses the app's privileged access, so a test can look at documents when nobody is signed in,
    // as after the account has been deleted.
    platform::DocumentReference cloudDoc(const QString& path) const { return app->privilegedFirestore().doc(path); }
    bool cloudHas(const QString& path) { return run(cloudDoc(path).get()).exists(); }

    // Reads the stored text and not the provider, so it shows what was really persisted. A missing
    // key gives an empty list, just as a stored empty list does; tests that must tell them apart
    // look at the keys.
    QStringList storedIds(platform::FakePreferencesStore& store, const QString& key)
    {
        const std::optional<QString> text = store.storedString(key);
        QStringList ids;
        for (const QJsonValue& item : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array()) {
            ids.append(item.toObject().value(u"id"_s).toString());
        }
        return ids;
    }

    // Members are destroyed from the last to the first: the provider goes before the preferences,
    // the app and the clock that it works with, and the folder goes last.
    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    ManualTimers timers;
    LogCapture log;
    std::shared_ptr<platform::FakeConnectivity> connectivity = std::make_shared<platform::FakeConnectivity>();
    std::unique_ptr<platform::CloudApp> app;
    std::shared_ptr<RuleTrace> trace;
    platform::FakePreferencesStore prefs;
    std::unique_ptr<PlayProvider> provider;
};

TEST_F(PlayProviderCloudTest, EnablingSyncSignedOutSignsInAGuestAndKeepsThePlaybookOfThisDevice)
{
    Play play(u"p1"_s, LocalDateTime::now(clock));
    // The key without a uid holds the playbook of the signed-out device.
    prefs.put(u"plays"_s, QString::fromUtf8(encodeJsonList(QList<Play>{play})));
    prefs.put(u"playGroups"_s, QString::fromUtf8(encodeJsonList(QList<PlayGroup>{PlayGroup(u"g1"_s, u"Red zone"_s, play.createdAt)})));
    start();
    ASSERT_FALSE(provider->userId().has_value());

    EXPECT_TRUE(run(provider->enableCloudSync()));
    ASSERT_TRUE(provider->userId().has_value());
    const QString uid = *provider->userId();
    EXPECT_TRUE(app->auth().currentUser()->isAnonymous);
    EXPECT_EQ(app->auth().currentUser()->uid, uid);

    // The device's playbook went to the guest, locally and in the cloud.
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"p1"_s});
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).groups()), QStringList{u"Red zone"_s});
    EXPECT_EQ(storedIds(prefs, u"plays_"_s + uid), QStringList{u"p1"_s});
    // The list was moved and not copied: its old key must be gone, or the same plays would still
    // be stored for the signed-out device.
    EXPECT_FALSE(prefs.contents().contains(u"plays"_s));
    EXPECT_TRUE(cloudHas(u"users/%1/plays/p1"_s.arg(uid)));
    EXPECT_TRUE(cloudHas(u"users/%1/playGroups/g1"_s.arg(uid)));

    // The choice is kept twice: in the preferences for this device, and in the user document,
    // where another device of the same user finds it.
    EXPECT_EQ(prefs.contents().value(u"cloudSyncEnabled_"_s + uid), platform::PreferenceValue(true));
    EXPECT_EQ(run(cloudDoc(u"users/"_s + uid).get()).get(u"cloudSyncEnabled"_s), QVariant(true));
    EXPECT_TRUE(provider->cloudSyncEnabled());
    EXPECT_FALSE(provider->isSyncing());
    EXPECT_FALSE(provider->syncError().has_value());
    EXPECT_TRUE(provider->lastSyncTime().has_value());
}

TEST_F(PlayProviderCloudTest, EnablingSyncWhileTheListsStillLoadWaitsForThem)
{
    const QString uid = signUp();
    HeldReadStore held;
    held.inner().put(u"plays_"_s + uid, QString::fromUtf8(encodeJsonList(QList<Play>{Play(u"p1"_s, LocalDateTime::now(clock))})));
    held.hold(u"plays_"_s + uid);
    provider = makeProvider(held, *app);
    bool loaded = false;
    auto loading = flagWhenDone(provider->init(), &loaded);
    // Makes sure init() stands at the list's read before sync is enabled; otherwise the two might
    // not overlap at all.
    ASSERT_TRUE(waitUntil([&] { return held.waiting() == 1; }));

    std::optional<bool> enabled;
    auto enabling = answerWhenDone(provider->enableCloudSync(), &enabled);
    // Gives enableCloudSync() every chance to run ahead while the list in memory is still empty.
    // If it did not wait, it would merge that empty list, and the checks below look for p1 in
    // memory, in the store and in the cloud.
    testing_support::runUntilIdle();
    held.release();
    ASSERT_TRUE(waitUntil([&] { return loaded && enabled.has_value(); }));

    EXPECT_EQ(enabled, std::optional<bool>(true));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"p1"_s});
    EXPECT_EQ(storedIds(held.inner(), u"plays_"_s + uid), QStringList{u"p1"_s});
    EXPECT_TRUE(cloudHas(u"users/%1/plays/p1"_s.arg(uid)));
}

TEST_F(PlayProviderCloudTest, EnablingSyncAnswersFalseWhenTheGuestSignInFails)
{
    start();
    // Only the sign-in service is cut off; the connectivity still says online. The failure
    // therefore comes from the guest sign-in and not from an offline check.
    app->embeddedAuth().setNetworkReachable(false);
    EXPECT_FALSE(run(provider->enableCloudSync()));
    EXPECT_EQ(provider->syncError(), u"Failed to enable cloud sync"_s);
    EXPECT_FALSE(provider->isSyncing());
    EXPECT_FALSE(provider->cloudSyncEnabled());
}

TEST_F(PlayProviderCloudTest, EnablingSyncAnswersFalseWhenTheMergeFailsAndUploadsNothing)
{
    const QString uid = signUp();
    start();
    // Made while sync is off, so the group exists on the device alone and would be due for upload.
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));
    // The denied text is no part of "/playGroups/", so a group's upload would be let through. That
    // none is traced below shows that the failed merge stopped it.
    trace->deny = u"/plays"_s;
    trace->take();

    EXPECT_FALSE(run(provider->enableCloudSync()));
    ASSERT_TRUE(provider->syncError().has_value());
    EXPECT_TRUE(provider->syncError()->startsWith(u"Sync failed: "_s)) << provider->syncError()->toStdString();
    EXPECT_FALSE(provider->isSyncing());
    EXPECT_TRUE(trace->writes(u"/playGroups/"_s).isEmpty());
    EXPECT_FALSE(cloudHas(u"users/%1/playGroups/%2"_s.arg(uid, provider->library(AppMode::flag).groups().first().id)));
}

TEST_F(PlayProviderCloudTest, SavingOfflineCountsAPendingEditAndReconnectingMerges)
{
    const QString uid = signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    // Kept to recognise the next merge: the provider gives no other sign here that one has run.
    const std::optional<LocalDateTime> firstMerge = provider->lastSyncTime();

    connectivity->setOnline(false);
    ASSERT_TRUE(waitUntil([&] { return !provider->isOnline(); }));
    app->database()->setReachable(false);
    provider->editor().createNewPlay();
    const QString playId = provider->currentPlay()->id;
    bool saved = false;
    // Not run to its end, because the save hangs on the unreachable database until its timeout
    // fires.
    auto saving = flagWhenDone(provider->saveCurrentPlay(), &saved);
    // The timer has to exist before time is moved; advancing too early would pass it by and the
    // save would go on waiting.
    ASSERT_TRUE(waitUntil([&] { return timers.activeCount() > 0; }));
    timers.advanceAll(FirebaseService::kTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return saved; }));

    EXPECT_EQ(provider->syncError(), u"Cloud save failed: The cloud database did not answer within 8 seconds."_s);
    EXPECT_EQ(provider->pendingChanges(), 1);
    // The failed cloud write does not cost the play: it is in the stored list already.
    EXPECT_EQ(storedIds(prefs, u"plays_"_s + uid), QStringList{playId});

    // The fake clock stands still by itself. Without this step the second merge would carry the
    // same time as the first, and the wait below would never see it.
    clock.advanceMs(1000);
    app->database()->setReachable(true);
    // No merge is asked for: coming online is what starts it. The database is made reachable
    // first, so the merge finds it working.
    connectivity->setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return provider->lastSyncTime() != firstMerge && !provider->isSyncing(); }));
    EXPECT_EQ(provider->pendingChanges(), 0);
    EXPECT_FALSE(provider->syncError().has_value());
    EXPECT_TRUE(cloudHas(u"users/%1/plays/%2"_s.arg(uid, playId)));
}

TEST_F(PlayProviderCloudTest, ADuplicateOfEitherModeIsWrittenToTheCloudAtOnce)
{
    const QString uid = signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    const QString flagId = saveNewPlay(*provider, u"Slant"_s);
    provider->editor().createNewTacklePlay();
    const QString tackleId = provider->currentPlay()->id;
    run(provider->saveCurrentPlay());

    const std::optional<QString> flagCopy = run(provider->library(AppMode::flag).duplicatePlay(flagId));
    const std::optional<QString> tackleCopy = run(provider->library(AppMode::tackle).duplicatePlay(tackleId));
    ASSERT_TRUE(flagCopy && tackleCopy);
    // No merge was run since the duplicates were made, so the documents can only come from the
    // duplication itself. Each mode has its own collection.
    EXPECT_TRUE(cloudHas(u"users/%1/plays/%2"_s.arg(uid, *flagCopy)));
    EXPECT_TRUE(cloudHas(u"users/%1/tacklePlays/%2"_s.arg(uid, *tackleCopy)));
    EXPECT_EQ(provider->pendingChanges(), 0);
}

TEST_F(PlayProviderCloudTest, OfflineTheMergeChangesNothing)
{
    signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    bool everSyncing = false;
    // Latches the state at every notification, since a merge that began and ended within the call
    // would leave isSyncing() false again afterwards.
    QObject::connect(provider.get(), &PlayProvider::changed, provider.get(), [&] { everSyncing |= provider->isSyncing(); });
    trace->take();

    // The platform already says offline while the store has not heard yet: the check before the
    // merge stops it.
    connectivity->setOnline(false);
    run(provider->syncFromCloud());
    ASSERT_TRUE(waitUntil([&] { return !provider->isOnline(); }));
    // The second call comes when the provider itself knows that it is offline, so both ways of
    // stopping are covered.
    run(provider->syncFromCloud());
    EXPECT_FALSE(everSyncing);
    EXPECT_TRUE(trace->take().isEmpty());
}

TEST_F(PlayProviderCloudTest, AMergeThatReplacesALocalEditSinceTheLastMergeIsAConflict)
{
    const QString uid = signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    EXPECT_FALSE(provider->hasConflict());

    // Puts the save after the last merge. Counted from that merge, the local copy is saved at 1000
    // ms and the other device's copy is dated 1500 ms, so the cloud copy is the newer one and
    // replaces an edit that was never merged.
    clock.advanceMs(1000);
    const QString playId = saveNewPlay(*provider, u"Mine"_s);
    // Another device saves a newer copy.
    Play newer = provider->library(AppMode::flag).items().first();
    newer.name = u"Theirs"_s;
    newer.updatedAt = LocalDateTime::now(clock);
    newer.updatedAt = LocalDateTime::fromDateTime(newer.updatedAt.toDateTime().addMSecs(500));
    run(cloudDoc(u"users/%1/plays/%2"_s.arg(uid, playId)).set(toDocumentData(newer)));

    run(provider->syncFromCloud());
    EXPECT_EQ(provider->library(AppMode::flag).items().first().name, u"Theirs"_s);
    EXPECT_TRUE(provider->hasConflict());

    QSignalSpy changes(provider.get(), &PlayProvider::changed);
    provider->clearConflictFlag();
    // The second call finds no conflict left and must stay silent, which is why one notification
    // is expected and not two.
    provider->clearConflictFlag();
    EXPECT_FALSE(provider->hasConflict());
    EXPECT_EQ(changes.count(), 1);
}

// Plays stored by another build, whose texts differ from this build's in their spacing and key
// order, keep their stored bytes through a merge that finds the same plays in the cloud; the play
// the merge takes from a newer cloud copy is stored as this build writes it.
TEST_F(PlayProviderCloudTest, AMergeKeepsTheStoredTextsOfThePlaysItLeavesAsTheyWere)
{
    const QString uid = signUp();
    QList<Play> plays;
    for (const QString& name : {u"Blast"_s, u"Counter"_s, u"Sweep"_s}) {
        Play play;
        play.id = u"play-"_s + name;
        play.name = name;
        play.createdAt = LocalDateTime::now(clock);
        play.updatedAt = LocalDateTime::now(clock);
        plays.append(play);
    }
    QList<QByteArray> storedTexts;
    for (const Play& play : plays) {
        // Indented output stands in for the other spacing. Trimming takes off the final line
        // break, so the text can be compared directly against the brackets and commas around it.
        storedTexts.append(QJsonDocument::fromJson(encodeJson(play)).toJson(QJsonDocument::Indented).trimmed());
        // The test means something only if the texts differ; with equal bytes a rewritten play
        // would look like an untouched one.
        ASSERT_NE(storedTexts.last(), encodeJson(play));
    }
    Play newer = plays.at(1);
    newer.name = u"Theirs"_s;
    // Only this play is newer in the cloud, by 500 ms. The other two are stored there with the
    // same times as on the device.
    newer.updatedAt = LocalDateTime::fromDateTime(newer.updatedAt.toDateTime().addMSecs(500));
    for (const Play& play : {plays.at(0), newer, plays.at(2)}) {
        run(cloudDoc(u"users/%1/plays/%2"_s.arg(uid, play.id)).set(toDocumentData(play)));
    }
    prefs.put(u"plays_"_s + uid, platform::PreferenceValue(QString::fromUtf8(platform::jsonListText(storedTexts))));
    // With the choice already stored, init() runs the merge by itself, so no separate sync call is
    // needed below.
    prefs.put(u"cloudSyncEnabled_"_s + uid, platform::PreferenceValue(true));

    // Moves the present past both copies' times, so the newer copy is not dated in the future when
    // the merge runs.
    clock.advanceMs(60000);
    start();
    ASSERT_TRUE(provider->lastSyncTime().has_value());
    ASSERT_EQ(provider->library(AppMode::flag).items().at(1).name, u"Theirs"_s);
    const QByteArray stored = prefs.storedString(u"plays_"_s + uid).value_or(QString()).toUtf8();
    // The list is joined with bare brackets and commas, so the first and the third text can be
    // pinned byte for byte to the two ends while the play between them is rewritten.
    const QByteArray first = "[" + storedTexts.at(0) + ",";
    const QByteArray last = "," + storedTexts.at(2) + "]";
    EXPECT_TRUE(stored.startsWith(first)) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith(last)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(storedTexts.at(1)));
    EXPECT_TRUE(stored.contains(encodeJson(provider->library(AppMode::flag).items().at(1))));
}

TEST_F(PlayProviderCloudTest, FoldersMadeOfflineOrRestoredSurviveTheMerge)
{
    const QString uid = signUp();
    const PlayGroup fromElsewhere(u"cloud-folder"_s, u"From the laptop"_s, LocalDateTime::now(clock));
    // Written straight into the cloud, so the provider can learn of this folder only through a
    // merge.
    run(cloudDoc(u"users/%1/playGroups/cloud-folder"_s.arg(uid)).set(toDocumentData(fromElsewhere)));
    start();
    run(provider->library(AppMode::flag).createGroup(u"Made here"_s));
    const QString madeHere = provider->library(AppMode::flag).groups().first().id;

    ASSERT_TRUE(run(provider->enableCloudSync()));
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).groups()), (QStringList{u"Made here"_s, u"From the laptop"_s}));
    EXPECT_TRUE(cloudHas(u"users/%1/playGroups/%2"_s.arg(uid, madeHere)));

    run(provider->library(AppMode::flag).deleteGroup(u"cloud-folder"_s));
    EXPECT_FALSE(cloudHas(u"users/%1/playGroups/cloud-folder"_s.arg(uid)));
    // The cloud copy is gone at this point. A merge that took its absence for a deletion elsewhere
    // would drop the restored folder again, so it has to survive here and return to the cloud.
    run(provider->library(AppMode::flag).restoreDeletedItem(provider->library(AppMode::flag).trash().last().id));
    run(provider->syncFromCloud());
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).groups()), (QStringList{u"Made here"_s, u"From the laptop"_s}));
    EXPECT_TRUE(cloudHas(u"users/%1/playGroups/cloud-folder"_s.arg(uid)));
}

TEST_F(PlayProviderCloudTest, APlaySavedWhileAMergeWaitsIsKept)
{
    const QString uid = signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    const QString before = saveNewPlay(*provider, u"Before"_s);

    // The save is queued the moment the merge announces itself, so it runs once the merge has
    // taken its copy of the list and waits for the cloud (whose answer is queued behind it),
    // however fast or slow the machine.
    QString during;
    bool saved = false;
    // Empty until the queued call creates the task; held out here so that it is not tied to the
    // scope of that call.
    std::optional<QCoro::Task<void>> saving;
    bool started = false;
    const QMetaObject::Connection onSyncing = QObject::connect(provider.get(), &PlayProvider::changed, [&] {
        // The notification can come more than once during a merge; the flag sees to it that one
        // play is made and no more.
        if (provider->isSyncing() && !started) {
            started = true;
            QMetaObject::invokeMethod(
                provider.get(),
                [&] {
                    // Confirms that the save really overlaps the merge, without which the test
                    // would prove nothing.
                    EXPECT_TRUE(provider->isSyncing());
                    provider->editor().createNewPlay();
                    during = provider->currentPlay()->id;
                    saving.emplace(flagWhenDone(provider->saveCurrentPlay(), &saved));
                },
                Qt::QueuedConnection);
        }
    });
    bool merged = false;
    auto merging = flagWhenDone(provider->syncFromCloud(), &merged);
    ASSERT_TRUE(waitUntil([&] { return merged && saved; }));
    // The handler refers to local variables, so it is taken off once the overlap is over.
    QObject::disconnect(onSyncing);

    // The merge worked from a copy without the second play. Its result must not replace the list
    // as it stands, neither in memory nor in the store.
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), (QStringList{before, during}));
    EXPECT_EQ(storedIds(prefs, u"plays_"_s + uid), (QStringList{before, during}));
}

TEST_F(PlayProviderCloudTest, TheStoreFollowsTheSignedInUser)
{
    const QString other = signUp(u"other@example.com"_s);
    prefs.put(u"plays_"_s + other, QString::fromUtf8(encodeJsonList(QList<Play>{Play(u"theirs"_s, LocalDateTime::now(clock))})));
    run(app->auth().signOut());
    const QString uid = signUp();
    prefs.put(u"plays_"_s + uid, QString::fromUtf8(encodeJsonList(QList<Play>{Play(u"mine"_s, LocalDateTime::now(clock))})));
    start();
    EXPECT_EQ(provider->userId(), uid);
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"mine"_s});
    // Opened so that the user change below has a play in the designer to close.
    provider->editor().loadPlay(provider->library(AppMode::flag).items().first());

    // The same user reported again changes nothing.
    QSignalSpy changes(provider.get(), &PlayProvider::changed);
    signIn(u"coach@example.com"_s);
    // Lets the repeated report arrive; a count of zero taken too early would say nothing.
    testing_support::runUntilIdle();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(provider->currentPlay().has_value());

    // Another user: everything is emptied and that user's playbook loaded.
    const qsizetype mark = log.lines().size();
    signIn(u"other@example.com"_s);
    ASSERT_TRUE(settled(*provider, other, mark));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"theirs"_s});
    EXPECT_FALSE(provider->currentPlay().has_value());

    // Nobody: memory is emptied and nothing is written.
    prefs.clearWrites();
    run(app->auth().signOut());
    ASSERT_TRUE(waitUntil([&] { return !provider->userId().has_value(); }));
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    // Storing the emptied lists would wipe the playbook of the user who just left, so signing out
    // may clear memory only.
    EXPECT_TRUE(prefs.writes().isEmpty());
}

TEST_F(PlayProviderCloudTest, TheTagOrderGoesToTheUserDocumentAndTheCloudCopyWins)
{
    const QString uid = signUp();
    // Builds the text as the provider stores it, so it serves both to prepare the preferences and
    // to compare them afterwards.
    const auto order = [](const QStringList& names) {
        QList<PlayTag> tags;
        for (const QString& name : names) {
            tags.append(PlayTag{name, TagColor::red});
        }
        return QString::fromUtf8(encodeJsonList(tags));
    };
    const auto cloudNames = [&] {
        QStringList names;
        for (const QVariant& tag : run(cloudDoc(u"users/"_s + uid).get()).get(u"tagOrder"_s).toList()) {
            names.append(tag.toMap().value(u"name"_s).toString());
        }
        return names;
    };
    const auto namesIn = [](const QList<PlayTag>& tags) {
        QStringList names;
        for (const PlayTag& tag : tags) {
            names.append(tag.name);
        }
        return names;
    };

    // Sync is off, yet a local order reaches the user document when the cloud has none.
    prefs.put(u"tagOrder_"_s + uid, order({u"Red"_s, u"Blitz"_s}));
    start();
    EXPECT_FALSE(provider->cloudSyncEnabled());
    EXPECT_EQ(cloudNames(), (QStringList{u"Red"_s, u"Blitz"_s}));
    // Moves the tag at index 1 to index 0, which turns Red, Blitz into Blitz, Red. The cloud must
    // follow without a merge, even with sync off.
    run(provider->reorderTags(1, 0));
    EXPECT_EQ(cloudNames(), (QStringList{u"Blitz"_s, u"Red"_s}));

    // Another device with an older local order takes the cloud's.
    platform::FakePreferencesStore otherPrefs;
    // This order lacks Blitz, so the result shows whether the cloud's order was taken whole, in
    // memory as well as in the store.
    otherPrefs.put(u"tagOrder_"_s + uid, order({u"Red"_s}));
    const std::unique_ptr<PlayProvider> other = makeProvider(otherPrefs, *app);
    run(other->init());
    EXPECT_EQ(namesIn(other->tagOrder()), (QStringList{u"Blitz"_s, u"Red"_s}));
    EXPECT_EQ(otherPrefs.storedString(u"tagOrder_"_s + uid), std::optional<QString>(order({u"Blitz"_s, u"Red"_s})));

    // Offline, the cloud copy is not read.
    connectivity->setOnline(false);
    platform::FakePreferencesStore offlinePrefs;
    offlinePrefs.put(u"tagOrder_"_s + uid, order({u"Red"_s}));
    // Made after the connection was cut. Had it read the cloud, it would hold Blitz and Red and
    // not Red alone.
    const std::unique_ptr<PlayProvider> offline = makeProvider(offlinePrefs, *app);
    run(offline->init());
    EXPECT_EQ(namesIn(offline->tagOrder()), QStringList{u"Red"_s});
}

TEST_F(PlayProviderCloudTest, TwoDevicesOfOneUserSeeEachOthersPlaysAfterTheirMerge)
{
    signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    const QString first = saveNewPlay(*provider, u"Blast"_s);

    // The second device: another app on the same folder, with preferences of its own.
    const auto otherConnectivity = std::make_shared<platform::FakeConnectivity>();
    const std::unique_ptr<platform::CloudApp> laptop = makeCloudApp(dir.path(), otherConnectivity, &clock);
    // The app may already have a user, since it works on the same folder; the sign-in is needed
    // only when it has none.
    if (!laptop->auth().currentUser()) {
        run(laptop->auth().signInWithEmailAndPassword(u"coach@example.com"_s, kPassword));
    }
    platform::FakePreferencesStore laptopPrefs;
    std::unique_ptr<PlayProvider> onLaptop = makeProvider(laptopPrefs, *laptop);
    run(onLaptop->init());
    // The laptop's own preferences are empty, so it can know the choice only from the user
    // document.
    EXPECT_TRUE(onLaptop->cloudSyncEnabled());
    EXPECT_EQ(idsOf(onLaptop->library(AppMode::flag).items()), QStringList{first});

    clock.advanceMs(1000);
    const QString second = saveNewPlay(*onLaptop, u"Counter"_s);
    run(provider->syncFromCloud());
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), (QStringList{first, second}));
    onLaptop.reset();
}

TEST_F(PlayProviderCloudTest, ANewUserSignsUpSyncsSignsOutAndFindsEverythingAgain)
{
    // Has a service of its own but works on the same app. The playbook provider is never told
    // directly and learns of each sign-in and sign-out through that app.
    AuthProvider auth(std::make_unique<FirebaseService>(*app));
    start();

    qsizetype mark = log.lines().size();
    ASSERT_TRUE(run(auth.signUpWithEmail(u"first@example.com"_s, kPassword)));
    const QString first = app->auth().currentUser()->uid;
    ASSERT_TRUE(settled(*provider, first, mark));
    ASSERT_TRUE(run(provider->enableCloudSync()));
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));
    const QString playId = saveNewPlay(*provider, u"Blast"_s);

    run(auth.signOut());
    ASSERT_TRUE(waitUntil([&] { return !provider->userId().has_value(); }));
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    EXPECT_TRUE(provider->library(AppMode::flag).groups().isEmpty());

    mark = log.lines().size();
    ASSERT_TRUE(run(auth.signUpWithEmail(u"second@example.com"_s, kPassword)));
    const QString second = app->auth().currentUser()->uid;
    ASSERT_TRUE(settled(*provider, second, mark));
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    EXPECT_TRUE(provider->library(AppMode::flag).groups().isEmpty());
    // The first user's choice must not carry over to the second.
    EXPECT_FALSE(provider->cloudSyncEnabled());

    run(auth.signOut());
    ASSERT_TRUE(waitUntil([&] { return !provider->userId().has_value(); }));
    // A new mark is essential here, because the first user's earlier loading run is in the log
    // under the same uid.
    mark = log.lines().size();
    ASSERT_TRUE(run(auth.signInWithEmail(u"first@example.com"_s, kPassword)));
    ASSERT_TRUE(settled(*provider, first, mark));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{playId});
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).groups()), QStringList{u"Red zone"_s});
    EXPECT_TRUE(provider->cloudSyncEnabled());

    // A device that never saw this user gets it all from the cloud.
    platform::FakePreferencesStore freshPrefs;
    const std::unique_ptr<PlayProvider> fresh = makeProvider(freshPrefs, *app);
    run(fresh->init());
    EXPECT_EQ(idsOf(fresh->library(AppMode::flag).items()), QStringList{playId});
    EXPECT_EQ(namesOf(fresh->library(AppMode::flag).groups()), QStringList{u"Red zone"_s});
}

TEST_F(PlayProviderCloudTest, DeletingTheAccountKeepsItUntilItsDataIsGone)
{
    const QString uid = signUp();
    start();
    ASSERT_TRUE(run(provider->enableCloudSync()));
    saveNewPlay(*provider, u"Blast"_s);
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));

    // Lets the deletion fail partway, at the groups, while the other paths stay open.
    trace->deny = u"/playGroups"_s;
    const QString failure = run(failureOf(provider->deleteAccountAndData()));
    EXPECT_TRUE(failure.startsWith(u"data-loss: "_s)) << failure.toStdString();
    // After a failure the account and the local lists are still there, so the same call can be
    // repeated, as it is below once the denial is lifted.
    EXPECT_EQ(app->auth().currentUser()->uid, uid);
    EXPECT_TRUE(prefs.contents().contains(u"plays_"_s + uid));

    trace->deny.clear();
    EXPECT_EQ(run(failureOf(provider->deleteAccountAndData())), QString());
    EXPECT_FALSE(app->auth().currentUser().has_value());
    // Looks for the uid anywhere in a key, so leftovers of kinds this test does not name are found
    // too.
    EXPECT_TRUE(prefs.contents().keys().filter(uid).isEmpty()) << prefs.contents().keys().join(u' ').toStdString();
    EXPECT_TRUE(run(app->privilegedFirestore().collection(u"users/%1/plays"_s.arg(uid)).get()).isEmpty());
    EXPECT_FALSE(cloudHas(u"users/"_s + uid));
}

TEST_F(PlayProviderCloudTest, AMergeNeverWritesIntoTheCloudOfAUserWhoSignedInMeanwhile)
{
    signUp();
    GatedPreferencesStore gated;
    provider = makeProvider(gated, *app);
    run(provider->init());
    ASSERT_TRUE(run(provider->enableCloudSync()));
    // The group and the play give the merge something that could end up in the wrong user's cloud.
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));
    saveNewPlay(*provider, u"Blast"_s);

    // The merge stops on storing its merged flag list.
    gated.close();
    bool merged = false;
    auto merging = flagWhenDone(provider->syncFromCloud(), &merged);
    // The merge now stands at a held write, with its cloud reading behind it and possible uploads
    // still ahead.
    ASSERT_TRUE(waitUntil([&] { return gated.held() > 0; }));
    // The store goes on, and only then hears that a guest took over the device.
    gated.open();
    run(app->auth().signInAnonymously());
    const QString guest = app->auth().currentUser()->uid;
    // All three are needed: the merge of the old user has ended, the provider has moved to the
    // guest, and the guest's own sync has come to rest.
    ASSERT_TRUE(waitUntil([&] { return merged && provider->userId() == guest && !provider->isSyncing(); }));
    testing_support::runUntilIdle();

    // The cut-off path matches the guest's plays and groups alike. The collections are also read
    // directly below, so the result does not rest on the trace alone.
    EXPECT_TRUE(trace->writes(u"users/%1/play"_s.arg(guest)).isEmpty()) << trace->writes(guest).join(u' ').toStdString();
    EXPECT_TRUE(run(app->privilegedFirestore().collection(u"users/%1/playGroups"_s.arg(guest)).get()).isEmpty());
    EXPECT_TRUE(run(app->privilegedFirestore().collection(u"users/%1/plays"_s.arg(guest)).get()).isEmpty());
}

// A playbook dropped while its load waits (the application closing, a test ending): each step
// still waiting ends at its next check without touching what is gone, and nothing stays suspended.
TEST_F(PlayProviderCloudTest, AProviderDroppedWhileItsLoadWaitsEndsEveryStepCleanly)
{
    // Each case holds the load at a different read; the text beside the key appears only in
    // failure messages.
    const struct {
        QString key;
        const char* waiting;
    } cases[] = {
        {u"plays_"_s, "the list's read, after which the store and the provider check for themselves"},
        {u"tagOrder_"_s, "the tag order's read, after which the store checks for itself"},
        {u"cloudSyncEnabled_"_s, "the cloud-sync flag's read, after which the sync checks for itself"},
    };
    const QString uid = signUp();
    for (const auto& c : cases) {
        // A fresh store for each case, so the count of waiting reads starts from zero. It outlives
        // the provider on purpose, since the held read is still suspended inside it.
        HeldReadStore held;
        held.hold(c.key + uid);
        provider = makeProvider(held, *app);
        bool loaded = false;
        auto loading = flagWhenDone(provider->init(), &loaded);
        ASSERT_TRUE(waitUntil([&] { return held.waiting() == 1; })) << c.waiting;

        // The provider goes while init() is suspended, so whatever resumes after the release has
        // to notice that its owner is gone before it uses it.
        provider.reset();
        held.release();
        // The flag is set only if the task runs to its end, so this fails when a step stays
        // suspended as well as when one ends with an exception.
        EXPECT_TRUE(waitUntil([&] { return loaded; })) << c.waiting;
        // Lets steps that are still queued run while the store exists, before the next case
        // replaces it.
        testing_support::runUntilIdle();
    }
}

} // namespace
