/*
 * Runs the play designer screen without its widgets: it makes the commands, keeps them and the
 * play list in step with the editor and the library, and carries out the longer actions as
 * coroutines. Triggering a command starts such a flow and detaches it with the text to show if it
 * fails. Leaving the play, starting another or opening a listed one goes through
 * confirmLeavingPlay, which settles unsaved edits first. The controller, editor or library may go
 * away while a flow waits, so flows hold QPointers and test them after a co_await before touching
 * members.
 */
#include "play_designer_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/designer/designer_play_list_model.h>
#include <app/controllers/designer/play_designer_prompts.h>
#include <app/controllers/designer/save_play_controller.h>
#include <app/models/designer_rules.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_editor.h>
#include <app/providers/settings_provider.h>
#include <app/services/cloud_error_text.h>

#include <QAction>
#include <QKeySequence>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// These are prefixes that the error's own text is appended to, hence the colon and the space at
// the end.
const QString kDesignerSaveFailed = u"Couldn't save: "_s;
const QString kDesignerDuplicateFailed = u"Couldn't duplicate: "_s;
const QString kDesignerDeleteFailed = u"Couldn't delete: "_s;
const QString kBlankFormationMenuId = u"__blank__"_s;
const QString kFormationCommandPrefix = u"applyFormation_"_s;

// Returns a copy, so a flow can keep the play across a wait while the list it came from changes.
std::optional<Play> designerPlayOf(const QList<Play>& plays, const QString& playId)
{
    const auto found = std::find_if(plays.cbegin(), plays.cend(), [&](const Play& play) { return play.id == playId; });
    return found != plays.cend() ? std::optional<Play>(*found) : std::nullopt;
}

} // namespace

