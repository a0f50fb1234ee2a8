#include "local_takes.h"

#include <platform/preferences/preferences_store.h>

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
    m_paths = decode(stored);
    m_read = true;
    m_reading = false;
    emit loaded();
}

QCoro::Task<void> LocalTakes::write()
{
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
    if (!self || m_paths.remove(takeId) == 0) {
        co_return;
    }
    co_await write();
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
    m_paths.remove(takeId);
    co_await write();
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> LocalTakes::pathsFor(QStringList takeIds)
{
    QPointer<LocalTakes> self(this);
    QMap<QString, QString> found;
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
