/*
 * Sets up a PlayProvider on test doubles for storage, time and identifiers, and gives derived
 * tests helpers to fill the store, run coroutines to their end and read back what was written.
 * Helpers that prepare or inspect data go straight to the inner store, while the provider works
 * through the gated one around it. A test usually puts its lists first and signs in afterwards,
 * and can call recreate to imitate a restart on the same data.
 */
#pragma once

#include <app/models/json_codec.h>
#include <app/providers/play_provider.h>

#include <tests/app/providers/gated_preferences_store.h>
#include <tests/support/test_support.h>

#include <tests/support/doubles/fake_clock.h>
#include <platform/uuid_source.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A playbook store on an in-memory preferences store whose writes a test can hold, with a fake
// clock and sequential identifiers.
class PlayProviderTest : public ::testing::Test {
protected:
    static constexpr qint64 kHourMs = 3'600'000;
    // Comes to 86,400,000. The 64-bit type matters for longer spans: 30 days are 2,592,000,000 ms,
    // more than a 32-bit int can hold.
    static constexpr qint64 kDayMs = 24 * kHourMs;

    PlayProviderTest() { recreate(); }

    // Replaces the provider but keeps store, clock and identifier source. The spy must be rebuilt
    // after it, since the old one listens to the provider that has just been destroyed.
    void recreate()
    {
        provider = std::make_unique<PlayProvider>(preferences, clock, uuids);
        changes = std::make_unique<QSignalSpy>(provider.get(), &PlayProvider::changed);
    }

    platform::FakePreferencesStore& stored() { return preferences.inner(); }

    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // after the failure is recorded.
    void run(QCoro::Task<void> task) { ASSERT_TRUE(testing_support::runTask(std::move(task))); }
    // Runs a task that answers a value; nothing when it failed or hung (reported at the caller).
    template <typename T>
    std::optional<T> run(QCoro::Task<T> task)
    {
        return testing_support::runTask(std::move(task));
    }

    // The failure text of a task, empty when it succeeded.
    QString failure(QCoro::Task<void> task)
    {
        // A task that never finishes gives no value and becomes "timed out", so a hang cannot be
        // mistaken for the empty text of success.
        return testing_support::runTask(testing_support::failureOf(std::move(task))).value_or(QStringLiteral("timed out"));
    }

    void signIn(const QString& uid) { run(provider->setSignedInUser(uid)); }

    void putText(const QString& key, const QByteArray& text) { stored().put(key, QString::fromUtf8(text)); }

    template <typename T>
    void putList(const QString& key, const QList<T>& items)
    {
        putText(key, encodeJsonList(items));
    }

    QJsonArray storedArray(const QString& key)
    {
        const std::optional<QString> text = stored().storedString(key);
        // A missing key, text that does not parse and JSON that is not an array all give an empty
        // array, so an empty result alone does not prove that an empty list was stored.
        return text ? QJsonDocument::fromJson(text->toUtf8()).array() : QJsonArray();
    }

    QStringList storedIds(const QString& key)
    {
        QStringList ids;
        for (const QJsonValue& item : storedArray(key)) {
            // An item without a text id adds an empty string, so the result stays as long as the
            // stored array.
            ids.append(item.toObject().value(QStringLiteral("id")).toString());
        }
        return ids;
    }

    QStringList writtenKeys()
    {
        // Has one entry per recorded write, so a key written twice appears twice.
        QStringList keys;
        for (const auto& write : stored().writes()) {
            keys.append(write.key);
        }
        return keys;
    }

    // Reads the fake clock, so stamps made before and after a test advances it differ by exactly
    // that step.
    LocalDateTime now() const { return LocalDateTime::now(clock); }

    Play makePlay(const QString& id, const QString& name, PlayType type = PlayType::play, QList<PlayTag> tags = {})
    {
        // The caller chooses the id, which leaves the sequential source untouched for the
        // provider's own use.
        Play play(id, now());
        play.name = name;
        play.type = type;
        play.tags = std::move(tags);
        return play;
    }

    static QStringList idsOf(const QList<Play>& plays)
    {
        QStringList ids;
        for (const Play& play : plays) {
            ids.append(play.id);
        }
        return ids;
    }

    static QStringList namesOf(const QList<Play>& plays)
    {
        QStringList names;
        for (const Play& play : plays) {
            names.append(play.name);
        }
        return names;
    }

    static QStringList namesOf(const QList<PlayTag>& tags)
    {
        QStringList names;
        for (const PlayTag& tag : tags) {
            names.append(tag.name);
        }
        return names;
    }

    // The provider is built from the three members above it, so they must stay declared first:
    // members are destroyed in reverse order, and the provider then goes before what it was given.
    GatedPreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
    std::unique_ptr<QSignalSpy> changes;
};
