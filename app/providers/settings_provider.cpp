/*
 * Holds the app's settings in memory, backed by the device's preferences and, for the two per-user
 * defaults, by documents of the signed-in user. init() loads the device-wide values and then the
 * user's; from then on a change of user starts a new load. A user load takes the device's copy
 * first, announces it, and then lets the cloud's copy override it. Each change of user raises a
 * generation number, and a load that resumes with an older number stops. Setters work the other
 * way: memory first, then the preferences, then the cloud.
 */
#include "settings_provider.h"

#include <app/services/cloud_error_text.h>

#include <platform/auth/auth_backend.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/log.h>
#include <platform/preferences/preferences_store.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kThemeModeKey = u"theme_mode"_s;
const QString kShowLosKey = u"show_los"_s;
const QString kTutorialCompletedKey = u"tutorial_completed"_s;
const QString kWindowGeometryKey = u"window_geometry"_s;
const QString kFieldLevelKeyPrefix = u"tackle_field_level_"_s;
const QString kEndZoneKeyPrefix = u"default_end_zone_enabled_"_s;
const QString kFieldLevelDocument = u"tackle_field_level"_s;
const QString kEndZoneDocument = u"default_end_zone_enabled"_s;
const QString kValueField = u"value"_s;

void logReadFailure(const QString& key, const std::exception& error)
{
    platform::logLine(u"[SettingsProvider] Error reading \""_s + key + u"\": "_s + cloud_error_text::loggable(error));
}

// Covers a field absent from the document (an invalid variant), a typed null and a stored null.
bool isMissing(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

// The "value" field of a settings document as text; missing or null reads as empty text.
QString textValue(const platform::DocumentSnapshot& snapshot)
{
    const QVariant value = snapshot.data().value(kValueField);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    if (isMissing(value)) {
        return QString();
    }
    // The exception ends the whole cloud read in syncFromFirestore(), which logs it, so the values
    // in memory stay as they are.
    throw std::runtime_error(QString(snapshot.path() + u": \"value\" is not text"_s).toStdString());
}

// The "value" field of a settings document as a bool; missing or null reads as false.
bool boolValue(const platform::DocumentSnapshot& snapshot)
{
    const QVariant value = snapshot.data().value(kValueField);
    // No conversion is tried: a stored number 1 or the text "true" throws instead of reading as
    // true.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (isMissing(value)) {
        return false;
    }
    throw std::runtime_error(QString(snapshot.path() + u": \"value\" is not a bool"_s).toStdString());
}

// For the user "abc" and the document "tackle_field_level" this gives
// "users/abc/settings/tackle_field_level".
QString settingsDocumentPath(const QString& uid, const QString& document)
{
    return u"users/"_s + uid + u"/settings/"_s + document;
}

} // namespace

SettingsProvider::SettingsProvider(platform::PreferencesStore& preferences, platform::CloudApp* cloud, QObject* parent)
    : SettingsProvider(preferences, cloud, Options{}, parent)
{
}

SettingsProvider::SettingsProvider(platform::PreferencesStore& preferences, platform::CloudApp* cloud, Options options,
                                   QObject* parent)
    : QObject(parent), m_preferences(preferences), m_cloud(cloud), m_options(std::move(options))
{
    // Without a cloud nobody is ever signed in, and the per-user defaults live in memory alone.
    if (m_cloud) {
        auto onUser = [this](const std::optional<platform::AuthUser>& user) { onAuthState(user); };
        m_cloud->auth().subscribeAuthState(this, std::move(onUser));
    }
}

SettingsProvider::~SettingsProvider() = default;

ThemeMode SettingsProvider::themeModeFromString(const QString& text)
{
    if (text == u"light"_s) {
        return ThemeMode::light;
    }
    if (text == u"system"_s) {
        return ThemeMode::system;
    }
    // Unknown text ends up here too, including empty text and other spellings such as "Light".
    return ThemeMode::dark;
}

