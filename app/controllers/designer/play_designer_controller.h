#pragma once

#include <app/controllers/screen_controller.h>
#include <app/controllers/screen_prompts.h>
#include <app/models/app_mode.h>
#include <app/models/field_level.h>
#include <app/models/play.h>

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPointer>
#include <QRgb>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class DesignerPlayListModel;
class ModePlaybook;
class PlayDesignerPrompts;
class PlayEditor;
class QAction;
class QActionGroup;
class SettingsProvider;

// How the designer was opened (the route's arguments).
struct PlayDesignerOptions {
    // The first-run tutorial runs over a new play.
    bool startTutorial = false;
    // Game mode: the play is shown read-only; nothing is saved and leaving never asks.
    bool gameMode = false;
    // The folder whose plays the wide flag layout lists; none lists every play.
    std::optional<QString> groupId;
    // The playbook the designer opens and saves into.
    AppMode mode = AppMode::flag;
};

// Where the designer sends the coach (PlayDesignerController::navigationRequested).
struct PlayDesignerRoute {
    enum class Destination {
        back,         // the screen leaves
        account,      // the account screen opens over it
        closeWindow,  // the window closes (the program quits)
    };
    Destination destination = Destination::back;

    bool operator==(const PlayDesignerRoute&) const = default;
};
Q_DECLARE_METATYPE(PlayDesignerRoute)

// The play designer without its widgets: the coach's commands over the open play (PlayEditor) and
// the library of the designer's mode (ModePlaybook), and the flows behind them. The open play,
// the selection and undo stay the editor's; the controller keeps what the screen adds to them:
// whether the tutorial shows, the wide layout's list of plays (a DesignerPlayListModel, flag
// designers only), the play whose list menu is open, and which commands are shown and enabled.
//
// Commands (QActions, named for lookups; the screen's bars of every layout, its sidebar menu and
// the toolbars bind to these, the shortcut scope runs them):
// - "back", "save", "clearRoutes" (game mode only, instead of "save"), "newPlay", "defense",
//   "settings" (the account screen), "fieldSettings", "flip", "deleteSelection", "showName"
//   (checkable), "rename", "formationMenu" (its text is the formation label), "undo" (Ctrl+Z,
//   Ctrl+Shift+Z), "redo" (Ctrl+Y, Ctrl+Shift+Y);
// - the formation menu's entries: "applyBlankFormation" and "applyFormation_<id>" for each formation
//   of the mode (menu ids "__blank__" and the formation's identifier);
// - the list's play menu, on the play openListedPlayMenu names: "editListedPlay",
//   "duplicateListedPlay", "deleteListedPlay" (menu ids "edit", "duplicate", "delete");
// - the toolbars' controls: "tool_<tool>", "mode_<draw mode>", "style_<line style>",
//   "tip_<line tip>", "shape_<shape>" (each a checkable group showing the editor's current choice),
//   "segmentStyle_<style>" and "segmentClear" (the selected route segment), "zoneWidthMinus",
//   "zoneWidthPlus", "zoneHeightMinus", "zoneHeightPlus" (the selected zone's size).
//
// Leaving the open play (Back, Escape, New Play, Settings, another play of the list, closing the
// window) first asks about unsaved changes, except in game mode: "Save" leaves once the play is
// written (a failed write stays and says why), "Discard" drops the edits and goes back to the play
// as it was last saved or opened (a play never stored is dropped; where the designer stays, a new
// play takes its place), "Cancel" stays. Every flow nobody awaits shows its failure ("Couldn't
// save: ", "Couldn't duplicate: ", "Couldn't delete: " and the error).
class PlayDesignerController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<PlayEditor> editor;
        // The library of the designer's mode (flag or tackle).
        QPointer<ModePlaybook> library;
        // New tackle plays take its default field; the tutorial's completion is stored there.
        // Null: a high-school field without an end zone, and the completion is not stored.
        QPointer<SettingsProvider> settings;
    };

    PlayDesignerController(PlayDesignerOptions options, Dependencies dependencies, QObject* parent = nullptr);
    ~PlayDesignerController() override;

    // The screen's dialogs, menus and sheets; set before the first flow runs.
    void setPrompts(PlayDesignerPrompts* prompts) { m_prompts = prompts; }

    // The screen opened: with the tutorial, a new play opens under it; otherwise a play of the
    // designer's kind opens when none is open.
    void open();

    const PlayDesignerOptions& options() const { return m_options; }
    PlayEditor* editor() const;
    ModePlaybook* library() const;
    // The wide flag layout's list; empty for a tackle designer.
    DesignerPlayListModel* playList() const { return m_playList; }

    // ---- What the screen shows ----

    // The open play; none when no play is open (or the editor is gone).
    const std::optional<Play>& currentPlay() const;
    bool isTutorialShown() const { return m_tutorialShown; }
    // The portrait title ("Play Designer" with no play), the name of the other layouts' bars (the
    // placeholder when empty) and whether that placeholder shows.
    QString portraitTitle() const;
    QString barName() const;
    bool showsNamePlaceholder() const;
    // The formations and defenses of the mode, in stored order.
    QList<Play> formationChoices() const;
    QList<Play> defenseChoices() const;

    // ---- Edits the toolbars and the field settings sheet make ----

    void setSelectedColor(QRgb color);
    void setFieldLevel(FieldLevel level);
    void setEndZoneEnabled(bool enabled);

    // ---- Flows (the commands start them; tests await them) ----

    // Whether leaving the open play asks first: it has unsaved changes and is not shown in game mode.
    bool asksBeforeLeaving() const;
    // The unsaved-changes question: true when the coach may leave the open play.
    QCoro::Task<bool> confirmLeavingPlay();
    // The window is to close (Control+Q, its close button). True when it may close now; otherwise
    // it stays, the unsaved-changes question is asked (once, however often the window is asked to
    // close meanwhile), and when the coach saves or discards navigationRequested asks for the
    // window to close again.
    bool requestWindowClose();
    QCoro::Task<void> leave();
    QCoro::Task<void> startNewPlay();
    QCoro::Task<void> openAccount();
    // A play of the list tapped: it opens after the question (the open play's own tile does nothing).
    QCoro::Task<void> openListedPlay(QString playId);
    // The context menu of a play of the list, at `at` (global coordinates).
    void openListedPlayMenu(const QString& playId, QPoint at);
    QCoro::Task<void> duplicateListedPlay(QString playId);
    // Moves the play to the trash. The open play is left first, so that a later save cannot
    // store it again: the next play of the list opens, else the one before, else a new play.
    QCoro::Task<void> deleteListedPlay(QString playId);
    QCoro::Task<void> save();
    QCoro::Task<void> rename();
    QCoro::Task<void> chooseFormation();
    // The formation (none: blank) replaces the open play's players and labels; routes drawn on the
    // play are erased first, after asking.
    QCoro::Task<void> applyFormation(std::optional<QString> formationId);
    QCoro::Task<void> stampDefense();
    QCoro::Task<void> showFieldSettings();
    // The tutorial ended: "tutorial_completed" is stored (the write finishes even when the screen
    // closes meanwhile), then the tutorial leaves the screen.
    QCoro::Task<void> completeTutorial();