PlayDesignerController::PlayDesignerController(PlayDesignerOptions options, Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_options(std::move(options)), m_editor(dependencies.editor), m_library(dependencies.library),
      m_settings(dependencies.settings), m_playList(new DesignerPlayListModel(this))
{
    // The commands have to exist before the refreshes below, which look them up by name. Those
    // refreshes set the first state, since no signal has reported it yet.
    _makeCommands();
    _makeEditingCommands();
    if (m_editor) {
        connect(m_editor, &PlayEditor::changed, this, &PlayDesignerController::_onEditingChanged);
    }
    if (m_library) {
        connect(m_library, &ModePlaybook::changed, this, &PlayDesignerController::_onLibraryChanged);
    }
    _refreshFormationCommands();
    _refreshCommands();
    _refreshEditingCommands();
    _refreshPlayList();
}

PlayDesignerController::~PlayDesignerController() = default;

// ---- Commands ----

QAction* PlayDesignerController::_command(const QString& name, const QString& text, const QString& iconName)
{
    return addCommand(name, text, iconName);
}

void PlayDesignerController::_makeCommands()
{
    // Ties a command to one of the coroutine methods: each trigger starts a new task and hands it
    // to detach with the failure text.
    const auto flow = [this](const QString& name, const QString& text, const QString& iconName, auto start,
                             const QString& failureText) {
        QAction* command = _command(name, text, iconName);
        connect(command, &QAction::triggered, this, [this, start, failureText] { detach((this->*start)(), failureText); });
        return command;
    };
    // Ties a command to a plain editor method, which runs at once; without an editor the command
    // does nothing.
    const auto edit = [this](const QString& name, const QString& text, const QString& iconName, void (PlayEditor::*run)()) {
        QAction* command = _command(name, text, iconName);
        connect(command, &QAction::triggered, this, [this, run] {
            if (m_editor) {
                (m_editor.data()->*run)();
            }
        });
        return command;
    };
    using Self = PlayDesignerController;
    flow(u"back"_s, u"Back"_s, u"arrow_back"_s, &Self::leave, kDesignerSaveFailed);
    flow(u"save"_s, u"Save Play"_s, u"save"_s, &Self::save, kDesignerSaveFailed);
    edit(u"clearRoutes"_s, u"Clear Routes"_s, u"layers_clear"_s, &PlayEditor::clearRoutes);
    flow(u"newPlay"_s, u"New Play"_s, u"add"_s, &Self::startNewPlay, kDesignerSaveFailed);
    flow(u"defense"_s, u"Defense"_s, u"shield"_s, &Self::stampDefense, kDesignerSaveFailed);
    flow(u"settings"_s, u"Settings"_s, u"settings"_s, &Self::openAccount, kDesignerSaveFailed);
    flow(u"fieldSettings"_s, u"Field Settings"_s, u"grid_on"_s, &Self::showFieldSettings, kDesignerSaveFailed);
    edit(u"flip"_s, u"Flip Play"_s, u"swap_horiz"_s, &PlayEditor::flipPlayHorizontally);
    setDestructiveCommand(edit(u"deleteSelection"_s, u"Delete Selected"_s, u"delete"_s, &PlayEditor::deleteSelected), true);
    flow(u"rename"_s, u"Play Name"_s, u"edit"_s, &Self::rename, kDesignerSaveFailed);
    flow(u"formationMenu"_s, QString(), u"arrow_drop_down"_s, &Self::chooseFormation, kDesignerSaveFailed);

    QAction* showName = _command(u"showName"_s, u"Show name on play"_s, QString());
    showName->setCheckable(true);
    // Listens to triggered, which only the user's action sends, and not to toggled: the setChecked
    // in _refreshCommands would otherwise write back into the editor.
    connect(showName, &QAction::triggered, this, [this](bool checked) {
        if (m_editor) {
            m_editor->setShowNameOnPlay(checked);
        }
        // A switch flipped with no play open goes back.
        _refreshCommands();
    });

    QAction* undo = edit(u"undo"_s, u"Undo"_s, u"undo"_s, &PlayEditor::undo);
    // commandForKey wants exactly the modifiers held, so the Shift form has to be listed on its
    // own. Ctrl+Shift+Z therefore undoes here as well.
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    QAction* redo = edit(u"redo"_s, u"Redo"_s, u"redo"_s, &PlayEditor::redo);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y)});

    QAction* blank = _command(u"applyBlankFormation"_s, u"Blank"_s, QString());
    setCommandMenuId(blank, kBlankFormationMenuId);
    connect(blank, &QAction::triggered, this, [this] { detach(applyFormation(std::nullopt), kDesignerSaveFailed); });

    // On the play of the list whose menu is open.
    QAction* editListed = _command(u"editListedPlay"_s, u"Edit"_s, u"edit"_s);
    setCommandMenuId(editListed, u"edit"_s);
    // m_menuPlayId is read when the command fires, not when it is connected, so the same three
    // commands serve whichever play had its menu opened last. The flows take the id by value, so a
    // later menu can't change it under a running one.
    connect(editListed, &QAction::triggered, this, [this] { detach(openListedPlay(m_menuPlayId), kDesignerSaveFailed); });
    QAction* duplicateListed = _command(u"duplicateListedPlay"_s, u"Duplicate"_s, u"content_copy"_s);
    setCommandMenuId(duplicateListed, u"duplicate"_s);
    connect(duplicateListed, &QAction::triggered, this,
            [this] { detach(duplicateListedPlay(m_menuPlayId), kDesignerDuplicateFailed); });
    QAction* deleteListed = _command(u"deleteListedPlay"_s, u"Delete"_s, u"delete"_s);
    setCommandMenuId(deleteListed, u"delete"_s);
    setDestructiveCommand(deleteListed, true);
    connect(deleteListed, &QAction::triggered, this, [this] { detach(deleteListedPlay(m_menuPlayId), kDesignerDeleteFailed); });
}

void PlayDesignerController::_refreshFormationCommands()
{
    // Commands are made again only when the formations' ids or their order change. A renamed
    // formation keeps its action and gets a new text, so what is bound to the action stays bound.
    const QList<Play> formations = formationChoices();
    QStringList ids;
    for (const Play& formation : formations) {
        ids.append(formation.id);
    }
    if (ids != m_formationIds) {
        // A menu still open holds the commands weakly.
        qDeleteAll(m_formationCommands);
        m_formationCommands.clear();
        m_formationIds = ids;
        for (const Play& formation : formations) {
            QAction* command = _command(kFormationCommandPrefix + formation.id, QString(), QString());
            setCommandMenuId(command, formation.id);
            // The lambda needs its own copy of the id, because the loop variable refers into a
            // list that ends with this method.
            const QString id = formation.id;
            connect(command, &QAction::triggered, this, [this, id] { detach(applyFormation(id), kDesignerSaveFailed); });
            m_formationCommands.append(command);
        }
    }
    // The positions line up because m_formationIds now equals the ids of this list, with one
    // command for each in the same order. New commands were made without a text and get it here.
    for (qsizetype i = 0; i < formations.size(); ++i) {
        m_formationCommands.at(i)->setText(DesignerRules::formationEntryName(formations.at(i)));
    }
}

