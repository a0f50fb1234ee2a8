#pragma once

#include <app/models/play.h>
#include <app/widgets/designer/designer_rules.h>
#include <app/widgets/designer/tutorial_keys.h>

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AuthProvider;
class DesignerPlayList;
class EditorToolbarBase;
class PlayCanvas;
class PlayNotesDrawer;
class PlayProvider;
class RebuildingView;
class SettingsProvider;
class TutorialOverlay;

// The screen on which a coach edits one play: the canvas, the notes drawer and a toolbar, laid out
// for the window (portrait, landscape or wide, DesignerRules::layoutFor), with the screen-level
// actions in its bars and, in the wide flag layout, a sidebar with the playbook's plays.
//
// The screen keeps no play state: the open play, the selection and undo belong to PlayProvider.
// Its heavy parts (canvas, drawer, toolbar, play list) are built once per layout and follow the
// provider themselves; the bars are rebuilt when what they show changes. Leaving the play (Back,
// New Play, the account screen, another play of the list) first asks about unsaved changes,
// except in game mode. Control+Z and Control+Y undo and redo while the focus is on the screen and
// not in a text field. With `startTutorial` the first-run tutorial runs over the whole screen; when
// it ends "tutorial_completed" is stored through SettingsProvider, where the playbook reads it.
//
// Controls are named for tests: "backButton", "saveButton", "clearRoutesButton", "newPlayButton",
// "defenseButton", "settingsButton", "fieldSettingsButton", "flipButton", "deleteSelectionButton",
// "showNameSwitch", "playName", "accountAvatar", "formationMenu", and the sidebar's entries
// "menu_BACK", "menu_SAVE", "menu_CLEAR", "menu_NEW PLAY", "menu_DEFENSE", "menu_SETTINGS".
class PlayDesignerScreen : public QWidget {
    Q_OBJECT
public:
    using Layout = DesignerRules::Layout;

    explicit PlayDesignerScreen(bool startTutorial = false, bool gameMode = false,
                                std::optional<QString> groupId = std::nullopt, bool isTackle = false,
                                QWidget* parent = nullptr);
    ~PlayDesignerScreen() override;

    // The screen for the route "/designer": a map of "startTutorial", "gameMode", "groupId" and
    // "isTackle" (each optional; absent flags are off, an absent or empty folder is none).
    static PlayDesignerScreen* fromRouteArguments(const QVariant& arguments);

    bool startTutorial() const { return m_startTutorial; }
    bool gameMode() const { return m_gameMode; }
    const std::optional<QString>& groupId() const { return m_groupId; }
    bool isTackle() const { return m_isTackle; }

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
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the bars show; they are rebuilt when it changes.
    struct BarState {
        bool hasPlay = false;
        QString name;
        PlayType type = PlayType::play;
        bool showName = false;
        QString formationLabel;
        int editorMode = 0;
        bool isSaving = false;
        bool hasSingleSelection = false;
        QString initial;
        bool operator==(const BarState&) const = default;
    };
    BarState barState() const;

    void _openingSteps();
    void rebuildLayout();
    void onPlayChanged();
    void onLibraryChanged();
    void refreshBars(bool force);
    // A bar that is rebuilt by `build` whenever the bar state changes.
    RebuildingView* bar(const QString& name, std::function<QWidget*()> build);
    QWidget* canvasFrame(int margin, bool forceShowName);

    QWidget* _buildNarrowLayout();
    QWidget* _buildLandscapeMobileLayout();
    QWidget* _buildWideLayout();
    QWidget* buildPortraitAppBar();
    QWidget* buildShowNameBar();
    QWidget* buildLandscapeTopBar();
    QWidget* buildFormationBar();
    QWidget* buildWideTopBar();
    QWidget* buildSidebarMenu();
    QWidget* _buildMenuItem(const QString& iconName, const QString& text, std::function<void()> action);
    QWidget* _wrapKey(std::optional<TutorialKeys::Anchor> anchor, QWidget* view) const;
    QString _getInitial() const;
    QWidget* showNameSwitch(const QString& caption, QWidget* parent);
    QWidget* nameButton(Layout layout, QWidget* parent);

    void _handleKeyEvent(const QKeyEvent* event);
    QCoro::Task<bool> _confirmUnsavedChanges();
    QCoro::Task<void> _guardedNavigate(std::function<void()> action);
    QCoro::Task<void> _handleBackPressed();
    QCoro::Task<void> _handleNewPlay();
    QCoro::Task<void> _completeTutorial();
    void openAccount();
    void startPlayOfKind();
    void showTutorial(bool shown);

    // Menus, sheets and dialogs (play_designer_menus.cpp).
    QWidget* _buildFormationDropdown(const QColor& textColor = {});
    QCoro::Task<void> _showFormationMenu(QPointer<QWidget> anchor);
    QCoro::Task<bool> _confirmRouteWipe();
    QCoro::Task<void> _showRenameDialog();
    void _showSaveDialog();
    QCoro::Task<void> _showFieldSettingsSheet();
    QCoro::Task<void> _showDefenseStampModal();
    QCoro::Task<void> _showPlayContextMenu(Play play, QPoint windowPoint);
    QCoro::Task<void> _guardedLoadPlay(Play play);
    QCoro::Task<void> deleteListedPlay(Play play);
    QCoro::Task<void> duplicateListedPlay(Play play);
    QList<Play> listedPlays() const;
    QList<Play> formationChoices() const;
    QList<Play> defenseChoices() const;

    bool m_startTutorial;
    bool m_gameMode;
    std::optional<QString> m_groupId;
    bool m_isTackle;

    QPointer<PlayProvider> m_plays;
    QPointer<SettingsProvider> m_settings;
    QPointer<AuthProvider> m_auth;

    bool m_opened = false;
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
    struct Bar {
        QPointer<RebuildingView> view;
        std::function<QWidget*()> build;
    };
    QList<Bar> m_bars;
    std::optional<BarState> m_lastBarState;
};
