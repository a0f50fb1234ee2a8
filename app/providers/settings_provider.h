#pragma once

#include <app/models/field_level.h>
#include <app/models/theme_mode.h>
#include <app/services/cloud_timeout.h>

#include <platform/preferences/preferences_store.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class CloudApp;
struct AuthUser;
} // namespace platform

// The user's settings, one observable object for the process; emits changed() after every change.
//
// Theme mode ("theme_mode"), the line of scrimmage ("show_los") and the window's frame
// ("window_geometry") are kept in the preferences store for the device. The two defaults of new tackle plays belong to the signed-in user: they
// are kept under "tackle_field_level_<uid>" and "default_end_zone_enabled_<uid>" and in the user's
// cloud documents users/<uid>/settings/tackle_field_level and default_end_zone_enabled
// ({"value": ...}); the cloud copy wins when the two differ. They exist only while a user is signed
// in: when the signed-in user changes they are reloaded for the new user (defaults without one),
// and a cloud read still running for the previous user is dropped.
//
// Setters change memory and notify first, then write; cloud writes run in the background and
// their failures are logged. Cloud reads give up after 5 seconds.
class SettingsProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int kCloudReadTimeoutMs = 5000;

    struct Options {
        // Makes the timer that bounds each cloud read (real timers when empty); tests pass manual
        // ones.
        TimerFactory timers;
    };

    // Without a cloud app only the device's store is used and nobody is signed in.
    SettingsProvider(platform::PreferencesStore& preferences, platform::CloudApp* cloud, QObject* parent = nullptr);
    SettingsProvider(platform::PreferencesStore& preferences, platform::CloudApp* cloud, Options options,
                     QObject* parent = nullptr);
    ~SettingsProvider() override;

    // The device's store, for the settings of other screens kept on the device (print options).
    platform::PreferencesStore& preferences() const { return m_preferences; }

    ThemeMode themeMode() const { return m_themeMode; }
    bool showLos() const { return m_showLos; }
    FieldLevel defaultFieldLevel() const { return m_defaultFieldLevel; }
    bool defaultEndZoneEnabled() const { return m_defaultEndZoneEnabled; }

    // Loads the settings of the device and of the user signed in now, notifies, then starts the
    // cloud read without waiting for it. A stored value that cannot be read is logged and that
    // setting keeps its default.
    QCoro::Task<void> init();
    // Whether init() has read the device's settings (theme mode, line of scrimmage, window frame),
    // successfully or not; the window waits for this before it first shows, so it starts in the
    // stored theme and frame.
    bool isLoaded() const { return m_loaded; }
    // The cloud read started by init() or by a change of user, if one is running (tests wait on it).
    bool isSyncingFromCloud() const { return m_cloudReadsRunning > 0; }

    // Each setter: an equal value changes nothing. Otherwise memory changes and listeners are told
    // before the local write, whose failure (platform::PreferencesError) reaches the caller.
    QCoro::Task<void> setThemeMode(ThemeMode mode);
    QCoro::Task<void> setShowLos(bool show);
    // Without a signed-in user only memory changes; with one, the local key is written, then the
    // cloud document in the background.
    QCoro::Task<void> setDefaultFieldLevel(FieldLevel level);
    QCoro::Task<void> setDefaultEndZoneEnabled(bool enabled);

    // The window's size, place and maximised state as it last closed on this computer
    // (QWidget::saveGeometry's bytes, stored as Base64 text), read by init(); empty when none was
    // stored or the stored text is not Base64 (logged). setWindowGeometry changes it in memory,
    // then writes it; neither is notified.
    const QByteArray& windowGeometry() const { return m_windowGeometry; }
    QCoro::Task<void> setWindowGeometry(QByteArray geometry);

    // Whether the first-run tutorial of the designer has ended ("tutorial_completed" is true); a
    // value that is missing, of another kind or unreadable (logged) counts as not completed. Read
    // from the store each time, not kept in memory, and never notified.
    QCoro::Task<bool> tutorialCompleted();
    // Writes "tutorial_completed"; a failed write reaches the caller.
    QCoro::Task<void> setTutorialCompleted(bool completed);

    // "light" and "system" name those modes; any other text means dark.
    static ThemeMode themeModeFromString(const QString& text);

signals:
    void changed();

private:
    std::optional<QString> currentUserId() const;
    void onAuthState(const std::optional<platform::AuthUser>& user);
    QCoro::Task<void> loadUserSettings(std::optional<QString> uid, quint64 generation);
    QCoro::Task<void> syncFromFirestore(QString uid, quint64 generation);
    QCoro::Task<void> syncFromFirestoreSteps(QString uid, quint64 generation);
    // Writes a per-user setting of the signed-in user locally, then starts its cloud write.
    QCoro::Task<void> writeUserSetting(QString keyPrefix, QString document, platform::PreferenceValue localValue,
                                       QVariant cloudValue);
    QCoro::Task<void> writeCloudSetting(QString uid, QString document, QVariant value);
    bool isCurrentGeneration(quint64 generation) const { return generation == m_userGeneration; }

    platform::PreferencesStore& m_preferences;
    QPointer<platform::CloudApp> m_cloud;
    Options m_options;

    ThemeMode m_themeMode = ThemeMode::dark;
    bool m_showLos = true;
    FieldLevel m_defaultFieldLevel = FieldLevel::highSchool;
    bool m_defaultEndZoneEnabled = false;
    QByteArray m_windowGeometry;

    // Whose per-user settings are loaded; set once init has read the signed-in user.
    bool m_userKnown = false;
    bool m_loaded = false;
    std::optional<QString> m_loadedUid;
    // Raised on every change of user, so that work for an earlier user stops.
    quint64 m_userGeneration = 0;
    int m_cloudReadsRunning = 0;
};
