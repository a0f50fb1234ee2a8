#include "playbook_preferences.h"

#include <app/models/defense_template.h>
#include <app/models/deleted_item.h>
#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>
#include <app/providers/play_store_error.h>
#include <app/services/cloud_error_text.h>

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/stopped_clock.h>

#include <QPointer>

using namespace Qt::StringLiterals;
using platform::logLine;
using platform::PreferenceValue;

namespace {

// Backups of unreadable stored values sit beside them: "<key>.unreadable", then "-2", "-3"...
constexpr int kMaxBackups = 50;

} // namespace

PlaybookPreferences::PlaybookPreferences(platform::PreferencesStore& store, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
}

bool PlaybookPreferences::setUser(std::optional<QString> uid)
{
    if (uid == m_uid) {
        return false;
    }
    m_uid = std::move(uid);
    ++m_generation;
    return true;
}

QString PlaybookPreferences::scopedKey(const UserScope& scope, QLatin1StringView baseKey)
{
    return scope.uid ? QString(baseKey) + u'_' + *scope.uid : QString(baseKey);
}

void PlaybookPreferences::logDroppedWrite(const QString& key)
{
    logLine(u"[PlayProvider] Dropped the write of \"%1\": the signed-in user changed"_s.arg(key));
}

QCoro::Task<std::optional<PreferenceValue>> PlaybookPreferences::readCarryingOver(UserScope scope,
                                                                                   QLatin1StringView baseKey)
{
    QPointer<PlaybookPreferences> self(this);
    std::optional<PreferenceValue> value = co_await m_store.value(scopedKey(scope, baseKey));
    if (value || !scope.uid || !self || !isCurrent(scope)) {
        co_return value;
    }
    co_return co_await _carryOver(scope, baseKey);
}

QCoro::Task<std::optional<PreferenceValue>> PlaybookPreferences::_carryOver(UserScope scope, QLatin1StringView baseKey)
{
    QPointer<PlaybookPreferences> self(this);
    platform::PreferencesStore& store = m_store;
    const QString key = scopedKey(scope, baseKey);
    const QString bareKey(baseKey);
    std::optional<PreferenceValue> legacy = co_await store.value(bareKey);
    if (!legacy || !self || !isCurrent(scope)) {
        co_return std::nullopt;
    }
    // Moved in one batch, so that the value is under one of the keys whatever happens. It is now
    // that user's, whoever is signed in by the time the write is done.
    QList<platform::PreferenceChange> move;
    move.append(platform::PreferenceChange{.key = key, .value = *legacy});
    move.append(platform::PreferenceChange{.key = bareKey, .value = std::nullopt});
    co_await store.writeBatch(std::move(move));
    co_return legacy;
}

QCoro::Task<platform::TextRead> PlaybookPreferences::_readStoredText(UserScope scope, QLatin1StringView baseKey,
                                                                     bool carryOver, platform::TextReader read,
                                                                     platform::ElementsReader readElements)
{
    using Outcome = platform::TextRead::Outcome;
    QPointer<PlaybookPreferences> self(this);
    const QString key = scopedKey(scope, baseKey);
    platform::TextRead stored;
    try {
        stored = co_await m_store.readJsonList(key, read, std::move(readElements));
        if (carryOver && stored.outcome == Outcome::missing && scope.uid && self && isCurrent(scope)) {
            std::optional<PreferenceValue> legacy = co_await _carryOver(scope, baseKey);
            if (legacy) {
                const QString* text = std::get_if<QString>(&*legacy);
                if (text && read(text->toUtf8(), platform::runPartsInOrder)) {
                    stored = platform::TextRead{.outcome = Outcome::read, .value = std::nullopt};
                } else {
                    stored = platform::TextRead{.outcome = Outcome::unread, .value = std::move(legacy)};
                }
            }
        }
    } catch (const platform::PreferencesError&) {
        // Whatever is stored there could not be seen, so nothing may replace it unseen.
        if (self && isCurrent(scope)) {
            m_unreadableKeys.insert(key);
        }
        throw;
    }
    if (!self || !isCurrent(scope)) {
        co_return platform::TextRead{};
    }
    if (stored.outcome == Outcome::missing) {
        m_unreadableKeys.remove(key);
    }
    co_return stored;
}

namespace {

// A play stored without its time of change reads with the time of the load (every defaulted time
// of one load is the same instant of the stopped clock). Its stored text is not remembered, so the
// next write of the list stores that time with it, as writing the whole list used to, and the play
// keeps one time from then on instead of taking the time of each load.
template <typename T>
void _forgetTextsOfDefaultedTimes(const QList<T>& items, QList<QByteArray>& texts, const platform::Clock& now)
{
    if constexpr (std::is_same_v<T, Play>) {
        if (texts.size() != items.size()) {
            return;
        }
        const LocalDateTime loadTime = LocalDateTime::now(now);
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).updatedAt == loadTime) {
                texts[i].clear();
            }
        }
    } else {
        Q_UNUSED(items);
        Q_UNUSED(texts);
        Q_UNUSED(now);
    }
}

} // namespace