std::optional<QString> SettingsProvider::currentUserId() const
{
    if (!m_cloud) {
        return std::nullopt;
    }
    const std::optional<platform::AuthUser> user = m_cloud->auth().currentUser();
    // An empty uid counts as signed out, so no preference key or document path is built without a
    // user in it.
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

// Each value has its own try block, so one failed read leaves that setting at its initial value
// and the next is still read.
QCoro::Task<void> SettingsProvider::init()
{
    QPointer<SettingsProvider> self(this);
    try {
        const std::optional<QString> mode = co_await m_preferences.getString(kThemeModeKey);
        // The object may be destroyed while the read is suspended, and the coroutine still
        // resumes. No member may be touched before this check.
        if (!self) {
            co_return;
        }
        if (mode) {
            m_themeMode = themeModeFromString(*mode);
        }
    } catch (const std::exception& error) {
        logReadFailure(kThemeModeKey, error);
    }
    // A read that fails may also resume after the object has gone, and the check inside the try
    // block is skipped by the exception.
    if (!self) {
        co_return;
    }
    try {
        const std::optional<bool> showLos = co_await m_preferences.getBool(kShowLosKey);
        if (!self) {
            co_return;
        }
        // A key never written reads as true.
        m_showLos = showLos.value_or(true);
    } catch (const std::exception& error) {
        logReadFailure(kShowLosKey, error);
    }
    if (!self) {
        co_return;
    }
    try {
        const std::optional<QString> geometry = co_await m_preferences.getString(kWindowGeometryKey);
        if (!self) {
            co_return;
        }
        if (geometry) {
            // With this option a stray character makes the result false. The default decoding
            // would skip it and hand over damaged geometry.
            const QByteArray::FromBase64Result bytes =
                QByteArray::fromBase64Encoding(geometry->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (bytes) {
                m_windowGeometry = *bytes;
            } else {
                platform::logLine(u"[SettingsProvider] \""_s + kWindowGeometryKey + u"\" is not Base64; it is ignored"_s);
            }
        }
    } catch (const std::exception& error) {
        logReadFailure(kWindowGeometryKey, error);
    }
    if (!self) {
        co_return;
    }
    m_loaded = true;
    // From here on a change of the signed-in user reloads the per-user settings.
    m_userKnown = true;
    // Set together with m_userKnown, with no suspension between them, so onAuthState() compares
    // against the user being loaded here and does not load the same one twice.
    m_loadedUid = currentUserId();
    // Waits for the device's copy of the user's settings; the cloud read that follows is started
    // there but not waited for.
    co_await loadUserSettings(m_loadedUid, m_userGeneration);
}

void SettingsProvider::onAuthState(const std::optional<platform::AuthUser>& user)
{
    if (!m_userKnown) {
        return; // init reads the user itself
    }
    std::optional<QString> uid;
    if (user && !user->uid.isEmpty()) {
        uid = user->uid;
    }
    // A repeated report of the same user, or of nobody, reloads nothing.
    if (uid == m_loadedUid) {
        return;
    }
    m_loadedUid = uid;
    // If user A is loading under generation 4 and B signs in, B loads under 5; A's load finds 4
    // outdated at its next check and leaves B's values alone.
    ++m_userGeneration;
    // A QCoro task starts at the call and runs on after its handle is dropped, so this callback
    // need not wait.
    QCoro::Task<void> load = loadUserSettings(uid, m_userGeneration);
    Q_UNUSED(load)
}

QCoro::Task<void> SettingsProvider::loadUserSettings(std::optional<QString> uid, quint64 generation)
{
    QPointer<SettingsProvider> self(this);
    // Reset before the first suspension, so the previous user's values do not linger while the new
    // ones load. With nobody signed in, these defaults stay.
    m_defaultFieldLevel = FieldLevel::highSchool;
    m_defaultEndZoneEnabled = false;
    if (uid) {
        const QString levelKey = kFieldLevelKeyPrefix + *uid;
        try {
            const std::optional<QString> level = co_await m_preferences.getString(levelKey);
            if (!self || !isCurrentGeneration(generation)) {
                co_return;
            }
            if (level) {
                m_defaultFieldLevel = FieldLevelExtension::fromString(*level);
            }
        } catch (const std::exception& error) {
            logReadFailure(levelKey, error);
        }
        if (!self || !isCurrentGeneration(generation)) {
            co_return;
        }
        const QString endZoneKey = kEndZoneKeyPrefix + *uid;
        try {
            const std::optional<bool> endZone = co_await m_preferences.getBool(endZoneKey);
            if (!self || !isCurrentGeneration(generation)) {
                co_return;
            }
            m_defaultEndZoneEnabled = endZone.value_or(false);
        } catch (const std::exception& error) {
            logReadFailure(endZoneKey, error);
        }
        if (!self || !isCurrentGeneration(generation)) {
            co_return;
        }
    }
    emit changed();
    // A slot connected to changed() may have destroyed this object or switched the user, so both
    // are checked again before the cloud read starts.
    if (uid && self && isCurrentGeneration(generation)) {
        QCoro::Task<void> sync = syncFromFirestore(*uid, generation);
        Q_UNUSED(sync)
    }
}

QCoro::Task<void> SettingsProvider::syncFromFirestore(QString uid, quint64 generation)
{
    QPointer<SettingsProvider> self(this);
    ++m_cloudReadsRunning;
    try {
        // The steps run in a coroutine of their own so that their early returns and exceptions all
        // come back here, where the running count is lowered.
        co_await syncFromFirestoreSteps(uid, generation);
    } catch (const std::exception& error) {
        // A read that failed after its user signed out or changed is of no interest any more.
        if (self && isCurrentGeneration(generation)) {
            platform::logLine(u"[SettingsProvider] Firestore sync error (non-fatal): "_s
                              + cloud_error_text::loggable(error));
        }
    }
    // Lowered for an outdated read as well, since it was counted when it started.
    if (self) {
        --m_cloudReadsRunning;
    }
}

QCoro::Task<void> SettingsProvider::syncFromFirestoreSteps(QString uid, quint64 generation)
{
    QPointer<SettingsProvider> self(this);
    if (!m_cloud) {
        co_return;
    }
    const platform::DocumentStore store = m_cloud->firestore();

    const platform::DocumentReference levelDoc = store.doc(settingsDocumentPath(uid, kFieldLevelDocument));
    const platform::DocumentSnapshot levelSnapshot =
        co_await withTimeout(levelDoc.get(), kCloudReadTimeoutMs, m_options.timers);
    if (!self || !isCurrentGeneration(generation)) {
        co_return;
    }
    // A user without this document keeps the device's value. An equal value is neither written nor
    // announced.
    if (levelSnapshot.exists()) {
        const FieldLevel level = FieldLevelExtension::fromString(textValue(levelSnapshot));
        if (level != m_defaultFieldLevel) {
            m_defaultFieldLevel = level;
            // Stored under the same name that setDefaultFieldLevel() writes, so the next
            // loadUserSettings() starts from the cloud's value even without a network.
            co_await m_preferences.setString(kFieldLevelKeyPrefix + uid, QString(enumName(level)));
            if (!self || !isCurrentGeneration(generation)) {
                co_return;
            }
            emit changed();
        }
    }

    const platform::DocumentReference endZoneDoc = store.doc(settingsDocumentPath(uid, kEndZoneDocument));
    const platform::DocumentSnapshot endZoneSnapshot =
        co_await withTimeout(endZoneDoc.get(), kCloudReadTimeoutMs, m_options.timers);
    if (!self || !isCurrentGeneration(generation)) {
        co_return;
    }
    if (endZoneSnapshot.exists()) {
        const bool enabled = boolValue(endZoneSnapshot);
        // A document that exists without a value reads as false, so it turns a device value of
        // true off.
        if (enabled != m_defaultEndZoneEnabled) {
            m_defaultEndZoneEnabled = enabled;
            co_await m_preferences.setBool(kEndZoneKeyPrefix + uid, enabled);
            if (!self || !isCurrentGeneration(generation)) {
                co_return;
            }
            emit changed();
        }
    }
}

// Parameters are taken by value because writeUserSetting() drops the task and returns while the
// write may still be running. For the same reason failures are caught and logged here: no caller
// is left to receive them.
QCoro::Task<void> SettingsProvider::writeCloudSetting(QString uid, QString document, QVariant value)
{
    if (!m_cloud) {
        co_return;
    }
    try {
        const platform::DocumentReference doc = m_cloud->firestore().doc(settingsDocumentPath(uid, document));
        const QVariantMap fields{{kValueField, value}};
        // Replace makes the value the document's single field.
        co_await doc.set(fields, platform::SetMode::Replace);
    } catch (const std::exception& error) {
        platform::logLine(u"[SettingsProvider] Firestore write error: "_s + cloud_error_text::loggable(error));
    }
}

QCoro::Task<void> SettingsProvider::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode) {
        co_return;
    }
    m_themeMode = mode;
    // Announced before the write, so views follow without waiting for storage. A failed write
    // reaches the awaiting caller, with the new mode kept in memory.
    emit changed();
    co_await m_preferences.setString(kThemeModeKey, themeModeName(mode));
}

