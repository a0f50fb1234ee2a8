#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class SettingsProvider;

// Keeps the size, place and maximised state of a window between starts, in the device's settings
// (SettingsProvider::windowGeometry). When the window first shows, the stored frame is put back
// (QWidget::restoreGeometry), unless none was stored or the settings are not read yet, the bytes
// are not a saved geometry, or the frame lies off every screen now: then the window keeps the
// frame it had, and the reason is logged. When the window is hidden (it closes), its frame is
// stored; the application waits for that write (waitForWrites) before it closes its stores, so
// that the frame of a window closed as the program ends is stored and its write does not stay
// waiting for an answer that never comes.
class WindowGeometryKeeper : public QObject {
    Q_OBJECT
public:
    WindowGeometryKeeper(QWidget* window, SettingsProvider* settings, QObject* parent = nullptr);

    // Runs the event loop until the frame writes started have ended or `timeoutMs` has passed;
    // answers whether none is pending.
    bool waitForWrites(int timeoutMs);
    int pendingWrites() const { return *m_pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void store();

    QPointer<QWidget> m_window;
    QPointer<SettingsProvider> m_settings;
    bool m_shown = false;
    // Shared with the writes, which may end after the keeper.
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
};