template <typename T>
QCoro::Task<std::optional<PlaybookPreferences::StoredList<T>>>
PlaybookPreferences::readStoredList(UserScope scope, QLatin1StringView baseKey, bool carryOver)
{
    // The readers may run on the store's threads: they get the time as it is now rather than the
    // clock, and leave what they decoded here, to be taken once the read has answered.
    struct Decoded {
        std::optional<JsonReadResult<QList<T>>> items;
        QList<QByteArray> texts;
    };
    auto decoded = std::make_shared<Decoded>();
    const platform::StoppedClock now(m_clock);
    platform::TextReader reader = [decoded, now](QByteArrayView utf8, const platform::PartRunner& runParts) {
        decoded->items.emplace(decodeJsonListInParts<T>(utf8, now, runParts, &decoded->texts));
        if (decoded->items->ok()) {
            _forgetTextsOfDefaultedTimes(decoded->items->value(), decoded->texts, now);
        }
        return decoded->items->ok();
    };
    platform::ElementsReader elementsReader = [decoded, now](const platform::JsonListElements& elements,
                                                             const platform::JsonListElements& references,
                                                             const platform::PartRunner& runParts) {
        std::optional<QList<T>> items = decodeJsonElementsInParts<T>(elements, now, runParts);
        if (!items) {
            // The whole text is read next, for the reason it gives.
            return false;
        }
        // The store's references stand for the texts at a fraction of their size: neither side
        // keeps a large book's texts.
        decoded->texts = references.size() == elements.size() ? references : elements;
        _forgetTextsOfDefaultedTimes(*items, decoded->texts, now);
        decoded->items.emplace(std::move(*items));
        return true;
    };
    const platform::TextRead stored =
        co_await _readStoredText(scope, baseKey, carryOver, std::move(reader), std::move(elementsReader));
    if (stored.outcome == platform::TextRead::Outcome::missing) {
        co_return std::nullopt;
    }
    const QString key = scopedKey(scope, baseKey);
    if (stored.outcome == platform::TextRead::Outcome::unread) {
        const QString reason = decoded->items ? decoded->items->error() : u"not JSON text"_s;
        co_await _rejectUnreadable(key, *stored.value, reason);
    }
    m_unreadableKeys.remove(key);
    co_return StoredList<T>{.items = std::move(*decoded->items).value(), .texts = std::move(decoded->texts)};
}

template <typename T>
QCoro::Task<std::optional<QList<T>>> PlaybookPreferences::readList(UserScope scope, QLatin1StringView baseKey,
                                                                   bool carryOver)
{
    std::optional<StoredList<T>> stored = co_await readStoredList<T>(scope, baseKey, carryOver);
    if (!stored) {
        co_return std::nullopt;
    }
    co_return std::move(stored->items);
}

template QCoro::Task<std::optional<QList<Play>>>
PlaybookPreferences::readList<Play>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<QList<PlayGroup>>>
PlaybookPreferences::readList<PlayGroup>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<QList<DefenseTemplate>>>
PlaybookPreferences::readList<DefenseTemplate>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<QList<DeletedItem>>>
PlaybookPreferences::readList<DeletedItem>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<QList<PlayTag>>>
PlaybookPreferences::readList<PlayTag>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<PlaybookPreferences::StoredList<Play>>>
PlaybookPreferences::readStoredList<Play>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<PlaybookPreferences::StoredList<PlayGroup>>>
PlaybookPreferences::readStoredList<PlayGroup>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<PlaybookPreferences::StoredList<DefenseTemplate>>>
PlaybookPreferences::readStoredList<DefenseTemplate>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<PlaybookPreferences::StoredList<DeletedItem>>>
PlaybookPreferences::readStoredList<DeletedItem>(UserScope, QLatin1StringView, bool);
template QCoro::Task<std::optional<PlaybookPreferences::StoredList<PlayTag>>>
PlaybookPreferences::readStoredList<PlayTag>(UserScope, QLatin1StringView, bool);

QCoro::Task<std::optional<QList<Play>>> PlaybookPreferences::readPlaysHead(UserScope scope, QLatin1StringView baseKey,
                                                                          qsizetype count)
{
    QPointer<PlaybookPreferences> self(this);
    auto decoded = std::make_shared<std::optional<QList<Play>>>();
    const platform::StoppedClock now(m_clock);
    platform::ElementsReader readHead = [decoded, now](const platform::JsonListElements& elements,
                                                       const platform::JsonListElements&,
                                                       const platform::PartRunner& runParts) {
        *decoded = decodeJsonElementsInParts<Play>(elements, now, runParts);
        return decoded->has_value();
    };
    bool read = false;
    try {
        read = co_await m_store.readJsonListHead(scopedKey(scope, baseKey), count, std::move(readHead));
    } catch (const std::exception&) {
        // The whole read that follows meets the same failure and reports it.
    }
    if (!read || !self || !isCurrent(scope)) {
        co_return std::nullopt;
    }
    co_return std::move(*decoded);
}

