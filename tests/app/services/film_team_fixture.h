#pragma once

#include <app/services/film_service_exception.h>
#include <app/services/film_stream.h>
#include <tests/app/support/cloud_test_app.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>

#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

// A film team on an embedded backend: "owner" owns team T1 (by the team's ownerId), "coach" and
// "player" are its members with those roles, "outsider" owns team T2. What only the backend
// writes (teams, members, clips, videos, takes) is set up through the backend's privileged store;
// everything else goes through the film services as the signed-in user, under the access rules.
class FilmTeamFixture : public ::testing::Test {
protected:
    FilmTeamFixture() = default;
    // A backend whose server time is `clock`'s (the system clock when null).
    explicit FilmTeamFixture(platform::Clock* clock)
        : m_cloud([clock](platform::CloudApp::Options& options) { options.clock = clock; })
    {
    }

    // What a refusal by the access rules fails with, as failure() gives it.
    static inline const QString kDenied =
        QStringLiteral("permission-denied|permission-denied: Missing or insufficient permissions.");

    // A cut of team T1 as the backend would store it.
    static QVariantMap cutData(const QString& gameId, double start, double end,
                               const QString& videoId = QStringLiteral("v1"))
    {
        return {{QStringLiteral("teamId"), QStringLiteral("T1")}, {QStringLiteral("gameId"), gameId},
                {QStringLiteral("videoId"), videoId},             {QStringLiteral("startSec"), start},
                {QStringLiteral("endSec"), end},                  {QStringLiteral("name"), QString()},
                {QStringLiteral("tags"), QVariantList()}};
    }

    // A stored timestamp `ms` milliseconds after the epoch.
    static QVariant timestampAt(qint64 ms) { return QVariant::fromValue(platform::Timestamp::fromMSecs(ms)); }

    void SetUp() override
    {
        for (const char* name : {"outsider", "player", "coach", "owner"}) {
            const QString uid = m_cloud.signUp(QString::fromLatin1(name) + QStringLiteral("@example.com"));
            m_uids.insert(QString::fromLatin1(name), uid);
        }
        seed(QStringLiteral("teams/T1"), {{QStringLiteral("ownerId"), uid("owner")}, {QStringLiteral("name"), QStringLiteral("Hawks")}});
        seed(QStringLiteral("teams/T2"), {{QStringLiteral("ownerId"), uid("outsider")}, {QStringLiteral("name"), QStringLiteral("Owls")}});
        seed(QStringLiteral("teams/T1/members/") + uid("coach"),
             {{QStringLiteral("uid"), uid("coach")}, {QStringLiteral("role"), QStringLiteral("coach")}});
        seed(QStringLiteral("teams/T1/members/") + uid("player"),
             {{QStringLiteral("uid"), uid("player")}, {QStringLiteral("role"), QStringLiteral("player")}});
        // Signed in as the owner until a test says otherwise.
    }

    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }
    void signInAs(const char* name) { m_cloud.signIn(QString::fromLatin1(name) + QStringLiteral("@example.com")); }
    void signOut() { m_cloud.signOut(); }

    platform::CloudApp& app() { return m_cloud.app(); }
    platform::DocumentStore backend() { return m_cloud.app().privilegedFirestore(); }

    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(backend().doc(path).set(data))) << path.toStdString();
    }
    // Many documents, in batches the database takes.
    void seedMany(const QList<QPair<QString, QVariantMap>>& documents)
    {
        for (qsizetype start = 0; start < documents.size(); start += 400) {
            platform::WriteBatch batch = backend().batch();
            for (const auto& [path, data] : documents.mid(start, 400)) {
                batch.set(backend().doc(path), data);
            }
            ASSERT_TRUE(testing_support::runTask(batch.commit()));
        }
    }
    QVariantMap read(const QString& path)
    {
        return testing_support::runTask(backend().doc(path).get()).value_or(platform::DocumentSnapshot()).data();
    }
    bool exists(const QString& path)
    {
        return testing_support::runTask(backend().doc(path).get()).value_or(platform::DocumentSnapshot()).exists();
    }
    int count(const QString& collection)
    {
        return int(testing_support::runTask(backend().collection(collection).get()).value_or(platform::QuerySnapshot()).size());
    }

    // Runs a task; its value, or a test failure.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        std::optional<Outcome<T>> outcome = testing_support::runTask(capture(std::move(task)));
        EXPECT_TRUE(outcome.has_value()) << "the task did not finish";
        if (!outcome) {
            return T();
        }
        EXPECT_TRUE(outcome->error.isEmpty()) << outcome->error.toStdString();
        return outcome->value.value_or(T());
    }
    void run(QCoro::Task<void> task) { EXPECT_EQ(failure(std::move(task)), QString()); }

    // The FilmServiceException a task failed with as "code|text"; empty when it succeeded.
    template <typename T>
    QString failure(QCoro::Task<T> task)
    {
        std::optional<Outcome<T>> outcome = testing_support::runTask(capture(std::move(task)));
        return outcome ? outcome->error : QStringLiteral("<timeout>");
    }
    QString failure(QCoro::Task<void> task) { return failure(asBool(std::move(task))); }

    CloudTestApp m_cloud;
    QHash<QString, QString> m_uids;

private:
    template <typename T>
    struct Outcome {
        std::optional<T> value;
        QString error;
    };

    template <typename T>
    static QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
    {
        Outcome<T> outcome;
        try {
            outcome.value = co_await std::move(task);
        } catch (const FilmServiceException& error) {
            outcome.error = error.code() + QStringLiteral("|") + error.text();
        } catch (const std::exception& error) {
            outcome.error = QStringLiteral("other|") + QString::fromUtf8(error.what());
        }
        co_return outcome;
    }
    static QCoro::Task<bool> asBool(QCoro::Task<void> task)
    {
        co_await std::move(task);
        co_return true;
    }
};

// Collects what a stream delivers.
template <typename T>
struct StreamRecorder {
    QList<T> values;
    QStringList errors;

    film_stream::OnValue<T> onValue()
    {
        return [this](const T& value) { values.append(value); };
    }
    film_stream::OnError onError()
    {
        return [this](const FilmServiceException& error) { errors.append(error.code()); };
    }
};
