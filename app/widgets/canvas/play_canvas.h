#pragma once

#include <app/utils/timer_source.h>

#include <platform/clock.h>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class FootballField;
class MiniDefenseEditor;
class MiniEditorCard;
class MiniPropertiesEditor;
class MiniRouteEditor;
class MiniShadeEditor;
class PlayCanvasController;
class PlayCanvasSurface;
class PlayProvider;
class SettingsProvider;

// The designer's editing surface: the open play of PlayProvider on the field, with its routes,
// players, text labels and defense shapes, the stroke in progress, the selection rectangle and the
// four floating editors, turning the mouse's gestures into the provider's editing operations. It
// keeps no play state and fills the box it is given.
//
// Layers, bottom to top: the field view (line of scrimmage from the settings; level and end zone of
// a tackle play), then on the surface inside the field's border the play's name, the routes, the
// selection rectangle, the element views, the watermark, and the editors MiniDefenseEditor,
// MiniRouteEditor, MiniShadeEditor and MiniPropertiesEditor (the last on top). Without an open play
// it shows only "Create or load a play to get started", centred in white at 70 % opacity, and
// reacts to nothing.
//
// The decisions live in PlayCanvasController; this widget holds the views and refreshes them from
// the provider's notifications, listened to in one place (onPlayChanged).
class PlayCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kEmptyText = "Create or load a play to get started";

    struct Options {
        // The monotonic clock of the double taps; the system's when null.
        const platform::Clock* clock = nullptr;
        // The long-press timer; a real one when null.
        std::unique_ptr<TimerSource> longPressTimer;
        // The long-press time; the platform's press-and-hold interval when negative.
        int longPressMs = -1;
    };

    PlayCanvas(PlayProvider& plays, SettingsProvider* settings, QWidget* parent = nullptr);
    PlayCanvas(PlayProvider& plays, SettingsProvider* settings, Options options, QWidget* parent = nullptr);
    ~PlayCanvas() override;

    // Draw the play's name even when the play does not ask for it.
    void setForceShowName(bool force);
    bool forceShowName() const;

    PlayCanvasController& controller() const { return *m_controller; }
    // The element layer: its size is the canvas' W x H, and positions on it are canvas pixels.
    PlayCanvasSurface* surface() const { return m_surface; }
    FootballField* field() const { return m_field; }
    MiniDefenseEditor* defenseEditor() const { return m_defenseEditor; }
    MiniRouteEditor* routeEditor() const { return m_routeEditor; }
    MiniShadeEditor* shadeEditor() const { return m_shadeEditor; }
    MiniPropertiesEditor* propertiesEditor() const { return m_propertiesEditor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPlayChanged();
    void onSettingsChanged();
    void refreshEditors();
    // Asks for a label's text in the "Add Text" dialog and adds it at the normalised point.
    QCoro::Task<void> addTextAt(QPointF point);

    PlayProvider& m_plays;
    QPointer<SettingsProvider> m_settings;
    std::unique_ptr<PlayCanvasController> m_controller;
    FootballField* m_field = nullptr;
    PlayCanvasSurface* m_surface = nullptr;
    MiniDefenseEditor* m_defenseEditor = nullptr;
    MiniRouteEditor* m_routeEditor = nullptr;
    MiniShadeEditor* m_shadeEditor = nullptr;
    MiniPropertiesEditor* m_propertiesEditor = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