void PlayDesignerController::_refreshCommands()
{
    // Works everything out again from the current state instead of applying differences, so it can
    // be called at any time and more than once.
    const std::optional<Play>& play = currentPlay();
    const bool hasPlay = play.has_value();
    // With no editor the mode counts as not defense, and with no play the type counts as not
    // formation. The commands for an ordinary play then stay visible, while those that need a play
    // are disabled through hasPlay.
    const bool notDefense = !m_editor || m_editor->editorMode() != EditorMode::defense;
    const bool notFormation = !play || play->type != PlayType::formation;
    const bool saving = m_library && m_library->isSaving();
    const bool singleSelection = m_editor && (m_editor->selectedPlayerId() || m_editor->selectedRouteId() ||
                                              m_editor->selectedTextId() || m_editor->selectedDefenseId());

    QAction* saveCommand = command(u"save"_s);
    // Save and Clear Routes share the game mode option with opposite signs, so exactly one of the
    // two is visible.
    saveCommand->setVisible(!m_options.gameMode);
    saveCommand->setEnabled(hasPlay && !saving);
    QAction* clear = command(u"clearRoutes"_s);
    clear->setVisible(m_options.gameMode);
    clear->setEnabled(hasPlay);
    command(u"newPlay"_s)->setVisible(!m_options.gameMode && notDefense && notFormation);
    command(u"defense"_s)->setVisible(notDefense);
    command(u"fieldSettings"_s)->setVisible(notDefense && notFormation);
    command(u"flip"_s)->setEnabled(hasPlay);
    command(u"deleteSelection"_s)->setVisible(singleSelection);
    // Also puts back a switch that was flipped while no play was open, since hasPlay is false
    // then.
    command(u"showName"_s)->setChecked(hasPlay && play->showNameOnPlay);
    QAction* formationMenu = command(u"formationMenu"_s);
    formationMenu->setVisible(notFormation && notDefense);
    formationMenu->setText(DesignerRules::formationLabel(play, formationChoices()));
    // A control whose command is disabled while it has the focus hands the focus on at once, to
    // the next control that is enabled then: Redo is enabled before Undo is disabled, so that Undo
    // pressed until its stack is empty hands the focus to Redo.
    const bool canUndo = m_editor && m_editor->canUndo();
    const bool canRedo = m_editor && m_editor->canRedo();
    QAction* undo = command(u"undo"_s);
    QAction* redo = command(u"redo"_s);
    if (canRedo) {
        redo->setEnabled(true);
    }
    undo->setEnabled(canUndo);
    redo->setEnabled(canRedo);
}

// ---- State ----

PlayEditor* PlayDesignerController::editor() const
{
    return m_editor;
}

ModePlaybook* PlayDesignerController::library() const
{
    return m_library;
}

const std::optional<Play>& PlayDesignerController::currentPlay() const
{
    // The method returns a reference, so the case without an editor needs an empty optional that
    // outlives the call.
    static const std::optional<Play> none;
    return m_editor ? m_editor->currentPlay() : none;
}

QString PlayDesignerController::portraitTitle() const
{
    return DesignerRules::portraitTitle(currentPlay());
}

QString PlayDesignerController::barName() const
{
    return DesignerRules::barName(currentPlay());
}

bool PlayDesignerController::showsNamePlaceholder() const
{
    const std::optional<Play>& play = currentPlay();
    // An empty name is a valid stored name, so it is shown as a placeholder just as a missing play
    // is.
    return !play || play->name.isEmpty();
}

QList<Play> PlayDesignerController::formationChoices() const
{
    return m_library ? m_library->formations() : QList<Play>();
}

QList<Play> PlayDesignerController::defenseChoices() const
{
    return m_library ? m_library->defenses() : QList<Play>();
}

QList<Play> PlayDesignerController::_listedPlays() const
{
    return m_playList->items();
}

std::optional<Play> PlayDesignerController::_listedPlay(const QString& playId) const
{
    return designerPlayOf(m_playList->items(), playId);
}

