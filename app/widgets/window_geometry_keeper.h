#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class SettingsProvider;

// Keeps the size, place and maximised state of a window between starts, in the device's settings
// (SettingsProvider::windowGeometry). When the window first shows, the stored frame is put back
// (QWidget::restoreGeometry), unless none was stored or the settings are not read yet, the bytes
// are not a saved geometry, or the frame lies off every screen now: then the window keeps the
// frame it had, and the reason is logged. When the window is hidden (it closes), its frame is
// stored.
class WindowGeometryKeeper : public QObject {
    Q_OBJECT
public:
    WindowGeometryKeeper(QWidget* window, SettingsProvider* settings, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void store();

    QPointer<QWidget> m_window;
    QPointer<SettingsProvider> m_settings;
    bool m_shown = false;
};
