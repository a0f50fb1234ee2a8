#pragma once

#include <app/controllers/designer/play_designer_controller.h>
#include <app/models/designer_rules.h>
#include <app/widgets/designer/tutorial_keys.h>

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class AuthProvider;
class DesignerPlayList;
class EditorToolbarBase;
class PlayCanvas;
class PlayDesignerScreenPrompts;
class PlayNotesDrawer;
class PlayProvider;
class SettingsProvider;
class TutorialOverlay;

// The screen on which a coach edits one play: the canvas, the notes drawer and a toolbar, laid out
// for the window (portrait, landscape or wide, DesignerRules::layoutFor), with the screen-level
// commands in its bars (DesignerBars) and, in the wide flag layout, a sidebar with the playbook's
// plays.
//
// The screen lays out, binds and paints. What the coach can do, the questions asked before leaving
// the play and the other flows are its PlayDesignerController's, made when the screen is first
// shown (the providers are found then): every layout's bars, the sidebar menu and the toolbars bind
// to the controller's one command of each kind, the shortcut scope runs Undo and Redo (Control+Z and
// Control+Y, first press only, never while a text field has the focus or a dialog is over the
// screen), the play list follows the controller's model, and PlayDesignerScreenPrompts asks the
// controller's questions. Every way out runs the controller's one unsaved-changes guard: the
// screen's controls through their commands, Escape (and the other back keys) as the route's
// will-pop guard, and closing the window (Control+Q, the window's close button) through a filter
// on the window, which keeps the window open while the question is asked. The heavy parts (canvas, drawer, toolbar, play list) are built once per
// layout and follow the open play themselves. With `startTutorial` the first-run tutorial runs over
// the whole screen until the controller says it ended.
//
// Controls are named for tests (see DesignerBars); the layouts are "portraitLayout",
// "landscapeLayout" and "wideLayout".
class PlayDesignerScreen : public QWidget {
    Q_OBJECT
public:
    using Layout = DesignerRules::Layout;

    explicit PlayDesignerScreen(bool startTutorial = false, bool gameMode = false,
                                std::optional<QString> groupId = std::nullopt, AppMode mode = AppMode::flag,
                                QWidget* parent = nullptr);
    ~PlayDesignerScreen() override;

    // The screen for the route "/designer": a map of "startTutorial", "gameMode", "groupId" and
    // "isTackle" (each optional; absent flags are off, an absent or empty folder is none).
    static PlayDesignerScreen* fromRouteArguments(const QVariant& arguments);

    bool startTutorial() const { return m_options.startTutorial; }
    bool gameMode() const { return m_options.gameMode; }
    const std::optional<QString>& groupId() const { return m_options.groupId; }
    AppMode mode() const { return m_options.mode; }

    // Null until the screen is first shown.
    PlayDesignerController* controller() const { return m_controller; }

    Layout layoutKind() const { return m_layout; }
    bool isTutorialShown() const { return m_tutorialShown; }
    TutorialKeys* tutorialKeys() const { return m_keys.get(); }
    TutorialOverlay* tutorialOverlay() const { return m_overlay; }
    PlayCanvas* canvas() const { return m_canvas; }
    PlayNotesDrawer* notesDrawer() const { return m_notes; }
    EditorToolbarBase* toolbar() const { return m_toolbar; }
    // The wide flag layout's list; null in the other layouts.
    DesignerPlayList* playList() const { return m_playList; }
    QWidget* sidebar() const { return m_sidebar; }
    // The control of that name on screen now; null when the layout does not show it.
    template <typename T = QWidget>
    T* control(const QString& name) const
    {
        return m_body != nullptr ? m_body->findChild<T*>(name) : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void rebuildLayout();
    QWidget* canvasFrame(int margin, bool forceShowName);
    QWidget* buildPortraitLayout();
    QWidget* buildLandscapeLayout();
    QWidget* buildWideLayout();
    void onStateChanged();
    void showTutorial(bool shown);
    void navigate(const PlayDesignerRoute& route);

    const PlayDesignerOptions m_options;
    QPointer<PlayProvider> m_plays;
    QPointer<SettingsProvider> m_settings;
    QPointer<AuthProvider> m_auth;
    PlayDesignerController* m_controller = nullptr;
    std::unique_ptr<PlayDesignerScreenPrompts> m_prompts;

    bool m_tutorialShown = false;
    std::unique_ptr<TutorialKeys> m_keys;
    Layout m_layout = Layout::portrait;
    QWidget* m_body = nullptr;
    TutorialOverlay* m_overlay = nullptr;
    PlayCanvas* m_canvas = nullptr;
    PlayNotesDrawer* m_notes = nullptr;
    EditorToolbarBase* m_toolbar = nullptr;
    DesignerPlayList* m_playList = nullptr;
    QWidget* m_sidebar = nullptr;
    // The window whose closing the screen guards.
    QPointer<QWidget> m_window;
};