void PlayDesignerController::_refreshPlayList()
{
    // In tackle mode the list stays empty, so _listedPlay finds nothing and both openListedPlay
    // and openListedPlayMenu return without acting.
    if (m_options.mode == AppMode::tackle || !m_library) {
        return;
    }
    m_playList->setItems(DesignerRules::playListFor(m_library->plays(), m_library->groups(), m_options.groupId));
    const std::optional<Play>& play = currentPlay();
    m_playList->setCurrentId(play ? std::optional<QString>(play->id) : std::nullopt);
}

void PlayDesignerController::_onEditingChanged()
{
    _refreshCommands();
    _refreshEditingCommands();
    // Only the mark of the open play is updated here; the rows come from the library and are
    // refreshed by _onLibraryChanged.
    if (m_options.mode != AppMode::tackle) {
        const std::optional<Play>& play = currentPlay();
        m_playList->setCurrentId(play ? std::optional<QString>(play->id) : std::nullopt);
    }
    emit editingChanged();
    emit stateChanged();
}

void PlayDesignerController::_onLibraryChanged()
{
    // The formation commands follow the library's formations, so they are brought up to date
    // before stateChanged tells listeners to read them.
    _refreshFormationCommands();
    _refreshCommands();
    _refreshPlayList();
    emit stateChanged();
}

// ---- Editing ----

void PlayDesignerController::setSelectedColor(QRgb color)
{
    if (m_editor) {
        m_editor->setSelectedColor(QColor::fromRgba(color));
    }
}

void PlayDesignerController::setFieldLevel(FieldLevel level)
{
    if (m_editor) {
        m_editor->changeFieldLevel(level);
    }
}

void PlayDesignerController::setEndZoneEnabled(bool enabled)
{
    if (m_editor) {
        m_editor->changeEndZoneEnabled(enabled);
    }
}

// ---- Opening and leaving ----

void PlayDesignerController::open()
{
    if (!m_editor) {
        return;
    }
    // The tutorial starts on a new play even if one is open already. Otherwise an open play is
    // kept and a new one is made only when there is none.
    if (m_options.startTutorial) {
        m_editor->createNewPlay();
        m_tutorialShown = true;
        emit stateChanged();
    } else if (!m_editor->currentPlay()) {
        _startPlayOfKind();
    }
}

void PlayDesignerController::_startPlayOfKind()
{
    if (!m_editor) {
        return;
    }
    if (m_options.mode == AppMode::tackle) {
        // Without settings a tackle play starts at high school level with no end zone.
        const FieldLevel level = m_settings ? m_settings->defaultFieldLevel() : FieldLevel::highSchool;
        const bool endZone = m_settings ? m_settings->defaultEndZoneEnabled() : false;
        m_editor->createNewTacklePlay(level, endZone);
    } else {
        m_editor->createNewPlay();
    }
}

void PlayDesignerController::_navigate(PlayDesignerRoute::Destination destination)
{
    emit navigationRequested(PlayDesignerRoute{destination});
}

bool PlayDesignerController::asksBeforeLeaving() const
{
    // Game mode doesn't ask, even when the open play has unsaved changes.
    return m_editor && m_editor->editorMode() != EditorMode::game && m_editor->hasUnsavedChanges();
}