signals:
    // What the bars show besides the commands changed: the names, or whether the tutorial shows.
    void stateChanged();
    // The editing state changed; the commands already show it.
    void editingChanged();
    void navigationRequested(const PlayDesignerRoute& route);

private:
    QAction* _command(const QString& name, const QString& text, const QString& iconName);
    void _makeCommands();
    void _makeEditingCommands();
    // The group of checkable commands of one editing choice; a command already checked stays so.
    QActionGroup* _choiceGroup();
    void _refreshFormationCommands();
    void _refreshCommands();
    void _refreshEditingCommands();
    void _refreshPlayList();
    void _onEditingChanged();
    void _onLibraryChanged();
    void _startPlayOfKind();
    void _navigate(PlayDesignerRoute::Destination destination);
    // Goes to the destination once the unsaved-changes question lets the coach leave the play.
    QCoro::Task<void> _navigateAfterQuestion(PlayDesignerRoute::Destination destination);
    QList<Play> _listedPlays() const;
    std::optional<Play> _listedPlay(const QString& playId) const;

    const PlayDesignerOptions m_options;
    QPointer<PlayEditor> m_editor;
    QPointer<ModePlaybook> m_library;
    QPointer<SettingsProvider> m_settings;
    PlayDesignerPrompts* m_prompts = nullptr;

    DesignerPlayListModel* m_playList;
    bool m_tutorialShown = false;
    // The unsaved-changes question is open, or the answer to it is being carried out.
    bool m_leavingQuestionOpen = false;
    // The play of the list whose menu is open.
    QString m_menuPlayId;
    QStringList m_formationIds;
    QList<QAction*> m_formationCommands;
};
