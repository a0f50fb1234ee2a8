#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <variant>

namespace platform {

// A failed read or write of the preferences store: a read of the wrong kind, or storage that
// could not be read or written. what() is the reason, fit for a log line.
class PreferencesError : public std::runtime_error {
public:
    explicit PreferencesError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One stored value: text, bool, integer, real or list of texts.
using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

// The local key-value preferences store. Keys are arbitrary text (no grouping on "/").
//
// Every operation answers asynchronously on the event loop. Reads answer nothing for a missing
// key and throw PreferencesError when the stored value is of another kind or cannot be read.
// Writes and removes are atomic (a crash never leaves half a value) and throw PreferencesError
// when they fail; then nothing changed.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual QCoro::Task<std::optional<PreferenceValue>> value(QString key) = 0;
    virtual QCoro::Task<void> setValue(QString key, PreferenceValue value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<QStringList> keys() = 0;

    // Typed reads: nothing when missing, PreferencesError when the stored kind differs.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    QCoro::Task<std::optional<double>> getDouble(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);

    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> setBool(QString key, bool value);
    QCoro::Task<void> setInt(QString key, qint64 value);
    QCoro::Task<void> setDouble(QString key, double value);
    QCoro::Task<void> setStringList(QString key, QStringList value);
};

} // namespace platform