QCoro::Task<bool> PlayDesignerController::confirmLeavingPlay()
{
    // True tells the caller to go on, with the edits saved, discarded or not there at all. False
    // covers cancelling, a failed save and a missing editor, library or prompts, so the play stays
    // open whenever the question can't be put or settled. Callers must still test their own
    // pointer afterwards.
    if (!m_editor) {
        co_return false;
    }
    if (!asksBeforeLeaving()) {
        co_return true;
    }
    if (m_prompts == nullptr) {
        co_return false;
    }
    QPointer<PlayDesignerController> self(this);
    m_leavingQuestionOpen = true;
    // Clears the flag on every way out, an exception included, and goes through the QPointer
    // because the controller may be gone by then. The guard lives until the coroutine ends, so the
    // flag also covers the save after the answer: a window close asked for during that save is
    // refused.
    const auto questionEnds = qScopeGuard([self] {
        if (self) {
            self->m_leavingQuestionOpen = false;
        }
    });
    const UnsavedChangesAnswer answer = co_await m_prompts->askUnsavedChanges();
    if (!self || !m_editor) {
        co_return false;
    }
    switch (answer) {
    case UnsavedChangesAnswer::save: {
        // A local pointer keeps the library reachable without reading a member of a controller
        // that may be destroyed during the save.
        QPointer<ModePlaybook> library = m_library;
        if (!library) {
            co_return false;
        }
        try {
            co_await library->saveOpenPlay();
        } catch (const std::exception& error) {
            // The store keeps its own status; the designer stays as it is and says why.
            std::fprintf(stderr, "[designer] save before leaving failed: %s\n", error.what());
            if (self) {
                showMessage(kDesignerSaveFailed + cloud_error_text::messageOf(error));
            }
            // A failed save counts as not leaving, so the edits stay on screen and can be saved
            // again.
            co_return false;
        }
        // The save may outlast the controller; false then stops the calling flow, which has
        // nothing left to act on.
        co_return static_cast<bool>(self);
    }
    case UnsavedChangesAnswer::discard:
        // The edits are dropped from the open play, so they never come back with it.
        m_editor->discardChanges();
        co_return true;
    case UnsavedChangesAnswer::cancel:
        break;
    }
    co_return false;
}

QCoro::Task<void> PlayDesignerController::leave()
{
    // Not a coroutine itself: it passes on the inner task, and whoever awaits or detaches the
    // result deals with that one directly.
    return _navigateAfterQuestion(PlayDesignerRoute::Destination::back);
}

QCoro::Task<void> PlayDesignerController::_navigateAfterQuestion(PlayDesignerRoute::Destination destination)
{
    QPointer<PlayDesignerController> self(this);
    const bool goOn = co_await confirmLeavingPlay();
    // The controller is tested again after the wait, since navigating emits a signal from it.
    if (goOn && self) {
        _navigate(destination);
    }
}

bool PlayDesignerController::requestWindowClose()
{
    // A question already open (this one, or one on the way off the play) is answered first.
    if (m_leavingQuestionOpen) {
        return false;
    }
    if (!asksBeforeLeaving()) {
        return true;
    }
    // The window can't wait for an answer, so this close is refused at once and the question runs
    // on its own. If the user agrees to leave, the closeWindow destination is requested later.
    detach(_navigateAfterQuestion(PlayDesignerRoute::Destination::closeWindow), kDesignerSaveFailed);
    return false;
}

QCoro::Task<void> PlayDesignerController::startNewPlay()
{
    QPointer<PlayDesignerController> self(this);
    const bool goOn = co_await confirmLeavingPlay();
    // Cancelling, or a save that fails, leaves the open play as it was and starts nothing.
    if (goOn && self) {
        _startPlayOfKind();
    }
}

QCoro::Task<void> PlayDesignerController::openAccount()
{
    QPointer<PlayDesignerController> self(this);
    const bool goOn = co_await confirmLeavingPlay();
    // Stops before the check below, so that a cancelled question neither starts a play nor
    // navigates.
    if (!goOn || !self) {
        co_return;
    }
    if (m_editor && !m_editor->currentPlay()) {
        // A discarded play that was never stored is gone; the designer shows a fresh one.
        _startPlayOfKind();
    }
    _navigate(PlayDesignerRoute::Destination::account);
}

// ---- The list of plays ----

QCoro::Task<void> PlayDesignerController::openListedPlay(QString playId)
{
    // Copied before the question is asked, so a library change while the dialog is open can't
    // invalidate the play or swap it for another.
    const std::optional<Play> play = _listedPlay(playId);
    // Choosing the play that is already open does nothing, which keeps its unsaved edits from
    // being loaded over.
    if (!play || !m_editor || (currentPlay() && currentPlay()->id == playId)) {
        co_return;
    }
    QPointer<PlayDesignerController> self(this);
    const bool goOn = co_await confirmLeavingPlay();
    if (!goOn || !self || !m_editor) {
        co_return;
    }
    // The play opens in the mode the editor is in, so picking another play during a game stays in
    // the game.
    if (m_editor->editorMode() == EditorMode::game) {
        m_editor->loadPlayForGame(*play);
    } else {
        m_editor->loadPlay(*play);
    }
}