QCoro::Task<void> PlaybookPreferences::_rejectUnreadable(QString key, PreferenceValue value, QString reason)
{
    co_await _keepUnreadable(key, std::move(value), reason);
    throw PlayStoreError(u"The stored \"%1\" could not be read: %2"_s.arg(key, reason));
}

QCoro::Task<bool> PlaybookPreferences::_keepUnreadable(QString key, PreferenceValue value, QString reason)
{
    QPointer<PlaybookPreferences> self(this);
    platform::PreferencesStore& store = m_store;
    QString failure;
    try {
        for (int attempt = 1; attempt <= kMaxBackups; ++attempt) {
            QString backupKey = key + u".unreadable"_s;
            if (attempt > 1) {
                backupKey += u'-' + QString::number(attempt);
            }
            const std::optional<PreferenceValue> existing = co_await store.value(backupKey);
            if (existing && *existing != value) {
                continue;
            }
            if (!existing) {
                co_await store.setValue(backupKey, value);
            }
            if (self) {
                m_unreadableKeys.remove(key);
            }
            logLine(u"[PlayProvider] The stored \"%1\" could not be read (%2); it is kept unchanged under \"%3\""_s.arg(
                key, reason, backupKey));
            co_return true;
        }
        failure = u"every backup key is taken"_s;
    } catch (const std::exception& error) {
        failure = cloud_error_text::loggable(error);
    }
    if (self) {
        m_unreadableKeys.insert(key);
    }
    logLine(u"[PlayProvider] The stored \"%1\" could not be read (%2) nor copied aside (%3); it will not be overwritten"_s.arg(
        key, reason, failure));
    co_return false;
}

QCoro::Task<void> PlaybookPreferences::write(UserScope scope, QList<Value> values)
{
    QPointer<PlaybookPreferences> self(this);
    QList<platform::PreferenceChange> changes;
    changes.reserve(values.size());
    for (Value& value : values) {
        if (value.elements) {
            changes.append(platform::PreferenceChange::ofList(scopedKey(scope, value.baseKey), std::move(*value.elements)));
            continue;
        }
        changes.append(platform::PreferenceChange{
            .key = scopedKey(scope, value.baseKey),
            .value = value.text ? std::optional<PreferenceValue>(std::move(*value.text)) : std::nullopt});
    }
    const auto dropAll = [&changes] {
        for (const platform::PreferenceChange& change : changes) {
            logDroppedWrite(change.key);
        }
    };
    if (!isCurrent(scope)) {
        dropAll();
        co_return;
    }
    for (const platform::PreferenceChange& change : changes) {
        if (!m_unreadableKeys.contains(change.key)) {
            continue;
        }
        const bool current = co_await _keepBeforeReplacing(scope, change.key);
        if (!self) {
            co_return;
        }
        if (!current) {
            dropAll();
            co_return;
        }
    }
    co_await m_store.writeBatch(std::move(changes));
}

QCoro::Task<bool> PlaybookPreferences::writeListElement(UserScope scope, QLatin1StringView baseKey,
                                                        platform::ListElementChange change)
{
    QString key = scopedKey(scope, baseKey);
    if (!isCurrent(scope)) {
        logDroppedWrite(key);
        co_return true;
    }
    if (m_unreadableKeys.contains(key)) {
        co_return false;
    }
    co_return co_await m_store.replaceListElement(std::move(key), std::move(change));
}

QCoro::Task<bool> PlaybookPreferences::_keepBeforeReplacing(UserScope scope, QString key)
{
    QPointer<PlaybookPreferences> self(this);
    // A read that fails again fails the write, and nothing is overwritten.
    const std::optional<PreferenceValue> stored = co_await m_store.value(key);
    if (!self || !isCurrent(scope)) {
        co_return false;
    }
    bool kept = true;
    if (stored) {
        kept = co_await _keepUnreadable(key, *stored, u"it could not be read when it was loaded"_s);
    }
    if (!kept) {
        throw PlayStoreError(u"\"%1\" was not saved: its stored value could not be read and would be lost"_s.arg(key));
    }
    if (!self || !isCurrent(scope)) {
        co_return false;
    }
    m_unreadableKeys.remove(key);
    co_return true;
}

QCoro::Task<void> PlaybookPreferences::writeText(UserScope scope, QLatin1StringView baseKey, QString text)
{
    QList<Value> values;
    values.append(Value{.baseKey = baseKey, .text = std::move(text)});
    co_await write(std::move(scope), std::move(values));
}

QCoro::Task<void> PlaybookPreferences::remove(UserScope scope, QLatin1StringView baseKey)
{
    QList<Value> values;
    values.append(Value{.baseKey = baseKey, .text = std::nullopt});
    co_await write(std::move(scope), std::move(values));
}