QCoro::Task<void> SettingsProvider::setShowLos(bool show)
{
    if (show == m_showLos) {
        co_return;
    }
    m_showLos = show;
    emit changed();
    co_await m_preferences.setBool(kShowLosKey, show);
}

QCoro::Task<void> SettingsProvider::setWindowGeometry(QByteArray geometry)
{
    if (geometry == m_windowGeometry) {
        co_return;
    }
    m_windowGeometry = geometry;
    // Preferences hold this as text, so the bytes go in as Base64, which init() decodes: the bytes
    // 1, 2, 3 become "AQID". No changed() is emitted for geometry.
    co_await m_preferences.setString(kWindowGeometryKey, QString::fromLatin1(geometry.toBase64()));
}

// Read from the preferences at each call and not kept in memory, so it works before init() too. A
// missing key or a failed read gives false.
QCoro::Task<bool> SettingsProvider::tutorialCompleted()
{
    try {
        const std::optional<bool> completed = co_await m_preferences.getBool(kTutorialCompletedKey);
        co_return completed.value_or(false);
    } catch (const std::exception& error) {
        logReadFailure(kTutorialCompletedKey, error);
    }
    co_return false;
}

QCoro::Task<void> SettingsProvider::setTutorialCompleted(bool completed)
{
    co_await m_preferences.setBool(kTutorialCompletedKey, completed);
}