void PlayDesignerController::openListedPlayMenu(const QString& playId, QPoint at)
{
    if (!_listedPlay(playId)) {
        return;
    }
    // Set before the menu opens, because its commands read this id when they are triggered.
    m_menuPlayId = playId;
    // The prompt can be a temporary here, as no co_await is part of this expression;
    // chooseFormation has to name its prompt first.
    detach(runChosenCommand(m_prompts, CommandMenuPrompt{.kind = QString::fromLatin1(PlayDesignerPrompts::kPlayContextMenu),
                                                         .commands = {command(u"editListedPlay"_s), command(u"duplicateListedPlay"_s),
                                                                      command(u"deleteListedPlay"_s)},
                                                         .at = at,
                                                         .anchorId = playId}),
           kDesignerSaveFailed);
}

QCoro::Task<void> PlayDesignerController::duplicateListedPlay(QString playId)
{
    QPointer<PlayDesignerController> self(this);
    // The id is a by-value parameter and the library a local pointer, so the flow needs no member
    // of the controller while the copy is written.
    QPointer<ModePlaybook> library = m_library;
    if (!library) {
        co_return;
    }
    try {
        co_await library->duplicatePlay(playId);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[designer] duplicate failed: %s\n", error.what());
        if (self) {
            showMessage(kDesignerDuplicateFailed + cloud_error_text::messageOf(error));
        }
        co_return;
    }
    // With the screen closed meanwhile the duplicate is still made, and only the message is left
    // out.
    if (self) {
        showMessage(u"Play duplicated"_s);
    }
}

QCoro::Task<void> PlayDesignerController::deleteListedPlay(QString playId)
{
    QPointer<PlayDesignerController> self(this);
    QPointer<ModePlaybook> library = m_library;
    if (!library || !m_editor) {
        co_return;
    }
    // The open play is replaced before the deletion is awaited, so the designer doesn't go on
    // editing a play that is being removed. No question about unsaved edits is asked on this path.
    // If the deletion fails, the successor stays open and a message gives the reason.
    if (currentPlay() && currentPlay()->id == playId) {
        // Worked out while the list still holds the play, since the successor is chosen relative
        // to it.
        const std::optional<Play> successor = DesignerRules::successorAfterDeleting(_listedPlays(), playId);
        if (successor && m_editor->editorMode() == EditorMode::game) {
            m_editor->loadPlayForGame(*successor);
        } else if (successor) {
            m_editor->loadPlay(*successor);
        } else {
            // Nothing is left to move on to, so a new play of the screen's kind takes the place of
            // the deleted one.
            _startPlayOfKind();
        }
    }
    try {
        co_await library->deletePlay(playId);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[designer] delete failed: %s\n", error.what());
        if (self) {
            showMessage(kDesignerDeleteFailed + cloud_error_text::messageOf(error));
        }
    }
}

// ---- Dialogs and sheets ----

QCoro::Task<void> PlayDesignerController::save()
{
    if (!m_editor || m_prompts == nullptr) {
        co_return;
    }
    const std::optional<Play>& play = currentPlay();
    // The play's type and the editor mode are read now and passed as plain flags, so the session
    // doesn't depend on the play reference once the dialog is awaited.
    auto* session = new SavePlayController({m_editor, m_library}, play && play->type == PlayType::formation,
                                           m_editor->editorMode() == EditorMode::defense, this);
    // The writes it starts may end after the dialog: their failures are shown here.
    session->reportTo(this);
    // The session is a child of the controller and is destroyed with it if the screen closes
    // during the dialog. The guard is null then, which avoids deleting it twice.
    QPointer<SavePlayController> guard(session);
    co_await m_prompts->showSaveDialog(session);
    if (guard) {
        // Deletion is left to the event loop, so handlers of the session that are still on the
        // call stack can return first.
        guard->deleteLater();
    }
}

QCoro::Task<void> PlayDesignerController::rename()
{
    if (m_prompts == nullptr || !m_editor) {
        co_return;
    }
    QPointer<PlayDesignerController> self(this);
    const QString current = currentPlay() ? currentPlay()->name : QString();
    const std::optional<QString> name = co_await m_prompts->askPlayName(current);
    // No value means the dialog was cancelled, which is different from an empty name.
    if (!self || !name || !m_editor) {
        co_return;
    }
    // Exactly as typed: not trimmed, and an empty name is a name.
    m_editor->setPlayName(*name);
}

