/*
 * Checks how an upload job is written to JSON, read back, assigned to a user, paused after a
 * reload and copied with changes. Most tests start from one fully described job, alter a field or
 * two and compare the result. Reading is lenient about absent keys and unknown state words but
 * strict about values of the wrong JSON kind. The stored text is compared byte for byte, so a
 * change to key names, key order or null handling shows up here first.
 */
#include <app/models/film/upload_job.h>
#include <app/models/json_codec.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Bookmark, error, upload token, tape id and take id are left unset on purpose, so the stored form
// has optional fields to write as null. Changing a value here also changes the expected JSON text
// and the expected fraction.
UploadJob sampleJob()
{
    UploadJob job;
    job.id = u"v1"_s;
    job.teamId = u"t1"_s;
    job.gameId = u"g1"_s;
    job.videoId = u"v1"_s;
    job.uploadUrl = u"http://127.0.0.1:1/video/upload/u1?token=x"_s;
    job.fileName = u"game.mp4"_s;
    job.sizeBytes = 20'000'000;
    job.fingerprint = u"game.mp4-20000000-5"_s;
    job.gameTitle = u"vs Eagles"_s;
    job.filePath = u"/films/game.mp4"_s;
    job.bytesSent = 8'388'608;
    job.state = UploadJobState::uploading;
    job.createdAtMs = 1000;
    job.updatedAtMs = 2000;
    job.uid = u"coach-a"_s;
    return job;
}

TEST(UploadJobTest, TheStoredFormHasEveryKeyInOrderWithNulls)
{
    // The expected keys are not in alphabetical order, the order in which QJsonObject keeps its
    // keys, so the encoder has to impose this order itself. Unset fields must appear as null
    // instead of being dropped.
    EXPECT_EQ(encodeJson(sampleJob()),
              QByteArray(R"({"id":"v1","teamId":"t1","gameId":"g1","videoId":"v1",)"
                         R"("uploadUrl":"http://127.0.0.1:1/video/upload/u1?token=x","fileName":"game.mp4",)"
                         R"("sizeBytes":20000000,"fingerprint":"game.mp4-20000000-5","gameTitle":"vs Eagles",)"
                         R"("filePath":"/films/game.mp4","bookmark":null,"bytesSent":8388608,"state":"uploading",)"
                         R"("error":null,"createdAtMs":1000,"updatedAtMs":2000,"uploadToken":null,"tapeId":null,)"
                         R"("takeId":null,"uid":"coach-a"})"));
    // The round trip covers what the text comparison can't: null has to come back as an unset
    // optional, or the jobs would not be equal.
    const auto back = UploadJob::fromJson(sampleJob().toJson());
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back.value(), sampleJob());
}

TEST(UploadJobTest, ReadingGivesDefaultsForMissingKeysAndFailsOnOtherKinds)
{
    // Only the id is needed for a job to read. The fractional size is cut off rather than rounded,
    // 12.9 to 12, and the unknown word "sleeping" falls back to queued instead of failing the
    // read.
    const auto minimal = UploadJob::fromJson(QJsonObject{{u"id"_s, u"x"_s}, {u"sizeBytes"_s, 12.9}, {u"state"_s, u"sleeping"_s}});
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(minimal.value().sizeBytes, 12);
    EXPECT_EQ(minimal.value().state, UploadJobState::queued);
    // A missing team id becomes an empty string because that field is a plain text, while the
    // missing path and user below stay unset.
    EXPECT_EQ(minimal.value().teamId, QString());
    EXPECT_EQ(minimal.value().filePath, std::nullopt);
    EXPECT_EQ(minimal.value().uid, std::nullopt); // stored before jobs had users

    // A missing id or a value of another kind fails the whole read, and the text "12" is not
    // converted to a number. A null team id is accepted in the same way as a missing one.
    const struct {
        QJsonObject json;
        bool ok;
    } cases[] = {
        {QJsonObject{}, false},
        {QJsonObject{{u"id"_s, 5}}, false},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"teamId"_s, QJsonValue()}}, true},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"teamId"_s, 3}}, false},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"bytesSent"_s, u"12"_s}}, false},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"filePath"_s, true}}, false},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"takeId"_s, u"k"_s}}, true},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"uid"_s, u"coach-a"_s}}, true},
        {QJsonObject{{u"id"_s, u"x"_s}, {u"uid"_s, 7}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UploadJob::fromJson(c.json).ok(), c.ok) << QJsonDocument(c.json).toJson().constData();
    }
}

