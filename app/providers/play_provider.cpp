#include "play_provider.h"

#include <app/models/flag_line_ups.h>
#include <app/models/json_codec.h>
#include <app/models/tackle_defense_formation.h>
#include <app/models/tackle_formation.h>
#include <app/providers/play_store_error.h>
#include <app/services/cloud_error_text.h>

#include <platform/log.h>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using platform::logLine;
using platform::PreferenceValue;

namespace {

constexpr auto kPlaysKey = "plays"_L1;
constexpr auto kPlayGroupsKey = "playGroups"_L1;
constexpr auto kDefenseTemplatesKey = "defenseTemplates"_L1;
constexpr auto kDefaultFormationKey = "defaultFormationId"_L1;
constexpr auto kDeletedItemsKey = "deletedItems"_L1;
constexpr auto kTacklePlaysKey = "tacklePlays"_L1;
constexpr auto kTackleGroupsKey = "tackleGroups"_L1;
constexpr auto kTackleDefenseTemplatesKey = "tackleDefenseTemplates"_L1;
constexpr auto kDefaultTackleFormationKey = "defaultTackleFormationId"_L1;
constexpr auto kTackleDeletedItemsKey = "tackleDeletedItems"_L1;
constexpr auto kTagOrderKey = "tagOrder"_L1;

// Backups of unreadable stored values sit beside them: "<key>.unreadable", then "-2", "-3"...
constexpr int kMaxBackups = 50;

// Errors here may come from the cloud (the tag order lives in the user document): the log gets
// them with any e-mail address masked.
QString errorText(const std::exception& error)
{
    return cloud_error_text::loggable(error);
}

void logDroppedWrite(const QString& key)
{
    logLine(u"[PlayProvider] Dropped the write of \"%1\": the signed-in user changed"_s.arg(key));
}

QList<Play> ofType(const QList<Play>& items, PlayType type)
{
    QList<Play> result;
    for (const Play& play : items) {
        if (play.type == type) {
            result.append(play);
        }
    }
    return result;
}

std::optional<Play> formationWithId(const QList<Play>& items, const std::optional<QString>& id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const Play& play : items) {
        if (play.type == PlayType::formation && play.id == *id) {
            return play;
        }
    }
    return std::nullopt;
}

bool hasTagNamed(const Play& play, const QString& name)
{
    return std::any_of(play.tags.cbegin(), play.tags.cend(), [&](const PlayTag& tag) { return tag.name == name; });
}

} // namespace

PlayProvider::PlayProvider(platform::PreferencesStore& preferences, platform::Clock& clock,
                           platform::UuidSource& uuids, QObject* parent)
    : PlayProvider(preferences, std::unique_ptr<FirebaseService>(), clock, uuids, parent)
{
}

PlayProvider::PlayProvider(platform::PreferencesStore& preferences, std::unique_ptr<FirebaseService> firebaseService,
                           platform::Clock& clock, platform::UuidSource& uuids, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock), m_uuids(uuids),
      m_firebaseService(std::move(firebaseService))
{
}

PlayProvider::PlayProvider(platform::PreferencesStore& preferences, platform::CloudApp& cloud, platform::Clock& clock,
                           platform::UuidSource& uuids, QObject* parent)
    : PlayProvider(preferences,
                   std::make_unique<FirebaseService>(cloud, FirebaseService::Options{.clock = &clock}),
                   clock, uuids, parent)
{
}

PlayProvider::~PlayProvider() = default;

// ---- Lifecycle ----

QCoro::Task<void> PlayProvider::init()
{
    QPointer<PlayProvider> self(this);
    // Until the lists are loaded, a merge would merge (and store) empty lists.
    const std::shared_ptr<QPromise<void>> run = _beginLoadRun();
    try {
        co_await _startCloudBeforeLoad();
        if (!self) {
            co_return;
        }
        const UserScope scope = _scope();
        co_await _runLoads(scope);
        if (_gone(self, scope)) {
            if (self) {
                _endLoadRun(run);
            }
            co_return;
        }
        _endLoadRun(run);
        co_await _syncCloudAfterLoad(scope);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading the playbook: "_s + errorText(error));
    }
    if (self) {
        _endLoadRun(run);
    }
}

void PlayProvider::dispose()
{
    _stopCloud();
    m_disposed = true;
}

QCoro::Task<void> PlayProvider::setSignedInUser(std::optional<QString> uid)
{
    if (uid && uid->isEmpty()) {
        uid.reset();
    }
    if (uid == m_uid) {
        co_return;
    }
    m_uid = std::move(uid);
    ++m_userGeneration;
    if (!m_uid) {
        _clearUserState();
        co_return;
    }
    co_await _reloadForUser();
}

void PlayProvider::_resetForUserChange()
{
    m_plays.clear();
    m_playGroups.clear();
    m_defenseTemplates.clear();
    m_deletedItems.clear();
    m_tacklePlays.clear();
    m_tackleGroups.clear();
    m_tackleDefenseTemplates.clear();
    m_tackleDeletedItems.clear();
    m_tagOrder.clear();
    m_defaultFormationId.reset();
    m_defaultTackleFormationId.reset();
    // A save still running belongs to the previous user and will not finish here.
    m_isSaving = false;
    m_unpreservedKeys.clear();
    _resetSyncState();
    _resetEditingState();
}

void PlayProvider::_clearUserState()
{
    _resetForUserChange();
    _notify();
}

