#pragma once

#include <platform/preferences/preferences_store.h>

#include <QObject>

// The device's preferences store as a shared state object, so that views reach the keys that
// belong to no playbook ("tutorial_completed") through the provider registry. It holds no state of
// its own and never notifies.
class DevicePreferences : public QObject {
    Q_OBJECT
public:
    static constexpr auto kTutorialCompletedKey = "tutorial_completed";

    explicit DevicePreferences(platform::PreferencesStore& store, QObject* parent = nullptr)
        : QObject(parent), m_store(store)
    {
    }

    platform::PreferencesStore& store() const { return m_store; }

private:
    platform::PreferencesStore& m_store;
};
