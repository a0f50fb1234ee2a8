#pragma once

#include <app/widgets/designer/tutorial_keys.h>

#include <QPointer>
#include <QString>

class AppTheme;
class AuthProvider;
class PlayDesignerController;
class QBoxLayout;
class QWidget;

// The bars of the designer's three layouts and the wide flag layout's sidebar menu. Every control
// binds to one of the controller's commands, so that all layouts run the same commands and show
// them alike (shown, enabled, checked, their texts); what a layout leaves out for the whole life of
// the screen (Save in game mode, the tackle actions of a flag designer) is not built. The play's name
// and the account avatar follow the controller and the signed-in user themselves.
//
// Controls are named for tests: "backButton", "saveButton", "clearRoutesButton", "newPlayButton",
// "defenseButton", "settingsButton", "fieldSettingsButton", "flipButton", "deleteSelectionButton",
// "showNameSwitch", "playName", "accountAvatar", "formationMenu", and the sidebar's entries
// "menu_BACK", "menu_SAVE", "menu_CLEAR", "menu_NEW PLAY", "menu_DEFENSE", "menu_SETTINGS". The Save
// control carries the tutorial's key while a tutorial runs.
class DesignerBars {
public:
    // `theme` is the look of the screen the bars are built for (they are built before they join it).
    DesignerBars(PlayDesignerController& controller, QPointer<AuthProvider> auth, TutorialKeys* keys,
                 const AppTheme& theme);

    // Portrait: Back, the name (with an edit mark), Save (Clear Routes in game mode), Delete Selected
    // and the account avatar; under it the "Show name on play" switch and the formation menu.
    QWidget* portraitAppBar();
    QWidget* showNameBar();
    // Landscape: flag designers get Back, the name, "Show", Save (or Clear Routes), Delete Selected
    // and Flip over a bar with the formation menu; tackle designers Back, the tackle actions, the
    // name 180 wide and Flip.
    QWidget* landscapeTopBar();
    QWidget* formationBar();
    // Wide: tackle designers start with Back and the tackle actions; then the name in a box, "Show",
    // Flip and the formation menu.
    QWidget* wideTopBar();
    QWidget* sidebarMenu();

private:
    enum class ButtonSize { regular, compact };
    enum class NameLook { portrait, landscape, wide };

    QWidget* commandButton(const QString& commandName, ButtonSize size, QWidget* parent, bool withTooltip = true);
    QWidget* backButton(ButtonSize size, bool withTooltip, QWidget* parent);
    // Save, New Play (not in game mode), Defense, Settings and Field Settings.
    void addTackleActions(QBoxLayout* row, ButtonSize size, QWidget* parent);
    // Save, or Clear Routes in game mode.
    QWidget* saveOrClear(ButtonSize size, QWidget* parent);
    QWidget* nameButton(NameLook look, QWidget* parent);
    QWidget* showNameSwitch(const QString& caption, QWidget* parent);
    QWidget* formationDropdown(QWidget* parent);
    QWidget* avatar(QWidget* parent);
    QWidget* menuEntry(const QString& commandName, const QString& iconName, const QString& text);
    QWidget* keyed(TutorialKeys::Anchor anchor, QWidget* view) const;

    PlayDesignerController& m_controller;
    QPointer<AuthProvider> m_auth;
    QPointer<TutorialKeys> m_keys;
    const AppTheme& m_theme;
};
