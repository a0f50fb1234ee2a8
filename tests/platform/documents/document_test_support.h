#pragma once

#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_store.h>

#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace document_testing {

// Runs a task on the event loop and answers its value; a failure or time-out fails the test.
template <typename T>
T valueOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    struct State {
        std::optional<T> value;
        QString failure;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(inner);
        } catch (const platform::BackendError& error) {
            out->failure = error.code() + u": " + error.message();
        }
        out->done = true;
    }(std::move(task), state);
    testing_support::waitUntil([&state] { return state->done; }, timeoutMs);
    EXPECT_TRUE(state->done) << "the task did not finish";
    EXPECT_TRUE(state->failure.isEmpty()) << state->failure.toStdString();
    return state->value.value_or(T());
}

// Runs a task that gives nothing; false (and a test failure) when it failed or hung.
bool succeeds(QCoro::Task<void> task, int timeoutMs = 10000);

// Runs a task and answers the code of the BackendError it failed with: empty text when it
// succeeded, "<timeout>" when it did not finish.
template <typename T>
QString failureCode(QCoro::Task<T> task, int timeoutMs = 10000)
{
    struct State {
        QString code;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> out) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const platform::BackendError& error) {
            out->code = error.code();
        }
        out->done = true;
    }(std::move(task), state);
    testing_support::waitUntil([&state] { return state->done; }, timeoutMs);
    return state->done ? state->code : QStringLiteral("<timeout>");
}

// A database in a fresh temporary file, with stores for a signed-in user, for nobody, and a
// privileged one that seeds and inspects data past the access rules.
class TestDatabase {
public:
    TestDatabase();

    const QString& filePath() const { return m_filePath; }
    const std::shared_ptr<platform::DocumentDatabase>& database() const { return m_database; }
    // A store whose caller is the user `uid` (nobody when empty).
    platform::DocumentStore storeFor(const QString& uid) const;
    const platform::DocumentStore& admin() const { return m_admin; }

    // Opens a second backend instance on the same file (another "device" or process).
    std::shared_ptr<platform::DocumentDatabase> openAnother() const;
    // Closes and reopens the database (what a restart does).
    void reopen();

    // Reads a document past the rules; an empty map when it does not exist.
    QVariantMap read(const QString& path) const;
    bool exists(const QString& path) const;
    void seed(const QString& path, const QVariantMap& data) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_filePath;
    std::shared_ptr<platform::DocumentDatabase> m_database;
    platform::DocumentStore m_admin;
};

} // namespace document_testing
