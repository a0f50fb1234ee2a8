/*
 * Keeps the map of take id to file path in memory, backed by the preference store, and deletes
 * take files that are no longer needed. Operations on the map first wait for ensureRead, then work
 * on the shared m_paths and call write after a change. Other operations, or the destruction of the
 * object, can happen during a co_await, so methods that use members after a wait check a QPointer
 * to this first. Files are deleted only through deleteTakeFile, which refuses until setTakesFolder
 * has named a folder.
 */
#include "local_takes.h"

#include <platform/log.h>
#include <platform/preferences/preferences_store.h>
#include <platform/well_formed_text.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, QString> decode(const std::optional<QString>& stored)
{
    QMap<QString, QString> paths;
    if (!stored) {
        return paths;
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not text discards the whole map: a path for one take and a number for
        // another read as no takes at all.
        if (!it.value().isString()) {
            return {};
        }
        paths.insert(it.key(), it.value().toString());
    }
    return paths;
}

} // namespace

LocalTakes::LocalTakes(platform::PreferencesStore& preferences, FileExists fileExists, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_fileExists(std::move(fileExists))
{
    if (!m_fileExists) {
        m_fileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    }
}

QCoro::Task<void> LocalTakes::ensureRead()
{
    if (m_read) {
        co_return;
    }
    QPointer<LocalTakes> self(this);
    // A caller that arrives during the read waits for its end. A second read would finish later
    // and replace m_paths, losing what the first caller had added by then.
    if (m_reading) {
        co_await qCoro(this, &LocalTakes::loaded);
        co_return;
    }
    m_reading = true;
    std::optional<QString> stored;
    try {
        stored = co_await m_preferences.getString(QString::fromUtf16(kPreferenceKey));
    } catch (const std::exception&) {
        stored.reset(); // a failing store reads as an empty map
    }
    if (!self) {
        co_return;
    }
    // The map and the flags are set before the signal, because a waiting operation may resume
    // inside the emit and use m_paths at once. A failed read comes through here too, so waiting
    // callers are released in that case as well.
    m_paths = decode(stored);
    m_read = true;
    m_reading = false;
    emit loaded();
}

QCoro::Task<void> LocalTakes::write()
{
    // The text is built before the wait, so it holds the map as it stands at the call, even if
    // another operation changes m_paths while the store is busy. No member is used after the wait.
    QJsonObject object;
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    try {
        co_await m_preferences.setString(QString::fromUtf16(kPreferenceKey), text);
    } catch (const std::exception&) {
        // Ignored: the next change writes the whole map again.
    }
}

QCoro::Task<void> LocalTakes::remember(QString takeId, QString path)
{
    // Checked before ensureRead, so a bad text fails without the store being read or the map
    // touched.
    for (const auto& [what, text] : {std::pair{u"take id"_s, &takeId}, std::pair{u"path"_s, &path}}) {
        if (!platform::WellFormedText::isWellFormed(*text)) {
            throw platform::PreferencesError(u"The take's %1 %2, which can't be stored"_s.arg(
                what, platform::WellFormedText::fault(*text)));
        }
    }
    QPointer<LocalTakes> self(this);
    co_await ensureRead();
    if (!self) {
        co_return;
    }
    m_paths.insert(takeId, path);
    co_await write();
}

QCoro::Task<void> LocalTakes::forget(QString takeId)
{
    QPointer<LocalTakes> self(this);
    co_await ensureRead();
    // remove returns how many entries it took out; for an unknown id that is 0 and nothing is
    // written.
    if (!self || m_paths.remove(takeId) == 0) {
        co_return;
    }
    co_await write();
}

QCoro::Task<void> LocalTakes::forgetAndDelete(QString takeId)
{
    QPointer<LocalTakes> self(this);
    co_await ensureRead();
    if (!self) {
        co_return;
    }
    // The path has to be copied before remove drops it. The entry goes even when deleteTakeFile
    // refuses, so a file outside the takes folder stays on disk but is no longer remembered.
    const QString path = m_paths.value(takeId);
    if (m_paths.remove(takeId) == 0) {
        co_return;
    }
    deleteTakeFile(path, m_takesFolder);
    co_await write();
}

bool LocalTakes::deleteTakeFile(const QString& path, const QString& takesFolder)
{
    auto refuse = [&path](const QString& why) {
        platform::logLine(u"[LocalTakes] not deleting "_s + path + u": "_s + why);
        return false;
    };
    // These two cases, and a file that is already gone, answer false without a log line; the other
    // refusals are logged with their reason.
    if (path.isEmpty() || takesFolder.isEmpty()) {
        return false;
    }
    const QFileInfo folder(takesFolder);
    const QString canonicalFolder = folder.canonicalFilePath();
    if (canonicalFolder.isEmpty() || !folder.isDir()) {
        return refuse(u"the takes folder is missing"_s);
    }
    const QFileInfo file(path);
    // exists() follows links, so a link whose target is gone reports false. Asking isSymLink() too
    // sends such a link on to the refusal below instead of passing it off as already gone.
    if (!file.exists() && !file.isSymLink()) {
        return false; // already gone
    }
    if (file.isSymLink()) {
        return refuse(u"it is a symbolic link"_s);
    }
    if (!file.isFile()) {
        return refuse(u"it is not a regular file"_s);
    }
    // The folder reached by the path itself must be the takes folder with no link on the way.
    const QString parent = file.absolutePath();
    // The first comparison stops a file in a subfolder, such as film_takes/old/a.mp4. The second
    // compares the real locations behind the paths. A takes folder that is itself a link passes
    // both and is stopped by the third.
    if (QDir::cleanPath(parent) != QDir::cleanPath(folder.absoluteFilePath())
        || QFileInfo(parent).canonicalFilePath() != canonicalFolder || QFileInfo(parent).isSymLink()) {
        return refuse(u"it is outside the takes folder"_s);
    }
    if (!QFile::remove(file.absoluteFilePath())) {
        return refuse(u"the file could not be removed"_s);
    }
    return true;
}

QCoro::Task<LocalTakes::PruneResult> LocalTakes::prune(ReadStandings readStandings, QSet<QString> namedPaths, qint64 nowMs)
{
    QPointer<LocalTakes> self(this);
    PruneResult result;
    co_await ensureRead();
    if (!self) {
        co_return result;
    }
    QHash<QString, TakeStanding> standings;
    // When the reading fails, standings stays empty: the first pass below then removes nothing,
    // but the search for orphans still runs.
    if (readStandings && !m_paths.isEmpty()) {
        try {
            standings = co_await readStandings(m_paths.keys());
        } catch (const std::exception& error) {
            platform::logLine(u"[LocalTakes] reading the takes failed: "_s + QString::fromUtf8(error.what()));
        }
        if (!self) {
            co_return result;
        }
    }
    bool changed = false;
    for (auto it = standings.cbegin(); it != standings.cend(); ++it) {
        const TakeStanding& standing = it.value();
        // The map is asked again because the take may have been forgotten while the standings were
        // read. A take ready for exactly 14 days goes; one ready for 13 days stays.
        if (standing.kind != TakeStanding::Kind::ready || !standing.readySinceMs
            || nowMs - *standing.readySinceMs < kKeepReadyMs || !m_paths.contains(it.key())) {
            continue;
        }
        const QString path = m_paths.value(it.key());
        // deleteTakeFile also answers false for a file that is already gone, hence the second
        // test; such an entry is dropped and counted too. A file that is still there after a
        // refusal keeps its entry, so a later prune can try again.
        if (deleteTakeFile(path, m_takesFolder) || !QFileInfo(path).exists()) {
            m_paths.remove(it.key());
            ++result.localCopiesRemoved;
            changed = true;
        }
    }
    if (!m_takesFolder.isEmpty()) {
        QSet<QString> named;
        // The names are gathered after the last wait before the deletions, so a take remembered
        // while the standings were read is protected. Paths are made absolute to match the folder
        // listing; a relative one would not be found there.
        for (const QString& path : std::as_const(m_paths)) {
            named.insert(QFileInfo(path).absoluteFilePath());
        }
        for (const QString& path : std::as_const(namedPaths)) {
            named.insert(QFileInfo(path).absoluteFilePath());
        }
        const QFileInfoList files =
            QDir(m_takesFolder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& file : files) {
            if (named.contains(file.absoluteFilePath())) {
                continue;
            }
            // A file changed 23 hours ago stays although nothing names it; after 25 hours it goes.
            if (nowMs - file.lastModified().toMSecsSinceEpoch() < kOrphanGraceMs) {
                continue;
            }
            if (deleteTakeFile(file.absoluteFilePath(), m_takesFolder)) {
                ++result.orphansRemoved;
            }
        }
    }
    // Deleting orphans leaves the map as it was, so only dropped entries call for a write.
    if (changed) {
        co_await write();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> LocalTakes::pathFor(QString takeId)
{
    QPointer<LocalTakes> self(this);
    co_await ensureRead();
    if (!self) {
        co_return std::nullopt;
    }
    const auto it = m_paths.constFind(takeId);
    if (it == m_paths.cend()) {
        co_return std::nullopt;
    }
    const QString path = it.value();
    if (m_fileExists(path)) {
        co_return path;
    }
    // A false answer from m_fileExists drops the entry for good, not just for this call. The test
    // is synchronous, so no other operation can change the map between the lookup and this line.
    m_paths.remove(takeId);
    co_await write();
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> LocalTakes::pathsFor(QStringList takeIds)
{
    QPointer<LocalTakes> self(this);
    QMap<QString, QString> found;
    // Each id whose file has gone costs a write of its own in pathFor. If the object is destroyed
    // during a wait, the loop ends and the paths found so far are returned.
    for (const QString& takeId : std::as_const(takeIds)) {
        if (!self) {
            break;
        }
        const std::optional<QString> path = co_await pathFor(takeId);
        if (path) {
            found.insert(takeId, *path);
        }
    }
    co_return found;
}
