#pragma once

#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/document_store.h>

#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace document_testing {

// The document tests run on the storage GRIDWRIGHT_TEST_DOCUMENT_STORAGE names: the SQLite file
// (unset) or "postgres", a database of the program's own PostgreSQL cluster. A test names its
// storage by a file path, as the embedded database does; on PostgreSQL each path stands for a
// fresh database of its own, shared by every engine and database the test opens on that path.
bool onPostgres();
std::unique_ptr<platform::DocumentEngine> openEngine(const QString& filePath, QString* error,
                                                     const platform::Clock* clock = nullptr);
std::shared_ptr<platform::DocumentDatabase> openDatabase(const QString& filePath, QString* error,
                                                         platform::DocumentDatabase::Options options = {});
// The storage under test for `filePath`, opened by itself (for a DocumentDatabase's openStorage).
std::unique_ptr<platform::DocumentStorage> openStorage(const QString& filePath, QString* error);
// The options that make a DocumentDatabase open the storage under test for `filePath`.
platform::DocumentDatabase::Options storageOptions(const QString& filePath,
                                                   platform::DocumentDatabase::Options options = {});

// For tests of the SQLite file itself (its format, its damage, its locks).
#define SKIP_UNLESS_SQLITE_FILE()                                                                                      \
    if (document_testing::onPostgres()) {                                                                              \
        GTEST_SKIP() << "the SQLite file's own behaviour";                                                             \
    }

// How a task ended: whether it finished in time, and the BackendError it failed with.
template <typename T>
struct TaskOutcome {
    bool done = false;
    QString code;
    QString failure;
    std::optional<T> value;
};

namespace detail {

template <typename T>
using OutcomeValue = std::conditional_t<std::is_void_v<T>, bool, T>;

template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<OutcomeValue<T>>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const platform::BackendError& error) {
        out->code = error.code();
        out->failure = error.code() + u": " + error.message();
    }
    out->done = true;
}

} // namespace detail

// Runs a task on the event loop until it ends or the time-out passes.
template <typename T>
TaskOutcome<detail::OutcomeValue<T>> documentOutcomeOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto state = std::make_shared<TaskOutcome<detail::OutcomeValue<T>>>();
    auto running = detail::collect<T>(std::move(task), state);
    testing_support::waitUntil([&state] { return state->done; }, timeoutMs);
    return *state;
}

// Answers a task's value; a failure or time-out fails the test.
template <typename T>
T valueOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    const auto outcome = documentOutcomeOf(std::move(task), timeoutMs);
    EXPECT_TRUE(outcome.done) << "the task did not finish";
    EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    return outcome.value.value_or(T());
}

// Runs a task that gives nothing; false (and a test failure) when it failed or hung.
bool succeeds(QCoro::Task<void> task, int timeoutMs = 10000);

// The code of the BackendError a task failed with: empty text when it succeeded, "<timeout>"
// when it did not finish.
template <typename T>
QString failureCode(QCoro::Task<T> task, int timeoutMs = 10000)
{
    const auto outcome = documentOutcomeOf(std::move(task), timeoutMs);
    return outcome.done ? outcome.code : QStringLiteral("<timeout>");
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
