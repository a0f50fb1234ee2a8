#pragma once

#include <platform/preferences/preferences_store.h>

#include <QString>

#include <memory>

namespace platform {

class PreferencesConnection;
template <typename Connection>
class SqliteWorker;

// The preferences store on one SQLite file.
//
// Each key holds one value together with its kind (text, bool, integer, real, list of texts), so
// a read of another kind fails instead of guessing. Keys are compared exactly: any character is
// allowed and "/" has no meaning. Every write, remove or batch is one transaction committed with a
// full sync, so a crash or power cut leaves either the old values or the new ones, never a mix, and
// a write that reported success survives. A JSON list written element by element
// (PreferenceChange::listElements) is kept so (PreferenceElements): writing it again stores only the
// elements that changed, and it reads back as the same text.
//
// The file is worked on by the store's SqliteWorker ("preferences-store"), one operation at a time
// in the order they were started (a read started after a write sees it); answers come back on the
// event loop of the thread that made the store. A file that cannot be opened or is not a database makes every operation fail
// with a PreferencesError naming the file; the file is left as it is. A file of an earlier layout
// is moved to the current one when it is opened, in one transaction (PreferencesSchema); when it
// cannot be (it is read-only, or another writer holds it) the store works on it as it is. The store can be destroyed
// with operations in flight: they still complete, and their answers still arrive.
class SqlitePreferencesStore final : public PreferencesStore {
public:
    // Opens (creating when needed) the database at `path`. Opening happens on the worker thread;
    // a failure shows as the PreferencesError of each operation, which retries the opening.
    // `busyTimeoutMs` bounds how long a write waits for another process holding the file.
    explicit SqlitePreferencesStore(QString path, int busyTimeoutMs = 5000);
    ~SqlitePreferencesStore() override;
    SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
    SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;

    // "preferences.sqlite" in the application's data folder (QStandardPaths::AppDataLocation).
    static QString defaultPath();

    const QString& path() const { return m_path; }

    QCoro::Task<std::optional<PreferenceValue>> value(QString key) override;
    QCoro::Task<void> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<void> remove(QString key) override;
    // One transaction for the whole batch, committed with a full sync like a single write.
    QCoro::Task<void> writeBatch(QList<PreferenceChange> changes) override;
    QCoro::Task<QStringList> keys() override;
    // One row updated (or added at the end) in one transaction with a full sync.
    QCoro::Task<bool> replaceListElement(QString key, ListElementChange change) override;
    // The reader runs on the store's worker, on the stored bytes themselves, and may split its
    // work over helper threads of the store.
    QCoro::Task<TextRead> readText(QString key, TextReader read) override;
    // A list kept element by element is handed to `readElements` as the store holds it, without
    // making its text.
    QCoro::Task<TextRead> readJsonList(QString key, TextReader read, ElementsReader readElements) override;
    // One query for the first rows of the list; `readHead` runs on the store's worker.
    QCoro::Task<bool> readJsonListHead(QString key, qsizetype count, ElementsReader readHead) override;

private:
    QString m_path;
    std::unique_ptr<SqliteWorker<PreferencesConnection>> m_worker;
};

} // namespace platform