QCoro::Task<void> PlayDesignerController::chooseFormation()
{
    // The blank entry comes first, followed by the formations in the library's order.
    QList<QAction*> entries{command(u"applyBlankFormation"_s)};
    entries.append(m_formationCommands);
    // Named first: GCC 12 destroys a temporary aggregate inside a co_await expression twice.
    CommandMenuPrompt menu{.kind = QString::fromLatin1(PlayDesignerPrompts::kFormationMenu),
                           .commands = entries,
                           .anchorId = u"formationMenu"_s};
    co_await runChosenCommand(m_prompts, std::move(menu));
}

QCoro::Task<void> PlayDesignerController::applyFormation(std::optional<QString> formationId)
{
    // Needs an open play to apply to. No id means the blank formation, which reaches the editor as
    // an empty optional.
    if (!m_editor || !m_editor->currentPlay()) {
        co_return;
    }
    std::optional<Play> formation;
    if (formationId) {
        // Looked up and copied before the question, so the formation applied is the one chosen
        // even if the library changes meanwhile. An unknown id ends the flow before anything is
        // asked or erased.
        formation = designerPlayOf(formationChoices(), *formationId);
        if (!formation) {
            co_return;
        }
    }
    QPointer<PlayDesignerController> self(this);
    // Only drawn routes call for a question; a play without routes takes the new formation at
    // once.
    if (!m_editor->currentPlay()->routes.isEmpty()) {
        if (m_prompts == nullptr) {
            co_return;
        }
        const ConfirmPrompt question{
            u"Replace formation?"_s,
            u"Switching formations will erase the routes you've drawn on this play. This can't be undone."_s,
            u"Replace"_s, true};
        const bool replace = co_await m_prompts->confirm(question);
        // The play may have been closed while the question was open, so the editor and its play
        // are tested again and not just the answer.
        if (!replace || !self || !m_editor || !m_editor->currentPlay()) {
            co_return;
        }
        // The routes go first, so the new formation isn't applied under routes drawn for the old
        // one.
        m_editor->clearRoutes();
    }
    m_editor->applyFormation(formation);
}

QCoro::Task<void> PlayDesignerController::stampDefense()
{
    if (m_prompts == nullptr || !m_editor) {
        co_return;
    }
    QPointer<PlayDesignerController> self(this);
    // This reference into the editor is used only to fill the prompt, before the wait, because the
    // play may change while the sheet is open.
    const std::optional<Play>& play = currentPlay();
    // Taken once, when the sheet opens.
    const DefenseStampPrompt prompt{defenseChoices(), DesignerRules::hasDefenders(play),
                                    play ? play->stampedDefenseId : std::nullopt};
    const std::optional<DefenseStampChoice> choice = co_await m_prompts->chooseDefenseStamp(prompt);
    if (!self || !choice || !m_editor) {
        co_return;
    }
    // A chosen defense is looked up in the prompt's own list, so the id means what the sheet
    // showed even if the library has changed. An id that isn't in it stamps nothing.
    if (choice->clear) {
        m_editor->clearDefense();
    } else if (const std::optional<Play> defense = designerPlayOf(prompt.defenses, choice->defenseId)) {
        m_editor->stampDefense(*defense);
    }
}

QCoro::Task<void> PlayDesignerController::showFieldSettings()
{
    if (m_prompts != nullptr) {
        co_await m_prompts->showFieldSettings();
    }
}

QCoro::Task<void> PlayDesignerController::completeTutorial()
{
    QPointer<PlayDesignerController> self(this);
    // The settings outlive the screen, so the write finishes even when the screen is closed
    // meanwhile.
    QPointer<SettingsProvider> settings = m_settings;
    // Without settings nothing is stored, but the tutorial below is still closed.
    if (settings) {
        try {
            co_await settings->setTutorialCompleted(true);
        } catch (const std::exception& error) {
            // A failed write is reported and the flow goes on, so the tutorial closes in this case
            // too.
            std::fprintf(stderr, "[designer] tutorial_completed not stored: %s\n", error.what());
            if (self) {
                showMessage(kDesignerSaveFailed + cloud_error_text::messageOf(error));
            }
        }
    }
    // open() sets the flag when it starts the tutorial. A second completion finds it cleared and
    // returns without another signal.
    if (!self || !m_tutorialShown) {
        co_return;
    }
    m_tutorialShown = false;
    emit stateChanged();
}
