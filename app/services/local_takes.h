#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace platform {
class PreferencesStore;
}

// Where the file of each recorded take lies on this computer, so that a take can be played and
// managed here until the video service has processed it. The map of take id to path is read once
// from the preference "film_local_takes_v1" (a JSON object of texts; anything else reads as an
// empty map) and kept in memory; every change stores the whole map again. The preference store's
// failures are ignored: a bad stored value is replaced by the next write.
//
// Operations are not serialised; they share the one map, and each write stores the map as it is
// when the write runs, so concurrent operations never lose each other's changes in memory.
class LocalTakes : public QObject {
    Q_OBJECT

public:
    static constexpr char16_t kPreferenceKey[] = u"film_local_takes_v1";
    // A take ready this long plays from the video service: its local copy goes.
    static constexpr qint64 kKeepReadyMs = 14LL * 24 * 60 * 60 * 1000;
    // A file in the takes folder younger than this is never taken for an orphan (a take may be
    // between its recording and its entry here).
    static constexpr qint64 kOrphanGraceMs = 24LL * 60 * 60 * 1000;

    // What pruning knows of a stored take.
    struct TakeStanding {
        enum class Kind { working, ready, failed };
        Kind kind = Kind::working;
        // When it became ready (its creation when that was not stored); none: never ready.
        std::optional<qint64> readySinceMs;
    };
    // The standings of the takes that could be read; a take left out is not touched.
    using ReadStandings = std::function<QCoro::Task<QHash<QString, TakeStanding>>(QStringList takeIds)>;

    struct PruneResult {
        int localCopiesRemoved = 0;
        int orphansRemoved = 0;
        bool operator==(const PruneResult&) const = default;
    };

    using FileExists = std::function<bool(const QString& path)>;

    // `fileExists` is asked synchronously whether a remembered file is still there (a plain file
    // test when empty). The store must outlive this object.
    explicit LocalTakes(platform::PreferencesStore& preferences, FileExists fileExists = {}, QObject* parent = nullptr);

    // The folder whose files may be deleted (the documents' "film_takes"); until it is set, no file
    // is deleted.
    void setTakesFolder(QString folder) { m_takesFolder = std::move(folder); }
    const QString& takesFolder() const { return m_takesFolder; }

    // Fails with platform::PreferencesError, remembering nothing, when the id or the path is not
    // well-formed text (platform::WellFormedText), which no store keeps as it is.
    QCoro::Task<void> remember(QString takeId, QString path);
    QCoro::Task<void> forget(QString takeId);
    // Forgets the take and deletes its file when deleteTakeFile allows it.
    QCoro::Task<void> forgetAndDelete(QString takeId);

    // Deletes `path` when it is a regular file directly inside `takesFolder`, reached through no
    // symbolic link (neither the file nor its folder); answers whether it deleted it. Anything else
    // is left alone and logged.
    static bool deleteTakeFile(const QString& path, const QString& takesFolder);

    // Keeps the takes folder from growing without end: the local copy of a take ready for
    // kKeepReadyMs or more is deleted and forgotten, and a file of the folder that no entry and no
    // path of `namedPaths` (queued uploads, a recording) names is deleted once older than
    // kOrphanGraceMs. Takes still uploading or processing, and takes that could not be read, are
    // never touched. Hidden files (a recording in progress) and links are left alone.
    QCoro::Task<PruneResult> prune(ReadStandings readStandings, QSet<QString> namedPaths, qint64 nowMs);
    // The path, or nothing; an entry whose file has gone is forgotten on the way.
    QCoro::Task<std::optional<QString>> pathFor(QString takeId);
    // The ids that still have a file, with their paths, asked one after another.
    QCoro::Task<QMap<QString, QString>> pathsFor(QStringList takeIds);

signals:
    void loaded();

private:
    QCoro::Task<void> ensureRead();
    QCoro::Task<void> write();

    platform::PreferencesStore& m_preferences;
    FileExists m_fileExists;
    QString m_takesFolder;
    QMap<QString, QString> m_paths;
    bool m_read = false;
    bool m_reading = false;
};
