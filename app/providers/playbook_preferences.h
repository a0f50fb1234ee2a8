#pragma once

#include <app/providers/user_scope.h>

#include <platform/preferences/preferences_store.h>

#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct Play;

namespace platform {
class Clock;
}

// The playbook's values in the preferences store, under keys scoped to the signed-in user: the
// stored key is the base key followed by "_" and the user id, or the bare base key while nobody is
// signed in. It holds that user, with a generation that every change of user advances (UserScope),
// and writes nothing for a scope that is stale. It guards what is stored: a value that does not read
// is copied aside before anything may replace it, and a value that could not be read at all is not
// replaced unseen.
class PlaybookPreferences : public QObject {
    Q_OBJECT

public:
    PlaybookPreferences(platform::PreferencesStore& store, platform::Clock& clock, QObject* parent = nullptr);

    platform::PreferencesStore& store() const { return m_store; }

    const std::optional<QString>& userId() const { return m_uid; }
    UserScope scope() const { return UserScope{m_generation, m_uid}; }
    bool isCurrent(const UserScope& scope) const { return scope.generation == m_generation; }
    // Makes `uid` the user, which makes every earlier scope stale; false, changing nothing, when it
    // already is the user.
    bool setUser(std::optional<QString> uid);
    // Forgets which stored values could not be read; the next load reads them again.
    void forgetUnreadable() { m_unreadableKeys.clear(); }

    // "<base>_<uid>" while signed in, else the base key.
    static QString scopedKey(const UserScope& scope, QLatin1StringView baseKey);

    // Reads the scoped key. With a user signed in and nothing there, a value found under the bare
    // key is moved to the scoped key and answered: data stored before accounts existed goes to the
    // first user who signs in.
    QCoro::Task<std::optional<platform::PreferenceValue>> readCarryingOver(UserScope scope, QLatin1StringView baseKey);
    // A stored JSON list: nothing when none is stored or the user changed meanwhile. A list that does
    // not read is kept aside, logged and reported as PlayStoreError. `carryOver` reads as
    // readCarryingOver does. Defined for the playbook's item types.
    template <typename T>
    QCoro::Task<std::optional<QList<T>>> readList(UserScope scope, QLatin1StringView baseKey, bool carryOver);
    // A stored list as read: its items, and the JSON text each was read from or the store's
    // reference to that text (see PreferencesStore::readJsonList); none when they are not known.
    template <typename T>
    struct StoredList {
        QList<T> items;
        QList<QByteArray> texts;
    };
    // readList() with the text of each item, which a later write of the unchanged items hands back
    // to the store (see PreferencesStore::readJsonList). The items are decoded on the store's threads.
    template <typename T>
    QCoro::Task<std::optional<StoredList<T>>> readStoredList(UserScope scope, QLatin1StringView baseKey, bool carryOver);
    // The first `count` plays of the play list stored under the scoped key, decoded on the store's
    // threads without reading the others: what a grid shows while the whole list is read. Nothing
    // when the store cannot read part of a list, holds no such list, an element does not read (the
    // whole read reports it) or the user changed meanwhile. Never fails.
    QCoro::Task<std::optional<QList<Play>>> readPlaysHead(UserScope scope, QLatin1StringView baseKey, qsizetype count);
    // One value of a write: the text to store under a base key, or nothing to remove the key; or a
    // JSON list given as the texts of its elements.
    struct Value {
        QLatin1StringView baseKey;
        std::optional<QString> text;
        std::optional<platform::JsonListElements> elements = std::nullopt;
    };
    // Writes the values under the scoped keys in one batch of the store: every one of them, or, when
    // it throws, none. A stale scope writes nothing (each dropped key is logged). A stored value that
    // could not be read when it was loaded is first copied aside; when that fails, the write fails
    // rather than lose it.
    QCoro::Task<void> write(UserScope scope, QList<Value> values);
    // Changes one element of a list stored element by element under the scoped key, at the cost of
    // that element (see PreferencesStore::replaceListElement). False, writing nothing, when the
    // store does not hold the list as `change` describes it or holds a value that could not be read
    // at load: the caller then writes the whole list with write(). A stale scope writes nothing (the
    // key is logged) and answers true: nothing more is to be written.
    QCoro::Task<bool> writeListElement(UserScope scope, QLatin1StringView baseKey, platform::ListElementChange change);
    // write() of one value.
    QCoro::Task<void> writeText(UserScope scope, QLatin1StringView baseKey, QString text);
    QCoro::Task<void> remove(UserScope scope, QLatin1StringView baseKey);

    static void logDroppedWrite(const QString& key);

private:
    // The value under the scoped key handed to `read` as readList reads it (see
    // PreferencesStore::readText); missing when none is stored or the scope went stale.
    QCoro::Task<platform::TextRead> _readStoredText(UserScope scope, QLatin1StringView baseKey, bool carryOver,
                                                    platform::TextReader read, platform::ElementsReader readElements);
    // The carrying over of readCarryingOver() once the scoped key was found empty.
    QCoro::Task<std::optional<platform::PreferenceValue>> _carryOver(UserScope scope, QLatin1StringView baseKey);
    // Keeps a value that does not read aside, then fails with the reason.
    QCoro::Task<void> _rejectUnreadable(QString key, platform::PreferenceValue value, QString reason);
    // Copies an unreadable stored value under a backup key; false when that failed.
    QCoro::Task<bool> _keepUnreadable(QString key, platform::PreferenceValue value, QString reason);
    // Before `key` is replaced: copies aside what is stored there when it could not be read at load
    // (see write()). False when the scope went stale meanwhile.
    QCoro::Task<bool> _keepBeforeReplacing(UserScope scope, QString key);

    platform::PreferencesStore& m_store;
    platform::Clock& m_clock;
    std::optional<QString> m_uid;
    quint64 m_generation = 0;
    // Stored keys whose value could not be read at load and has not been copied aside yet.
    QSet<QString> m_unreadableKeys;
};