TEST(UploadJobTest, AJobBelongsToItsUserAndAJobOfNobodyToEveryone)
{
    // The owner decides first: a job without one belongs to whoever asks, even when nobody is
    // signed in. A job with an owner needs the same user signed in, so a signed-out session does
    // not get it.
    const struct {
        std::optional<QString> owner;
        std::optional<QString> signedIn;
        bool belongs;
    } cases[] = {
        {u"a"_s, u"a"_s, true},
        {u"a"_s, u"b"_s, false},
        {u"a"_s, std::nullopt, false},
        {std::nullopt, u"b"_s, true},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner.value_or(u"-"_s).toStdString() + " / " + c.signedIn.value_or(u"-"_s).toStdString());
        UploadJob job = sampleJob();
        job.uid = c.owner;
        EXPECT_EQ(job.belongsTo(c.signedIn), c.belongs);
    }
}

TEST(UploadJobTest, RehydratingPausesWhatWasRunningAndChangesNothingElse)
{
    // The loop runs through the finished and stopped states too, since those must come back
    // exactly as stored.
    for (const auto state : {UploadJobState::queued, UploadJobState::uploading, UploadJobState::paused,
                             UploadJobState::failed, UploadJobState::done}) {
        UploadJob job = sampleJob();
        job.state = state;
        const UploadJob back = rehydrate(job);
        // Queued counts as running here, so a job that had not yet sent a byte is paused as well.
        const bool running = state == UploadJobState::queued || state == UploadJobState::uploading;
        EXPECT_EQ(back.state, running ? UploadJobState::paused : state);
        // The update time must stay the stored one; pausing on reload does not count as a change
        // to the job.
        EXPECT_EQ(back.updatedAtMs, job.updatedAtMs);
        EXPECT_EQ(back.bytesSent, job.bytesSent);
    }
}

TEST(UploadJobTest, CopiesFingerprintsAndFractions)
{
    UploadJob job = sampleJob();
    UploadJob::Changes changes;
    changes.error = u"boom"_s;
    // With both a new error and the clear flag set, clearing wins. The flag is needed because an
    // unset error in the changes means "leave it as it is".
    changes.clearError = true;
    EXPECT_EQ(job.copyWith(changes).error, std::nullopt);
    changes.clearError = false;
    EXPECT_EQ(job.copyWith(changes).error, u"boom"_s);
    EXPECT_EQ(job.copyWith({}), job);

    // The fingerprint is name, size and time in milliseconds joined by hyphens. The blanks around
    // the name are trimmed first, so the same file gives the same fingerprint with or without
    // them.
    EXPECT_EQ(fileFingerprint(1700000000123, u"  game.mp4 "_s, 42), u"game.mp4-42-1700000000123"_s);
    EXPECT_DOUBLE_EQ(job.fraction(), 8'388'608.0 / 20'000'000.0);
    // A size of zero must give 0.0 instead of a division by zero.
    job.sizeBytes = 0;
    EXPECT_DOUBLE_EQ(job.fraction(), 0.0);
    // The job still has 8,388,608 bytes sent, far more than 10, so this shows that the fraction is
    // capped at 1.0.
    job.sizeBytes = 10;
    EXPECT_DOUBLE_EQ(job.fraction(), 1.0);
    EXPECT_EQ(upload_job_state::fromWire(u"done"_s), UploadJobState::done);
    // State words match by exact case, so "Done" is unknown and falls back to queued.
    EXPECT_EQ(upload_job_state::fromWire(u"Done"_s), UploadJobState::queued);
}

} // namespace