QCoro::Task<void> PlayProvider::_reloadForUser()
{
    QPointer<PlayProvider> self(this);
    const std::shared_ptr<QPromise<void>> run = _beginLoadRun();
    _resetForUserChange();
    _notify();
    const UserScope scope = _scope();
    try {
        co_await _runLoads(scope);
        if (self) {
            _endLoadRun(run);
        }
        if (_gone(self, scope)) {
            co_return;
        }
        co_await _syncCloudAfterLoad(scope);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading the playbook: "_s + errorText(error));
    }
    if (self) {
        _endLoadRun(run);
    }
}

void PlayProvider::_notify()
{
    if (!m_disposed) {
        emit changed();
    }
}

QStringList PlayProvider::userScopedKeys(const QString& uid)
{
    QStringList keys;
    for (const QLatin1StringView baseKey :
         {kPlaysKey, kPlayGroupsKey, kDefenseTemplatesKey, kDefaultFormationKey, kDeletedItemsKey, kTacklePlaysKey,
          kTackleGroupsKey, kTackleDefenseTemplatesKey, kDefaultTackleFormationKey, kTackleDeletedItemsKey,
          kTagOrderKey, "cloudSyncEnabled"_L1}) {
        keys.append(_scopedKey(UserScope{0, uid}, baseKey));
    }
    return keys;
}

QString PlayProvider::_scopedKey(const UserScope& scope, QLatin1StringView baseKey)
{
    return scope.uid ? QString(baseKey) + u'_' + *scope.uid : QString(baseKey);
}

// ---- Queries ----

QList<Play> PlayProvider::plays() const { return ofType(m_plays.items(), PlayType::play); }
QList<Play> PlayProvider::formations() const { return ofType(m_plays.items(), PlayType::formation); }
QList<Play> PlayProvider::defenses() const { return ofType(m_plays.items(), PlayType::defense); }
QList<Play> PlayProvider::tacklePlaysList() const { return ofType(m_tacklePlays.items(), PlayType::play); }
QList<Play> PlayProvider::tackleFormations() const { return ofType(m_tacklePlays.items(), PlayType::formation); }
QList<Play> PlayProvider::tackleDefenses() const { return ofType(m_tacklePlays.items(), PlayType::defense); }

std::optional<Play> PlayProvider::defaultFormation() const
{
    return formationWithId(m_plays.items(), m_defaultFormationId);
}

std::optional<Play> PlayProvider::defaultTackleFormation() const
{
    return formationWithId(m_tacklePlays.items(), m_defaultTackleFormationId);
}

// ---- Reading and writing stored values ----

QCoro::Task<std::optional<PreferenceValue>> PlayProvider::_loadScopedPref(UserScope scope, QLatin1StringView baseKey)
{
    QPointer<PlayProvider> self(this);
    platform::PreferencesStore& preferences = m_preferences;
    const QString key = _scopedKey(scope, baseKey);
    std::optional<PreferenceValue> value = co_await preferences.value(key);
    if (value || !scope.uid || _gone(self, scope)) {
        co_return value;
    }
    // Data stored before accounts existed goes to the first user who signs in.
    const QString bareKey(baseKey);
    std::optional<PreferenceValue> legacy = co_await preferences.value(bareKey);
    if (!legacy || _gone(self, scope)) {
        co_return std::nullopt;
    }
    co_await preferences.setValue(key, *legacy);
    // The value is now that user's, whoever is signed in by the time the write is done.
    co_await preferences.remove(bareKey);
    co_return legacy;
}

template <typename T>
QCoro::Task<std::optional<QList<T>>> PlayProvider::_readList(UserScope scope, QLatin1StringView baseKey, bool carryOver)
{
    QPointer<PlayProvider> self(this);
    const QString key = _scopedKey(scope, baseKey);
    std::optional<PreferenceValue> stored;
    try {
        if (carryOver) {
            stored = co_await _loadScopedPref(scope, baseKey);
        } else {
            stored = co_await m_preferences.value(key);
        }
    } catch (const platform::PreferencesError&) {
        // Whatever is stored there could not be seen, so nothing may replace it unseen.
        if (self && _isCurrent(scope)) {
            m_unpreservedKeys.insert(key);
        }
        throw;
    }
    if (_gone(self, scope)) {
        co_return std::nullopt;
    }
    if (!stored) {
        m_unpreservedKeys.remove(key);
        co_return std::nullopt;
    }
    const QString* text = std::get_if<QString>(&*stored);
    JsonReadResult<QList<T>> decoded = text ? decodeJsonList<T>(text->toUtf8(), m_clock)
                                            : JsonReadResult<QList<T>>(JsonReadError{u"not JSON text"_s});
    if (decoded.ok()) {
        m_unpreservedKeys.remove(key);
        co_return std::move(decoded).value();
    }
    const QString reason = decoded.error();
    co_await _keepUnreadable(key, *stored, reason);
    throw PlayStoreError(u"The stored \"%1\" could not be read: %2"_s.arg(key, reason));
}