QCoro::Task<void> SettingsProvider::setDefaultFieldLevel(FieldLevel level)
{
    if (level == m_defaultFieldLevel) {
        co_return;
    }
    m_defaultFieldLevel = level;
    emit changed();
    const QString name(enumName(level));
    // The name is passed twice, once for the preferences and once for the cloud document.
    co_await writeUserSetting(kFieldLevelKeyPrefix, kFieldLevelDocument, name, name);
}

QCoro::Task<void> SettingsProvider::setDefaultEndZoneEnabled(bool enabled)
{
    if (enabled == m_defaultEndZoneEnabled) {
        co_return;
    }
    m_defaultEndZoneEnabled = enabled;
    emit changed();
    co_await writeUserSetting(kEndZoneKeyPrefix, kEndZoneDocument, enabled, enabled);
}

QCoro::Task<void> SettingsProvider::writeUserSetting(QString keyPrefix, QString document,
                                                     platform::PreferenceValue localValue, QVariant cloudValue)
{
    // Taken once, before any suspension, and used for both writes. If the user switches while the
    // preference is being written, the value still goes to the user who chose it.
    const std::optional<QString> uid = currentUserId();
    if (!uid) {
        co_return; // without a user only memory changes
    }
    QPointer<SettingsProvider> self(this);
    // The device's copy comes first; if this throws, the cloud write is not started and the
    // setter's caller gets the exception.
    co_await m_preferences.setValue(keyPrefix + *uid, std::move(localValue));
    if (!self) {
        co_return;
    }
    // Not awaited, so a setter finishes once the device's copy is written, however slow the
    // network is.
    QCoro::Task<void> cloudWrite = writeCloudSetting(*uid, document, cloudValue);
    Q_UNUSED(cloudWrite)
}
