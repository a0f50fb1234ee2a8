#pragma once

#include <app/models/app_mode.h>

#include <QObject>

// The playbook mode the user chose (flag or tackle). Kept in memory only: every start begins with
// flag. Emits changed() after every change.
class AppModeProvider : public QObject {
    Q_OBJECT
public:
    explicit AppModeProvider(QObject* parent = nullptr);

    AppMode mode() const { return m_mode; }
    // Stores a different mode and notifies; the current mode changes nothing.
    void setMode(AppMode mode);

signals:
    void changed();

private:
    AppMode m_mode = AppMode::flag;
};