QCoro::Task<bool> PlayProvider::_keepUnreadable(QString key, PreferenceValue value, QString reason)
{
    QPointer<PlayProvider> self(this);
    platform::PreferencesStore& preferences = m_preferences;
    QString failure;
    try {
        for (int attempt = 1; attempt <= kMaxBackups; ++attempt) {
            QString backupKey = key + u".unreadable"_s;
            if (attempt > 1) {
                backupKey += u'-' + QString::number(attempt);
            }
            const std::optional<PreferenceValue> existing = co_await preferences.value(backupKey);
            if (existing && *existing != value) {
                continue;
            }
            if (!existing) {
                co_await preferences.setValue(backupKey, value);
            }
            if (self) {
                m_unpreservedKeys.remove(key);
            }
            logLine(u"[PlayProvider] The stored \"%1\" could not be read (%2); it is kept unchanged under \"%3\""_s.arg(
                key, reason, backupKey));
            co_return true;
        }
        failure = u"every backup key is taken"_s;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (self) {
        m_unpreservedKeys.insert(key);
    }
    logLine(u"[PlayProvider] The stored \"%1\" could not be read (%2) nor copied aside (%3); it will not be overwritten"_s.arg(
        key, reason, failure));
    co_return false;
}

QCoro::Task<void> PlayProvider::_writeStored(UserScope scope, QLatin1StringView baseKey, QString text)
{
    QPointer<PlayProvider> self(this);
    const QString key = _scopedKey(scope, baseKey);
    if (!_isCurrent(scope)) {
        logDroppedWrite(key);
        co_return;
    }
    if (m_unpreservedKeys.contains(key)) {
        // The value there could not be read when it was loaded: copy it aside before replacing it.
        // A read that fails again fails this write, and nothing is overwritten.
        const std::optional<PreferenceValue> stored = co_await m_preferences.value(key);
        if (_gone(self, scope)) {
            if (self) {
                logDroppedWrite(key);
            }
            co_return;
        }
        bool kept = true;
        if (stored) {
            kept = co_await _keepUnreadable(key, *stored, u"it could not be read when it was loaded"_s);
        }
        if (!kept) {
            throw PlayStoreError(u"\"%1\" was not saved: its stored value could not be read and would be lost"_s.arg(key));
        }
        if (_gone(self, scope)) {
            if (self) {
                logDroppedWrite(key);
            }
            co_return;
        }
        m_unpreservedKeys.remove(key);
    }
    co_await m_preferences.setString(key, std::move(text));
}

QCoro::Task<void> PlayProvider::_removeStored(UserScope scope, QLatin1StringView baseKey)
{
    const QString key = _scopedKey(scope, baseKey);
    if (!_isCurrent(scope)) {
        logDroppedWrite(key);
        co_return;
    }
    co_await m_preferences.remove(key);
}

template <typename T>
QCoro::Task<void> PlayProvider::_saveList(UserScope scope, QLatin1StringView baseKey, const EncodedList<T> PlayProvider::*list)
{
    if (!_isCurrent(scope)) {
        logDroppedWrite(_scopedKey(scope, baseKey));
        co_return;
    }
    co_await _writeStored(scope, baseKey, (this->*list).encode());
}

template <typename T>
QCoro::Task<bool> PlayProvider::_loadListInto(UserScope scope, QLatin1StringView baseKey, EncodedList<T> PlayProvider::*list,
                                              bool carryOver)
{
    QPointer<PlayProvider> self(this);
    std::optional<QList<T>> loaded = co_await _readList<T>(scope, baseKey, carryOver);
    if (_gone(self, scope) || !loaded) {
        co_return false;
    }
    (this->*list).assign(std::move(*loaded));
    co_return true;
}

// ---- Loading ----

QCoro::Task<bool> PlayProvider::_logFailure(QCoro::Task<void> step, QString errorPrefix)
{
    try {
        co_await std::move(step);
    } catch (const std::exception& error) {
        logLine(errorPrefix + errorText(error));
        co_return false;
    }
    co_return true;
}

template <typename T>
QCoro::Task<void> PlayProvider::_loadAndNotify(UserScope scope, QLatin1StringView baseKey, EncodedList<T> PlayProvider::*list,
                                               bool carryOver)
{
    QPointer<PlayProvider> self(this);
    const bool loaded = co_await _loadListInto(scope, baseKey, list, carryOver);
    if (loaded && self) {
        _notify();
    }
}

QCoro::Task<void> PlayProvider::_runLoads(UserScope scope)
{
    // A list that fails to load is logged and the run goes on: stopping would leave the later lists
    // empty in memory, and their next save would replace what is stored.
    QPointer<PlayProvider> self(this);
    const bool playsLoaded =
        co_await _logFailure(_loadAndNotify(scope, kPlaysKey, &PlayProvider::m_plays), u"Error loading plays: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_loadAndNotify(scope, kPlayGroupsKey, &PlayProvider::m_playGroups), u"Error loading play groups: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_loadAndNotify(scope, kDefenseTemplatesKey, &PlayProvider::m_defenseTemplates),
                         u"Error loading defense templates: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadDefaultFormation(scope, false, playsLoaded);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    const bool tacklePlaysLoaded = co_await _logFailure(_loadAndNotify(scope, kTacklePlaysKey, &PlayProvider::m_tacklePlays),
                                                        u"Error loading tackle plays: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_loadAndNotify(scope, kTackleGroupsKey, &PlayProvider::m_tackleGroups),
                         u"Error loading tackle groups: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_loadAndNotify(scope, kTackleDefenseTemplatesKey, &PlayProvider::m_tackleDefenseTemplates),
                         u"Error loading tackle defense templates: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadDefaultFormation(scope, true, tacklePlaysLoaded);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadTackleDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadTagOrder(scope);
}

QCoro::Task<void> PlayProvider::loadPlays() { co_await _loadAndNotify(_scope(), kPlaysKey, &PlayProvider::m_plays); }

QCoro::Task<void> PlayProvider::loadPlayGroups()
{
    co_await _loadAndNotify(_scope(), kPlayGroupsKey, &PlayProvider::m_playGroups);
}

QCoro::Task<void> PlayProvider::loadTacklePlays()
{
    co_await _loadAndNotify(_scope(), kTacklePlaysKey, &PlayProvider::m_tacklePlays);
}

QCoro::Task<void> PlayProvider::loadTackleGroups()
{
    co_await _loadAndNotify(_scope(), kTackleGroupsKey, &PlayProvider::m_tackleGroups);
}

QCoro::Task<void> PlayProvider::_loadDefaultFormation(UserScope scope, bool tackle, bool mayDropMissing)
{
    QPointer<PlayProvider> self(this);
    const QLatin1StringView baseKey = tackle ? kDefaultTackleFormationKey : kDefaultFormationKey;
    try {
        const std::optional<PreferenceValue> stored = co_await _loadScopedPref(scope, baseKey);
        if (_gone(self, scope)) {
            co_return;
        }
        std::optional<QString> id;
        if (stored) {
            const QString* text = std::get_if<QString>(&*stored);
            if (!text) {
                throw PlayStoreError(u"The stored \"%1\" is not text"_s.arg(_scopedKey(scope, baseKey)));
            }
            id = *text;
        }
        std::optional<QString>& target = tackle ? m_defaultTackleFormationId : m_defaultFormationId;
        target = id;
        // With the play list unread, a missing formation proves nothing: keep the id.
        if (id && mayDropMissing && !formationWithId(tackle ? m_tacklePlays.items() : m_plays.items(), id)) {
            target.reset();
            co_await _removeStored(scope, baseKey);
        }
    } catch (const std::exception& error) {
        logLine((tackle ? u"Error loading default tackle formation: "_s : u"Error loading default formation: "_s) +
                errorText(error));
    }
}

QCoro::Task<void> PlayProvider::_loadDeletedItems(UserScope scope)
{
    QPointer<PlayProvider> self(this);
    try {
        const bool loaded = co_await _loadListInto(scope, kDeletedItemsKey, &PlayProvider::m_deletedItems);
        if (!loaded || _gone(self, scope)) {
            co_return;
        }
        co_await cleanupExpiredItems();
    } catch (const std::exception& error) {
        logLine(u"Error loading deleted items: "_s + errorText(error));
    }
}

QCoro::Task<void> PlayProvider::_loadTackleDeletedItems(UserScope scope)
{
    QPointer<PlayProvider> self(this);
    try {
        const bool loaded = co_await _loadListInto(scope, kTackleDeletedItemsKey, &PlayProvider::m_tackleDeletedItems);
        if (!loaded || _gone(self, scope)) {
            co_return;
        }
        // Expired entries leave memory only; the stored list keeps them until the next save.
        const LocalDateTime now = _now();
        m_tackleDeletedItems.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
        if (!m_tackleDeletedItems.isEmpty()) {
            _notify();
        }
    } catch (const std::exception& error) {
        logLine(u"Error loading tackle deleted items: "_s + errorText(error));
    }
}

// ---- Saving whole lists ----

QCoro::Task<void> PlayProvider::savePlays() { co_await _savePlays(_scope()); }
QCoro::Task<void> PlayProvider::saveTacklePlays() { co_await _saveTacklePlays(_scope()); }
QCoro::Task<void> PlayProvider::savePlayGroups() { co_await _savePlayGroups(_scope()); }
QCoro::Task<void> PlayProvider::saveTackleGroups() { co_await _saveTackleGroups(_scope()); }

QCoro::Task<void> PlayProvider::_savePlays(UserScope scope)
{
    co_await _saveList(scope, kPlaysKey, &PlayProvider::m_plays);
}

QCoro::Task<void> PlayProvider::_saveTacklePlays(UserScope scope)
{
    co_await _saveList(scope, kTacklePlaysKey, &PlayProvider::m_tacklePlays);
}

QCoro::Task<void> PlayProvider::_savePlayGroups(UserScope scope)
{
    co_await _saveList(scope, kPlayGroupsKey, &PlayProvider::m_playGroups);
}

QCoro::Task<void> PlayProvider::_saveTackleGroups(UserScope scope)
{
    co_await _saveList(scope, kTackleGroupsKey, &PlayProvider::m_tackleGroups);
}

QCoro::Task<void> PlayProvider::_savePlaysOf(UserScope scope, bool tackle)
{
    if (tackle) {
        co_await _saveTacklePlays(scope);
    } else {
        co_await _savePlays(scope);
    }
}

QCoro::Task<void> PlayProvider::_saveGroupsOf(UserScope scope, bool tackle)
{
    if (tackle) {
        co_await _saveTackleGroups(scope);
    } else {
        co_await _savePlayGroups(scope);
    }
}

QCoro::Task<void> PlayProvider::_saveTrashOf(UserScope scope, bool tackle)
{
    if (tackle) {
        co_await _saveTackleDeletedItems(scope);
    } else {
        co_await _saveDeletedItems(scope);
    }
}

QCoro::Task<void> PlayProvider::_saveDefenseTemplates(UserScope scope)
{
    co_await _logFailure(_saveList(scope, kDefenseTemplatesKey, &PlayProvider::m_defenseTemplates), u"Error saving defense templates: "_s);
}

QCoro::Task<void> PlayProvider::_saveTackleDefenseTemplates(UserScope scope)
{
    co_await _logFailure(_saveList(scope, kTackleDefenseTemplatesKey, &PlayProvider::m_tackleDefenseTemplates), u"Error saving tackle defense templates: "_s);
}

QCoro::Task<void> PlayProvider::_saveDeletedItems(UserScope scope)
{
    co_await _logFailure(_saveList(scope, kDeletedItemsKey, &PlayProvider::m_deletedItems), u"Error saving deleted items: "_s);
}

QCoro::Task<void> PlayProvider::_saveTackleDeletedItems(UserScope scope)
{
    co_await _logFailure(_saveList(scope, kTackleDeletedItemsKey, &PlayProvider::m_tackleDeletedItems), u"Error saving tackle deleted items: "_s);
}

QCoro::Task<void> PlayProvider::_saveDefaultFormation(UserScope scope, bool tackle)
{
    const QLatin1StringView baseKey = tackle ? kDefaultTackleFormationKey : kDefaultFormationKey;
    const std::optional<QString> id = tackle ? m_defaultTackleFormationId : m_defaultFormationId;
    try {
        if (id) {
            co_await _writeStored(scope, baseKey, *id);
        } else {
            co_await _removeStored(scope, baseKey);
        }
    } catch (const std::exception& error) {
        logLine((tackle ? u"Error saving default tackle formation: "_s : u"Error saving default formation: "_s) +
                errorText(error));
    }
}

// ---- Opening plays ----

Play PlayProvider::_newPlay(const QString& name, PlayType type) const
{
    Play play(m_uuids.newUuid(), _now());
    play.name = name;
    play.type = type;
    return play;
}

void PlayProvider::_openPlay(Play play, EditorMode mode, std::optional<bool> tackleMode, const std::optional<Play>& formation)
{
    m_currentPlay = std::move(play);
    if (formation) {
        _applyFormationPlayers(formation);
    }
    m_editorMode = mode;
    if (tackleMode) {
        m_isTackleMode = *tackleMode;
    }
    m_hasUnsavedChanges = false;
    m_undoStack.clear();
    m_redoStack.clear();
    // A stroke or drag begun on the play open before must not land on this one.
    _resetGestures();
    _clearSelectionState();
    _notify();
}

QList<Player> PlayProvider::_createDefaultFormation()
{
    return buildFlagPlayFormation(m_uuids);
}

QList<Player> PlayProvider::_createDefaultDefenders()
{
    return buildFlagDefenders(m_uuids);
}

void PlayProvider::createNewPlay()
{
    const std::optional<Play> formation = defaultFormation();
    Play play = _newPlay(u"New Play"_s, PlayType::play);
    if (formation) {
        play.formationId = formation->id;
    } else {
        play.players = _createDefaultFormation();
    }
    _openPlay(std::move(play), EditorMode::play, false, formation);
}

void PlayProvider::createNewTacklePlay(FieldLevel fieldLevel, bool endZoneEnabled)
{
    const std::optional<Play> formation = defaultTackleFormation();
    Play play = _newPlay(u"New Play"_s, PlayType::play);
    if (!formation) {
        play.players = buildTackleShotgunFormation(m_uuids);
    }
    play.fieldLevel = fieldLevel;
    play.endZoneEnabled = endZoneEnabled;
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::play, true, formation);
}

void PlayProvider::createNewFormation()
{
    _openPlay(_newPlay(u"New Formation"_s, PlayType::formation), EditorMode::formation, false);
}

void PlayProvider::createNewTackleFormation()
{
    Play play = _newPlay(u"New Formation"_s, PlayType::formation);
    play.players = buildTackleShotgunFormation(m_uuids);
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::formation, true);
}

