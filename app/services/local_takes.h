#pragma once

#include <QMap>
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

    using FileExists = std::function<bool(const QString& path)>;

    // `fileExists` is asked synchronously whether a remembered file is still there (a plain file
    // test when empty). The store must outlive this object.
    explicit LocalTakes(platform::PreferencesStore& preferences, FileExists fileExists = {}, QObject* parent = nullptr);

    QCoro::Task<void> remember(QString takeId, QString path);
    QCoro::Task<void> forget(QString takeId);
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
    QMap<QString, QString> m_paths;
    bool m_read = false;
    bool m_reading = false;
};