void PlayProvider::createNewDefense()
{
    Play play = _newPlay(u"New Defense"_s, PlayType::defense);
    play.players = _createDefaultDefenders();
    _openPlay(std::move(play), EditorMode::defense, false);
}

void PlayProvider::createNewTackleDefense()
{
    Play play = _newPlay(u"New Defense"_s, PlayType::defense);
    play.players = build43Defense(m_uuids);
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::defense, true);
}

void PlayProvider::loadPlay(const Play& play) { _openPlay(play.copyWith({}, m_clock), EditorMode::play, false); }
void PlayProvider::loadTacklePlay(const Play& play) { _openPlay(play.copyWith({}, m_clock), EditorMode::play, true); }
void PlayProvider::loadDefense(const Play& play) { _openPlay(play.copyWith({}, m_clock), EditorMode::defense, false); }
void PlayProvider::loadTackleDefense(const Play& play) { _openPlay(play.copyWith({}, m_clock), EditorMode::defense, true); }
void PlayProvider::loadPlayForGame(const Play& play) { _openPlay(play.copyWith({}, m_clock), EditorMode::game, std::nullopt); }

// ---- Saving and duplication ----

QCoro::Task<void> PlayProvider::saveCurrentPlay()
{
    if (m_isSaving || !m_currentPlay || m_editorMode == EditorMode::game) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    const bool tackle = m_isTackleMode;
    m_isSaving = true;
    _notify();
    try {
        m_currentPlay->updatedAt = _now();
        const Play saved = *m_currentPlay;
        EncodedList<Play>& items = tackle ? m_tacklePlays : m_plays;
        const qsizetype index = items.indexOfId(saved.id);
        if (index >= 0) {
            items.replace(index, saved.copyWith({}, m_clock));
        } else {
            items.append(saved.copyWith({}, m_clock));
        }
        const quint64 revision = m_unsavedRevision;
        co_await _savePlaysOf(scope, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
        // Only a written play is saved; an edit made while it was written stays unsaved.
        if (m_unsavedRevision == revision) {
            m_hasUnsavedChanges = false;
        }
        co_await _savePlayToCloudOf(saved, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
    } catch (...) {
        if (!_gone(self, scope)) {
            m_isSaving = false;
            _notify();
        }
        throw;
    }
    m_isSaving = false;
    _notify();
}

QCoro::Task<void> PlayProvider::duplicatePlay(QString playId) { co_await _duplicate(std::move(playId), false); }
QCoro::Task<void> PlayProvider::duplicateTacklePlay(QString playId) { co_await _duplicate(std::move(playId), true); }

QCoro::Task<void> PlayProvider::_duplicate(QString playId, bool tackle)
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    EncodedList<Play>& items = tackle ? m_tacklePlays : m_plays;
    const qsizetype index = items.indexOfId(playId);
    if (index < 0) {
        co_return;
    }
    const LocalDateTime now = _now();
    const Play& source = items.at(index);
    const Play copy =
        source.copyWith({.id = m_uuids.newUuid(), .name = source.name + u" (Copy)"_s, .createdAt = now, .updatedAt = now},
                        m_clock);
    items.append(copy);
    EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
    const qsizetype groupIndex = copy.groupId ? groups.indexOfId(*copy.groupId) : -1;
    if (groupIndex >= 0) {
        groups.mutableAt(groupIndex).playIds.append(copy.id);
        co_await _saveGroupsOf(scope, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _savePlaysOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    if (tackle) {
        co_await _saveTacklePlayToCloud(copy);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    _notify();
}

// ---- Folders ----

QCoro::Task<void> PlayProvider::createPlayGroup(QString name) { co_await _createGroup(std::move(name), false); }
QCoro::Task<void> PlayProvider::createTacklePlayGroup(QString name) { co_await _createGroup(std::move(name), true); }

QCoro::Task<void> PlayProvider::updatePlayGroupName(QString groupId, QString name)
{
    co_await _renameGroup(std::move(groupId), std::move(name), false);
}

QCoro::Task<void> PlayProvider::updateTacklePlayGroupName(QString groupId, QString name)
{
    co_await _renameGroup(std::move(groupId), std::move(name), true);
}

QCoro::Task<void> PlayProvider::addPlayToGroup(QString playId, QString groupId)
{
    co_await _addToGroup(std::move(playId), std::move(groupId), false);
}

QCoro::Task<void> PlayProvider::addTacklePlayToGroup(QString playId, QString groupId)
{
    co_await _addToGroup(std::move(playId), std::move(groupId), true);
}

QCoro::Task<void> PlayProvider::removePlayFromGroup(QString playId, QString groupId)
{
    co_await _removeFromGroup(std::move(playId), std::move(groupId), false);
}

QCoro::Task<void> PlayProvider::removeTacklePlayFromGroup(QString playId, QString groupId)
{
    co_await _removeFromGroup(std::move(playId), std::move(groupId), true);
}

QCoro::Task<void> PlayProvider::_createGroup(QString name, bool tackle)
{
    const PlayGroup group(m_uuids.newUuid(), std::move(name), _now());
    (tackle ? m_tackleGroups : m_playGroups).append(group);
    co_await _saveFolderChange(_scope(), tackle, std::nullopt, group);
}

QCoro::Task<void> PlayProvider::_renameGroup(QString groupId, QString name, bool tackle)
{
    EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
    const qsizetype index = groups.indexOfId(groupId);
    if (index < 0) {
        co_return;
    }
    groups.mutableAt(index).name = std::move(name);
    co_await _saveFolderChange(_scope(), tackle, std::nullopt, groups.at(index));
}

QCoro::Task<void> PlayProvider::_addToGroup(QString playId, QString groupId, bool tackle)
{
    EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
    EncodedList<Play>& items = tackle ? m_tacklePlays : m_plays;
    const qsizetype groupIndex = groups.indexOfId(groupId);
    if (groupIndex < 0 || groups.at(groupIndex).playIds.contains(playId)) {
        co_return;
    }
    groups.mutableAt(groupIndex).playIds.append(playId);
    std::optional<Play> changedPlay;
    const qsizetype playIndex = items.indexOfId(playId);
    if (playIndex >= 0) {
        items.mutableAt(playIndex).groupId = groupId;
        changedPlay = items.at(playIndex);
    }
    co_await _saveFolderChange(_scope(), tackle, std::move(changedPlay), groups.at(groupIndex));
}

QCoro::Task<void> PlayProvider::_removeFromGroup(QString playId, QString groupId, bool tackle)
{
    EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
    EncodedList<Play>& items = tackle ? m_tacklePlays : m_plays;
    const qsizetype groupIndex = groups.indexOfId(groupId);
    if (groupIndex < 0) {
        co_return;
    }
    if (groups.at(groupIndex).playIds.contains(playId)) {
        groups.mutableAt(groupIndex).playIds.removeOne(playId);
    }
    std::optional<Play> changedPlay;
    const qsizetype playIndex = items.indexOfId(playId);
    if (playIndex >= 0 && items.at(playIndex).groupId == groupId) {
        items.mutableAt(playIndex).groupId.reset();
        changedPlay = items.at(playIndex);
    }
    co_await _saveFolderChange(_scope(), tackle, std::move(changedPlay), groups.at(groupIndex));
}

QCoro::Task<void> PlayProvider::_saveFolderChange(UserScope scope, bool tackle, std::optional<Play> changedPlay, PlayGroup group)
{
    QPointer<PlayProvider> self(this);
    if (changedPlay) {
        co_await _savePlaysOf(scope, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
        co_await _savePlayToCloudOf(*changedPlay, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _saveGroupsOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    // Tackle folders never leave the device.
    if (!tackle) {
        co_await _savePlayGroupToCloud(std::move(group));
        if (_gone(self, scope)) {
            co_return;
        }
    }
    _notify();
}

// ---- Default formations and defense templates ----

QCoro::Task<void> PlayProvider::setDefaultFormation(QString formationId)
{
    co_await _setDefaultFormation(std::move(formationId), false);
}

QCoro::Task<void> PlayProvider::clearDefaultFormation() { co_await _setDefaultFormation(std::nullopt, false); }

QCoro::Task<void> PlayProvider::setDefaultTackleFormation(QString formationId)
{
    co_await _setDefaultFormation(std::move(formationId), true);
}

QCoro::Task<void> PlayProvider::clearDefaultTackleFormation() { co_await _setDefaultFormation(std::nullopt, true); }

QCoro::Task<void> PlayProvider::_setDefaultFormation(std::optional<QString> formationId, bool tackle)
{
    const UserScope scope = _scope();
    (tackle ? m_defaultTackleFormationId : m_defaultFormationId) = std::move(formationId);
    _notify();
    co_await _saveDefaultFormation(scope, tackle);
}

QCoro::Task<void> PlayProvider::saveDefenseTemplate(QString name, QList<DefenseShape> shapes)
{
    if (shapes.isEmpty()) {
        co_return;
    }
    const UserScope scope = _scope();
    const bool tackle = m_isTackleMode;
    EncodedList<DefenseTemplate> PlayProvider::*list = tackle ? &PlayProvider::m_tackleDefenseTemplates : &PlayProvider::m_defenseTemplates;
    const DefenseTemplate saved(m_uuids.newUuid(), std::move(name), std::move(shapes), _now());
    (this->*list).append(saved);
    _notify();
    QPointer<PlayProvider> self(this);
    std::exception_ptr failure;
    try {
        co_await _saveList(scope, tackle ? kTackleDefenseTemplatesKey : kDefenseTemplatesKey, list);
    } catch (const std::exception& error) {
        logLine((tackle ? u"Error saving tackle defense templates: "_s : u"Error saving defense templates: "_s) + errorText(error));
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was stored: the template leaves the list again, so that the list shows what is kept.
        if (!_gone(self, scope) && (this->*list).removeIf([&saved](const DefenseTemplate& item) { return item.id == saved.id; }) > 0) {
            _notify();
        }
        std::rethrow_exception(failure);
    }
}

// ---- Trash ----

QCoro::Task<void> PlayProvider::movePlayToTrash(QString playId)
{
    co_await _movePlayToTrash(std::move(playId), DeletedItemType::play, false);
}

QCoro::Task<void> PlayProvider::moveDefenseToTrash(QString defenseId)
{
    co_await _movePlayToTrash(std::move(defenseId), DeletedItemType::defense, false);
}

QCoro::Task<void> PlayProvider::moveTacklePlayToTrash(QString playId)
{
    co_await _movePlayToTrash(std::move(playId), DeletedItemType::play, true);
}

QCoro::Task<void> PlayProvider::moveFolderToTrash(QString groupId) { co_await _moveFolderToTrash(std::move(groupId), false); }

QCoro::Task<void> PlayProvider::deleteTacklePlayGroup(QString groupId)
{
    co_await _moveFolderToTrash(std::move(groupId), true);
}

QCoro::Task<void> PlayProvider::_movePlayToTrash(QString playId, DeletedItemType type, bool tackle)
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    EncodedList<Play>& items = tackle ? m_tacklePlays : m_plays;
    const qsizetype index = items.indexOfId(playId);
    if (index < 0) {
        co_return;
    }
    (tackle ? m_tackleDeletedItems : m_deletedItems)
        .append(DeletedItem{.id = m_uuids.newUuid(), .type = type, .deletedAt = _now(), .play = items.at(index)});
    items.removeIf([&](const Play& play) { return play.id == playId; });
    // A flag defense is never listed in a folder.
    const bool leaveFolders = type != DeletedItemType::defense;
    if (leaveFolders) {
        EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (groups.at(i).playIds.contains(playId)) {
                groups.mutableAt(i).playIds.removeOne(playId);
            }
        }
    }
    co_await _savePlaysOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    if (leaveFolders) {
        co_await _saveGroupsOf(scope, tackle);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _saveTrashOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    if (tackle) {
        co_await _deleteTacklePlayFromCloud(playId);
    } else {
        co_await _deletePlayFromCloud(playId);
    }
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlayProvider::_moveFolderToTrash(QString groupId, bool tackle)
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    EncodedList<PlayGroup>& groups = tackle ? m_tackleGroups : m_playGroups;
    const qsizetype index = groups.indexOfId(groupId);
    if (index < 0) {
        co_return;
    }
    (tackle ? m_tackleDeletedItems : m_deletedItems)
        .append(DeletedItem{.id = m_uuids.newUuid(), .type = DeletedItemType::folder, .deletedAt = _now(), .folder = groups.at(index)});
    groups.removeIf([&](const PlayGroup& group) { return group.id == groupId; });
    co_await _saveGroupsOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _saveTrashOf(scope, tackle);
    if (_gone(self, scope)) {
        co_return;
    }
    if (!tackle) {
        co_await _deletePlayGroupFromCloud(groupId);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    _notify();
}

QCoro::Task<void> PlayProvider::restoreDeletedItem(QString entryId)
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    const qsizetype index = m_deletedItems.indexOfId(entryId);
    if (index < 0) {
        co_return;
    }
    DeletedItem entry = m_deletedItems.at(index);
    switch (entry.type) {
    case DeletedItemType::play:
    case DeletedItemType::defense:
        if (entry.play) {
            m_plays.append(_withFreeId(std::move(*entry.play), m_plays));
            co_await _savePlays(scope);
        }
        break;
    case DeletedItemType::folder:
        if (entry.folder) {
            m_playGroups.append(_withFreeId(std::move(*entry.folder), m_playGroups));
            co_await _savePlayGroups(scope);
        }
        break;
    case DeletedItemType::formation:
        break;
    case DeletedItemType::defenseTemplate:
        if (entry.defenseTemplate) {
            m_defenseTemplates.append(_withFreeId(std::move(*entry.defenseTemplate), m_defenseTemplates));
            co_await _saveDefenseTemplates(scope);
        }
        break;
    }
    if (_gone(self, scope)) {
        co_return;
    }
    m_deletedItems.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
    co_await _saveDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlayProvider::permanentlyDeleteItem(QString entryId)
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    m_deletedItems.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
    co_await _saveDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlayProvider::emptyTrash()
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    m_deletedItems.clear();
    co_await _saveDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlayProvider::cleanupExpiredItems()
{
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    const LocalDateTime now = _now();
    m_deletedItems.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
    co_await _saveDeletedItems(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

// ---- Tag order ----

QCoro::Task<void> PlayProvider::_loadTagOrder(UserScope scope)
{
    if (!scope.uid) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    co_await _logFailure(_loadAndNotify(scope, kTagOrderKey, &PlayProvider::m_tagOrder, false),
                         u"[PlayProvider] Error reading tagOrder cache: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_syncTagOrderWithCloud(scope), u"[PlayProvider] Error loading tagOrder from Firestore: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    _maybeSeedTagOrder();
}

void PlayProvider::_maybeSeedTagOrder()
{
    if (!m_tagOrder.isEmpty()) {
        return;
    }
    QList<PlayTag> seen;
    QSet<QString> names;
    for (const QList<Play>* items : {&m_plays.items(), &m_tacklePlays.items()}) {
        for (const Play& play : *items) {
            for (const PlayTag& tag : play.tags) {
                if (!names.contains(tag.name)) {
                    names.insert(tag.name);
                    seen.append(tag);
                }
            }
        }
    }
    if (seen.isEmpty()) {
        return;
    }
    // QString orders by UTF-16 code units: capitals before lower case.
    std::stable_sort(seen.begin(), seen.end(), [](const PlayTag& a, const PlayTag& b) { return a.name < b.name; });
    m_tagOrder.assign(std::move(seen));
    _notify();
    // Not waited for; it logs its own failures.
    _saveTagOrder(_scope());
}

QCoro::Task<void> PlayProvider::_persistTagOrderLocal(UserScope scope)
{
    co_await _logFailure(_saveList(scope, kTagOrderKey, &PlayProvider::m_tagOrder), u"[PlayProvider] Error saving tagOrder cache: "_s);
}

QCoro::Task<void> PlayProvider::_saveTagOrder(UserScope scope)
{
    QPointer<PlayProvider> self(this);
    co_await _persistTagOrderLocal(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_saveTagOrderToCloud(scope), u"[PlayProvider] Error saving tagOrder to Firestore: "_s);
}

QCoro::Task<void> PlayProvider::reorderTags(int oldIndex, int newIndex)
{
    const qsizetype count = m_tagOrder.size();
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) {
        co_return;
    }
    const UserScope scope = _scope();
    QList<PlayTag> order = m_tagOrder.items();
    const PlayTag moved = order.takeAt(oldIndex);
    order.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    m_tagOrder.assign(std::move(order));
    _notify();
    co_await _saveTagOrder(scope);
}

QCoro::Task<void> PlayProvider::appendToTagOrder(PlayTag tag)
{
    const QList<PlayTag>& order = m_tagOrder.items();
    if (std::any_of(order.cbegin(), order.cend(), [&](const PlayTag& listed) { return listed.name == tag.name; })) {
        co_return;
    }
    const UserScope scope = _scope();
    m_tagOrder.append(std::move(tag));
    _notify();
    co_await _saveTagOrder(scope);
}

QCoro::Task<void> PlayProvider::deleteTag(QString name)
{
    const QList<PlayTag>& order = m_tagOrder.items();
    const auto listed = std::find_if(order.cbegin(), order.cend(), [&](const PlayTag& tag) { return tag.name == name; });
    if (listed == order.cend()) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    m_tagOrder.removeAt(listed - order.cbegin());

    const LocalDateTime updatedAt = _now();
    QList<Play> changedFlag;
    QList<Play> changedTackle;
    for (auto [items, changed] : {std::pair{&m_plays, &changedFlag}, std::pair{&m_tacklePlays, &changedTackle}}) {
        for (qsizetype i = 0; i < items->size(); ++i) {
            const Play& play = items->at(i);
            if (!hasTagNamed(play, name)) {
                continue;
            }
            QList<PlayTag> kept;
            for (const PlayTag& tag : play.tags) {
                if (tag.name != name) {
                    kept.append(tag);
                }
            }
            Play copy = play.copyWith({.tags = std::move(kept), .updatedAt = updatedAt}, m_clock);
            changed->append(copy);
            items->replace(i, std::move(copy));
        }
    }
    _notify();

    co_await _saveTagOrder(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _savePlays(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _saveTacklePlays(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    for (const Play& play : changedFlag) {
        co_await _savePlayToCloud(play);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    for (const Play& play : changedTackle) {
        co_await _saveTacklePlayToCloud(play);
        if (_gone(self, scope)) {
            co_return;
        }
    }
}
