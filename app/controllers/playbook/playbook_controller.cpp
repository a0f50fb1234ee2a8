/*
 * Runs the playbook screen: it holds the view state (folder shown, search, tag filters, checks),
 * fills the plays, folders and tags models from it and carries out the coach's actions on the
 * ModePlaybook. A change of that state goes into m_state and then through _refresh(), which
 * refills the models, updates the commands and emits stateChanged(); a change in the library
 * arrives there too, by ModePlaybook::changed. The actions that wait are coroutines, and they
 * check a QPointer to the controller after a co_await before they touch its members. Where
 * playbooks differ, m_flavor decides.
 */
#include "playbook_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_prompts.h>
#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/models/playbook_library.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/mode_playbook.h>
#include <app/services/cloud_error_text.h>
#include <app/services/folder_order_service.h>

#include <QAction>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Durations handed to showMessage, in milliseconds. The 2 seconds serve the mode switch and also
// the coming soon notice of the help command.
constexpr int kConflictNoticeMs = 5000;
constexpr int kModeSwitchNoticeMs = 2000;

const QString kConflictNotice = u"Some offline edits were updated by changes from another device."_s;
const QString kComingSoonNotice = u"Tackle play creation coming soon — stay tuned!"_s;
// These three are prefixes: they end in a colon and a space because the error's own text is
// appended. detach() is handed the same prefixes for the tasks it starts.
const QString kDuplicateFailed = u"Couldn't duplicate: "_s;
const QString kDeleteFailed = u"Couldn't delete: "_s;
const QString kSaveFailed = u"Couldn't save: "_s;

QString failureText(const std::exception& error)
{
    return cloud_error_text::messageOf(error);
}

// Compares the exact name, case included. deleteSelectedTags() uses it to find out which tags are
// really gone after a failure.
bool holdsTag(const QList<PlayTag>& order, const QString& name)
{
    return std::any_of(order.cbegin(), order.cend(), [&](const PlayTag& tag) { return tag.name == name; });
}

} // namespace

PlaybookController::PlaybookController(PlaybookFlavor flavor, Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_flavor(std::move(flavor)), m_library(dependencies.library),
      m_folderOrder(std::move(dependencies.folderOrder)), m_tutorialCompleted(std::move(dependencies.tutorialCompleted)),
      m_modes(dependencies.modes), m_plays(new PlaybookPlaysModel(this)), m_folders(new PlaybookFoldersModel(this)),
      m_tags(new PlaybookTagsModel(this))
{
    // The commands must exist before the first _refresh(), because _refreshCommands() looks them
    // up by name and uses the results without a null check.
    _makeCommands();
    if (m_library) {
        // The library only: drawing in the designer does not touch this screen.
        connect(m_library, &ModePlaybook::changed, this, [this] { _onLibraryChanged(); });
    }
    // Fills the models once by hand, since the library may hold plays already and need not emit
    // changed() soon. Without a library the same call gives empty lists.
    _refresh();
}

PlaybookController::~PlaybookController() = default;

// ---- Commands ----

QAction* PlaybookController::_command(const QString& name, const QString& text, const QString& iconName,
                                      std::function<void()> run)
{
    // Registers the command under its name and ties its triggered signal to run. The lambda drops
    // the checked flag that the signal carries, and passing this as the context object ends the
    // connection together with the controller.
    QAction* command = addCommand(name, text, iconName);
    connect(command, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return command;
}

// Creates the commands once; later code changes only their text, visibility and enabled state. The
// names are the keys command() looks up, so renaming one here means changing its lookups in
// _refreshCommands() and in the menus as well.
void PlaybookController::_makeCommands()
{
    using Destination = PlaybookRoute::Destination;
    _command(u"toggleEdit"_s, u"Edit"_s, QString(), [this] { toggleEditMode(); });
    _command(u"openSearch"_s, u"Search"_s, u"search"_s, [this] { openSearch(); });
    _command(u"closeSearch"_s, u"Close search"_s, u"close"_s, [this] { closeSearch(); });
    _command(u"clearSearch"_s, u"Clear search"_s, u"clear"_s, [this] { setSearchText(QString()); });
    _command(u"newItem"_s, m_flavor.addTooltip, u"add"_s, [this] { _startCreating(); });
    QAction* newPlay = _command(u"newPlay"_s, u"New Play"_s, u"sports_football"_s, [this] { createNewPlay(); });
    setCommandMenuId(newPlay, u"createNewPlay"_s);
    _command(u"switchMode"_s, m_flavor.modeSwitchTooltip, u"sports_football"_s, [this] {
        // The mode is set before the route goes out; the other way round, a handler could open the
        // other playbook while the old mode is still set.
        if (m_modes) {
            m_modes->setMode(m_flavor.otherMode);
        }
        showMessage(m_flavor.modeSwitchNotice, kModeSwitchNoticeMs);
        _navigate(Destination::otherMode);
    });
    // help, exportPdf and print are created further down. That works because command() is called
    // when the menu is opened, not when this lambda is made.
    _command(u"showMore"_s, u"More"_s, u"more_vert"_s, [this] {
        detach(runChosenCommand(m_prompts, CommandMenuPrompt{.kind = QString::fromLatin1(PlaybookPrompts::kOverflowMenu),
                                                             .commands = {command(u"help"_s), command(u"exportPdf"_s),
                                                                          command(u"print"_s)}}),
               kSaveFailed);
    });
    _command(u"showFolders"_s, u"Folders"_s, u"menu"_s, [this] { detach(_showFolderDrawer(), kSaveFailed); });
    _command(u"openAccount"_s, u"Account"_s, u"account_circle"_s, [this] { _navigate(Destination::account); });
    _command(u"duplicateSelected"_s, u"Duplicate Selected"_s, u"content_copy"_s,
             [this] { detach(duplicateSelectedPlays(), kDuplicateFailed); });
    QAction* deleteSelected = _command(u"deleteSelected"_s, u"Delete Selected"_s, u"delete"_s,
                                       [this] { detach(deleteSelectedPlays(), kDeleteFailed); });
    setDestructiveCommand(deleteSelected, true);
    // Created without a text: _refreshCommands() writes it, since the wording depends on how many
    // tags are checked.
    QAction* deleteTags = _command(u"deleteSelectedTags"_s, QString(), u"delete"_s,
                                   [this] { detach(deleteSelectedTags(), kDeleteFailed); });
    setDestructiveCommand(deleteTags, true);
    _command(u"deleteSelectedFolders"_s, u"Delete"_s, u"delete"_s,
             [this] { detach(deleteSelectedFolders(), kDeleteFailed); });
    _command(u"newFolder"_s, u"New Folder"_s, u"add_circle_outline"_s, [this] { detach(createFolder(), kSaveFailed); });
    _command(u"showAllPlays"_s, u"All Plays"_s, u"collections"_s, [this] { showAllPlays(); });
    _command(u"openFormations"_s, u"Formations"_s, u"grid_view"_s, [this] { _navigate(Destination::formations); });
    _command(u"openDefenses"_s, u"Defenses"_s, u"shield"_s, [this] { _navigate(Destination::defenses); });
    QAction* gameMode = _command(u"enterGameMode"_s, u"Game Mode"_s, u"sports_football"_s,
                                 [this] { _navigate(Destination::gameMode); });
    // Decided once by the flavor. _refreshCommands() does not touch this command, nor filmClips,
    // which is handled the same way below.
    gameMode->setVisible(m_flavor.hasGameMode);
    _command(u"openCallSheets"_s, u"Call Sheets"_s, u"dashboard"_s, [this] { _navigate(Destination::callSheets); });
    _command(u"openFilmRoom"_s, u"Film Room"_s, u"video_library"_s, [this] { _navigate(Destination::filmRoom); });
    _command(u"help"_s, u"Help"_s, u"help_outline"_s, [this] {
        // A flavor without a tutorial keeps the command, but it shows a short notice instead of
        // navigating.
        if (m_flavor.hasTutorial) {
            _navigate(Destination::tutorial);
        } else {
            showMessage(kComingSoonNotice, kModeSwitchNoticeMs);
        }
    });
    setCommandMenuId(_command(u"exportPdf"_s, u"Export PDF"_s, u"picture_as_pdf"_s,
                              [this] { _navigate(Destination::exportPdf); }),
                     u"pdf"_s);
    _command(u"print"_s, u"Print"_s, u"print"_s, [this] { _navigate(Destination::printPlaybook); });

    // On the play whose menu is open.
    const auto onMenuPlay = [this](auto&& run) {
        // Wraps an action so that the play is looked up when the command runs, by the id
        // openPlayMenu() stored. The action gets the play as it is at that moment, and nothing
        // happens if the play was deleted while the menu was open.
        return [this, run] {
            if (const std::optional<Play> play = _play(m_menuPlayId)) {
                run(*play);
            }
        };
    };
    // Menu ids are unique only within one menu: "edit" and "delete" are used for the play commands
    // here and again for the folder commands below, whose lookup names differ.
    setCommandMenuId(_command(u"editPlay"_s, m_flavor.contextEditText, u"edit"_s,
                              onMenuPlay([this](const Play& play) { openPlay(play); })),
                     u"edit"_s);
    setCommandMenuId(_command(u"duplicatePlay"_s, u"Duplicate"_s, u"content_copy"_s,
                              onMenuPlay([this](const Play& play) { detach(duplicatePlay(play.id), kDuplicateFailed); })),
                     u"duplicate"_s);
    setCommandMenuId(_command(u"addToFolder"_s, u"Add to Folder"_s, u"folder_copy"_s,
                              onMenuPlay([this](const Play& play) { detach(chooseFolderFor(play.id), kSaveFailed); })),
                     u"folder"_s);
    QAction* clips = _command(u"filmClips"_s, u"Film clips"_s, u"video_library"_s,
                              onMenuPlay([this](const Play& play) {
                                  // The route is built by hand because _navigate() takes a
                                  // destination and a folder, and this one has to carry the play.
                                  emit navigationRequested(PlaybookRoute{Destination::filmClips, std::nullopt, play});
                              }));
    setCommandMenuId(clips, u"clips"_s);
    clips->setVisible(m_flavor.offersFilmClips);
    QAction* deleteOne = _command(u"deletePlay"_s, u"Delete"_s, u"delete"_s,
                                  onMenuPlay([this](const Play& play) { detach(deletePlay(play.id), kDeleteFailed); }));
    setCommandMenuId(deleteOne, u"delete"_s);
    setDestructiveCommand(deleteOne, true);

    // On the folder whose menu is open.
    setCommandMenuId(_command(u"editFolderTitle"_s, u"Edit Title"_s, u"mode_edit_outline"_s,
                              [this] { detach(renameFolder(m_menuFolderId), kSaveFailed); }),
                     u"edit"_s);
    setCommandMenuId(_command(u"addPlaysToFolder"_s, u"Add Plays"_s, u"add_circle_outline"_s,
                              [this] { detach(addPlaysToFolder(m_menuFolderId), kSaveFailed); }),
                     u"add"_s);
    // The three folder commands read m_menuFolderId when they run and pass it on unchecked;
    // renameFolder(), addPlaysToFolder() and deleteFolder() look the folder up themselves and
    // return if it is gone.
    QAction* deleteFolderCommand = _command(u"deleteFolder"_s, u"Delete"_s, u"delete"_s,
                                            [this] { detach(deleteFolder(m_menuFolderId), kDeleteFailed); });
    setCommandMenuId(deleteFolderCommand, u"delete"_s);
    setDestructiveCommand(deleteFolderCommand, true);
    setCommandStartsGroup(deleteFolderCommand, true);
}

void PlaybookController::_refreshCommands()
{
    // With plays checked in edit mode, the bulk commands take the place of search, add, mode
    // switch and More. Edit mode with nothing checked still shows the usual ones.
    const bool bulk = isCountASelection();
    command(u"toggleEdit"_s)->setText(m_state.isEditMode ? u"Done"_s : u"Edit"_s);
    for (const QString& name : {u"duplicateSelected"_s, u"deleteSelected"_s}) {
        QAction* each = command(name);
        each->setVisible(bulk);
        // Blocked while copies are being made: a second run would copy the same plays again, and a
        // deletion would work on plays that are still being copied.
        each->setEnabled(!m_duplicating);
    }
    for (const QString& name : {u"openSearch"_s, u"newItem"_s, u"switchMode"_s, u"showMore"_s}) {
        command(name)->setVisible(!bulk);
    }
    command(u"clearSearch"_s)->setVisible(!m_state.searchQuery.isEmpty());
    command(u"showFolders"_s)->setVisible(!m_wide);
    QAction* deleteTags = command(u"deleteSelectedTags"_s);
    // A check alone is not enough: tag and folder deletion show only in edit mode, while newFolder
    // shows only outside it.
    deleteTags->setVisible(m_state.isEditMode && !m_state.selectedTagsForDelete.isEmpty());
    deleteTags->setText(playbook_library::deleteTagsButtonText(m_state.selectedTagsForDelete.size()));
    command(u"deleteSelectedFolders"_s)->setVisible(m_state.isEditMode && !m_state.selectedGroupIds.isEmpty());
    command(u"newFolder"_s)->setVisible(!m_state.isEditMode);
}

// ---- Opening ----

QCoro::Task<void> PlaybookController::open()
{
    // Asks first whether the tutorial was completed and sends the coach there if not, then loads
    // the saved folder order in either case. The question is skipped when the flavor has no
    // tutorial or no callback was given.
    QPointer<PlaybookController> self(this);
    if (m_tutorialCompleted && m_flavor.hasTutorial) {
        const bool completed = co_await m_tutorialCompleted();
        if (!self) {
            co_return;
        }
        if (!completed) {
            _navigate(PlaybookRoute::Destination::tutorial);
        }
    }
    co_await _loadFolderOrder();
}

QCoro::Task<void> PlaybookController::_loadFolderOrder()
{
    if (!m_folderOrder) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    // The coroutine holds its own shared_ptr, so the service stays alive during the load even if
    // the controller is destroyed meanwhile.
    std::shared_ptr<FolderOrderService> service = m_folderOrder;
    // An exception from loadOrder is not caught here; it passes through open() to whoever awaits
    // that.
    std::optional<QStringList> order = co_await service->loadOrder(m_flavor.mode);
    if (!self) {
        co_return;
    }
    m_state.folderOrder = std::move(order);
    _refresh();
}

// ---- What is shown ----

const QList<Play>& PlaybookController::shownPlays() const
{
    return m_plays->items();
}

void PlaybookController::_onLibraryChanged()
{
    if (m_library && m_library->takeConflictNotice()) {
        showMessage(kConflictNotice, kConflictNoticeMs);
    }
    _refresh();
}

QList<PlayGroup> PlaybookController::_orderedGroups() const
{
    // Gives the folders in the coach's saved order, for the folders model. The filter in
    // _refresh() gets them as stored, since order does not matter for membership.
    return m_library ? FolderOrderService::applyOrder(m_library->groups(), m_state.folderOrder) : QList<PlayGroup>();
}

void PlaybookController::_refresh()
{
    // The book's first plays already while the rest is read (the count waits for the whole book).
    // The items are the store's own, shared for this look only; what is shown is copied from them.
    const QList<Play> items = m_library ? m_library->itemsSoFar() : QList<Play>();
    const QList<PlayGroup> groups = m_library ? m_library->groups() : QList<PlayGroup>();
    // Narrows the items to plays of type play that fit the folder, the search and the tags in
    // m_state. The groups go along because a folder's membership is kept in its PlayGroup's
    // playIds.
    m_plays->setItems(playbook_library::filterItems(items, PlayType::play, groups, m_state.selectedGroupId,
                                                    m_state.searchQuery, m_state.selectedTags));
    // Each model gets its rows first and its marks second, so that the marks are set against the
    // rows now shown.
    m_plays->setSelectedIds(m_state.selectedPlayIds);
    m_folders->setItems(_orderedGroups());
    m_folders->setShownId(m_state.selectedGroupId);
    m_folders->setCheckedIds(m_state.selectedGroupIds);
    m_tags->setItems(m_library ? m_library->tagOrder() : QList<PlayTag>());
    m_tags->setAppliedNames(m_state.selectedTags);
    m_tags->setCheckedNames(m_state.selectedTagsForDelete);
    // The commands are updated before the signal goes out, so that a listener of stateChanged()
    // finds them matching the new state.
    _refreshCommands();
    emit stateChanged();
}

void PlaybookController::setWindowWidth(int width)
{
    const bool wide = playbook_library::isWideLayout(width);
    // Only crossing from one layout to the other counts; resizing within a layout emits nothing.
    // The models are left alone below because the width filters no plays.
    if (wide == m_wide) {
        return;
    }
    m_wide = wide;
    _refreshCommands();
    emit stateChanged();
}

bool PlaybookController::isCountASelection() const
{
    return m_state.isEditMode && !m_state.selectedPlayIds.isEmpty();
}

QString PlaybookController::countText() const
{
    // With 3 plays checked in edit mode the text is about those 3, however many the grid shows.
    // Otherwise it counts the grid's rows after filtering, so a folder or a search lowers it.
    if (isCountASelection()) {
        return playbook_library::selectedCountText(m_state.selectedPlayIds.size());
    }
    // A book still being read is not a book of 0 items.
    return _isWaitingForPlays() ? QString() : playbook_library::itemCountText(m_plays->rowCount());
}

bool PlaybookController::showsEmptyState() const
{
    // While a big book is still being read, an empty grid rather than "No plays yet".
    return m_plays->rowCount() == 0 && !_isWaitingForPlays();
}

bool PlaybookController::_isWaitingForPlays() const
{
    // The grid may show the book's first plays already; how many there are is known once all are in.
    return m_library && m_library->isLoadingPlays();
}

QString PlaybookController::emptyStateText() const
{
    // The flavor is told only whether a folder is shown, so it can word an empty folder
    // differently from an empty playbook.
    return m_flavor.emptyStateText(m_state.selectedGroupId.has_value());
}

qsizetype PlaybookController::allPlaysCount() const
{
    // Counts the library's plays with no folder, search or tag filter applied, unlike the row
    // count of m_plays.
    return m_library ? m_library->plays().size() : 0;
}

QString PlaybookController::allPlaysCountText() const
{
    // Nothing while the book is still being read: it is not a book of 0 plays.
    return _isWaitingForPlays() ? QString() : QString::number(allPlaysCount());
}

std::optional<Play> PlaybookController::_play(const QString& playId) const
{
    // Returns a copy, so a caller may keep the play across a co_await while the library changes.
    // An unknown id or a missing library gives nothing.
    if (m_library) {
        // A card of the book's first plays opens while the rest is still read.
        for (const Play& play : m_library->itemsSoFar()) {
            if (play.id == playId) {
                return play;
            }
        }
    }
    return std::nullopt;
}

std::optional<PlayGroup> PlaybookController::_group(const QString& groupId) const
{
    // Also a copy, which can grow stale: code that has waited for a prompt looks the folder up
    // again when its present contents matter, as chooseFolderFor() does.
    if (m_library) {
        for (const PlayGroup& group : m_library->groups()) {
            if (group.id == groupId) {
                return group;
            }
        }
    }
    return std::nullopt;
}

// ---- View state ----

void PlaybookController::toggleEditMode()
{
    m_state.toggleEditMode();
    _refresh();
}

void PlaybookController::openSearch()
{
    m_state.openSearch();
    _refresh();
}

void PlaybookController::closeSearch()
{
    m_state.closeSearch();
    _refresh();
}

void PlaybookController::setSearchText(const QString& text)
{
    // The same text again ends here, which also stops a loop if a field writes back the text it
    // received after stateChanged().
    if (text == m_state.searchQuery) {
        return;
    }
    m_state.searchQuery = text;
    _refresh();
}

void PlaybookController::showAllPlays()
{
    m_state.showAllPlays();
    _refresh();
}

void PlaybookController::showFolder(const QString& groupId)
{
    // An id that no folder has is ignored, and what was shown before stays.
    if (const std::optional<PlayGroup> group = _group(groupId)) {
        m_state.showFolder(group->id, group->name);
        _refresh();
    }
}

void PlaybookController::tapPlay(const QString& playId)
{
    // In edit mode a tap only checks or unchecks the play. Outside it the tap opens the play,
    // provided the library still has it.
    if (m_state.isEditMode) {
        m_state.togglePlaySelection(playId);
        _refresh();
    } else if (const std::optional<Play> play = _play(playId)) {
        openPlay(*play);
    }
}

void PlaybookController::tapFolder(const QString& groupId)
{
    if (m_state.isEditMode) {
        toggleFolderCheck(groupId);
    } else {
        showFolder(groupId);
    }
}

void PlaybookController::toggleFolderCheck(const QString& groupId)
{
    // Does not look at isEditMode itself; tapFolder() makes that choice before calling it. The
    // checks are what deleteSelectedFolders() works on.
    playbook_library::toggleMember(m_state.selectedGroupIds, groupId);
    _refresh();
}

void PlaybookController::toggleTagFilter(const QString& name)
{
    m_state.toggleTagFilter(name);
    _refresh();
}

void PlaybookController::toggleTagForDelete(const QString& name)
{
    m_state.toggleTagForDelete(name);
    _refresh();
}

void PlaybookController::_leaveEditModeAfterBulkAction()
{
    // Called at the end of deleteSelectedPlays(), once every deletion has succeeded; a failure
    // returns earlier and so keeps edit mode.
    if (m_flavor.bulkActionsLeaveEditMode) {
        m_state.leaveEditMode();
    }
}

// ---- Navigation ----

void PlaybookController::_navigate(PlaybookRoute::Destination destination, std::optional<QString> groupId)
{
    emit navigationRequested(PlaybookRoute{destination, std::move(groupId)});
}

void PlaybookController::openPlay(const Play& play)
{
    if (!m_library) {
        return;
    }
    // The play must be opened in the library before the signal goes out, because the route names
    // only the designer and not the play.
    m_library->open(play);
    // Some flavors also hand the designer the folder shown. With no folder selected the value is
    // empty in both cases.
    _navigate(PlaybookRoute::Destination::designer,
              m_flavor.designerGetsShownFolder ? m_state.selectedGroupId : std::nullopt);
}

void PlaybookController::createNewPlay()
{
    if (!m_library) {
        return;
    }
    // As in openPlay(), the library comes first and the signal second. The route carries no folder
    // here, whichever one is shown.
    m_library->createNewPlay();
    _navigate(PlaybookRoute::Destination::designer);
}

void PlaybookController::_startCreating()
{
    // The sheet offers newPlay alone, and choosing it runs the same createNewPlay() that the other
    // flavors call directly.
    if (m_flavor.addOpensCreateSheet) {
        detach(runChosenCommand(m_prompts, CommandMenuPrompt{.kind = QString::fromLatin1(PlaybookPrompts::kCreateNewSheet),
                                                             .commands = {command(u"newPlay"_s)},
                                                             .title = u"Create New"_s}),
               kSaveFailed);
    } else {
        createNewPlay();
    }
}

// Shared by the deletions that ask first. m_prompts is used unchecked, so the caller must test it
// before. The caller must also check its own self pointer afterwards, as the controller may be
// gone by the time the coach answers.
QCoro::Task<bool> PlaybookController::_confirmDeletion(QString title, QString message)
{
    // A named prompt, not a temporary aggregate inside the co_await: GCC 12 destroys such a
    // temporary twice.
    const ConfirmPrompt prompt{std::move(title), std::move(message), u"Delete"_s, true};
    co_return co_await m_prompts->confirm(prompt);
}

QCoro::Task<void> PlaybookController::_showFolderDrawer()
{
    if (m_prompts != nullptr) {
        co_await m_prompts->showFolderDrawer();
    }
}

void PlaybookController::openPlayMenu(const QString& playId, std::optional<QPoint> at)
{
    const std::optional<Play> play = _play(playId);
    // There is no menu in edit mode, where a tap checks plays instead, and none for a play the
    // library no longer has.
    if (m_state.isEditMode || !play) {
        return;
    }
    // Set before the menu opens, because the play commands find their target through this id
    // alone.
    m_menuPlayId = playId;
    CommandMenuPrompt prompt{.anchorId = playId};
    // With a point, a context menu opens there and leaves out the film clips. Without one, a sheet
    // titled with the play's name opens, with filmClips among its commands.
    if (at) {
        prompt.kind = QString::fromLatin1(PlaybookPrompts::kPlayContextMenu);
        prompt.at = at;
        prompt.commands = {command(u"editPlay"_s), command(u"duplicatePlay"_s), command(u"addToFolder"_s),
                           command(u"deletePlay"_s)};
        // Both menus share the one editPlay action, so each opening sets the text again; otherwise
        // the wording of the menu opened before would remain.
        command(u"editPlay"_s)->setText(m_flavor.contextEditText);
    } else {
        prompt.kind = QString::fromLatin1(PlaybookPrompts::kPlayOptionsSheet);
        prompt.title = play->name;
        prompt.commands = {command(u"editPlay"_s), command(u"addToFolder"_s), command(u"filmClips"_s),
                           command(u"duplicatePlay"_s), command(u"deletePlay"_s)};
        command(u"editPlay"_s)->setText(m_flavor.optionsEditText);
    }
    detach(runChosenCommand(m_prompts, std::move(prompt)), kSaveFailed);
}

void PlaybookController::openFolderMenu(const QString& groupId, QPoint at)
{
    // Only makes sure that the folder exists. m_menuFolderId then has to be set before the menu
    // opens, for the same reason as in openPlayMenu().
    if (!_group(groupId)) {
        return;
    }
    m_menuFolderId = groupId;
    detach(runChosenCommand(m_prompts, CommandMenuPrompt{.kind = QString::fromLatin1(PlaybookPrompts::kFolderMenu),
                                                         .commands = {command(u"editFolderTitle"_s), command(u"addPlaysToFolder"_s),
                                                                      command(u"deleteFolder"_s)},
                                                         .at = at,
                                                         .anchorId = groupId}),
           kSaveFailed);
}

// ---- Plays ----

QCoro::Task<void> PlaybookController::duplicatePlay(QString playId)
{
    // playId is taken by value because the coroutine may outlive the caller's string. The local
    // library pointer can still be read when the controller is gone, and turns null with the
    // library; the tasks below use the same pair.
    QPointer<PlaybookController> self(this);
    QPointer<ModePlaybook> library = m_library;
    if (!library) {
        co_return;
    }
    if (!m_flavor.announcesDuplicates) {
        // Started only; the grid shows the copy when it is stored, a failure is shown.
        detach(library->duplicatePlay(playId), kDuplicateFailed);
        co_return;
    }
    try {
        const std::optional<QString> copy = co_await library->duplicatePlay(playId);
        // An answer without an id means there is no copy to announce, so nothing is shown.
        if (self && copy) {
            showMessage(u"Play duplicated"_s);
        }
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kDuplicateFailed + failureText(error));
        }
    }
}

QCoro::Task<void> PlaybookController::duplicateSelectedPlays()
{
    // m_duplicating turns away a second start while the first run is still waiting for its copies.
    if (!m_library || m_duplicating || m_state.selectedPlayIds.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    QPointer<ModePlaybook> library = m_library;
    // The loop goes over its own copy, since the coach can change the checks while a duplicate is
    // awaited.
    const QStringList ids = m_state.selectedPlayIds;
    if (!m_flavor.announcesDuplicates) {
        // The copies are only started, in checking order; the grid shows them as they are stored.
        for (const QString& id : ids) {
            detach(library->duplicatePlay(id), kDuplicateFailed);
        }
        m_state.playsDuplicated();
        _refresh();
        co_return;
    }
    // The flag is set and shown before the first co_await gives control back, so the bulk commands
    // are already disabled when the coach can act again.
    m_duplicating = true;
    _refresh();
    qsizetype made = 0;
    std::optional<QString> failure;
    for (const QString& id : ids) {
        if (!library) {
            break;
        }
        try {
            // The copies are made one after the other, and only an answered id counts: of three
            // checked plays, one of which answers nothing, the final message reports 2.
            if (co_await library->duplicatePlay(id)) {
                ++made;
            }
        } catch (const std::exception& error) {
            // The first failure ends the loop. The plays after it are not tried, and the copies
            // already made stay.
            failure = failureText(error);
            break;
        }
    }
    if (!self) {
        co_return;
    }
    // Cleared before the _refresh() of either branch below, or the bulk commands would stay
    // disabled.
    m_duplicating = false;
    if (failure) {
        // What was checked stays checked, so that the coach can try again.
        _refresh();
        showMessage(kDuplicateFailed + *failure);
        co_return;
    }
    m_state.playsDuplicated();
    _refresh();
    showMessage(playbook_library::playsDuplicatedMessage(made));
}

QCoro::Task<void> PlaybookController::deleteSelectedPlays()
{
    if (!m_library || m_state.selectedPlayIds.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    // Without prompts, or with a flavor that does not confirm, the deletion starts at once.
    if (m_flavor.confirmsPlayDeletion && m_prompts != nullptr) {
        const bool confirmed = co_await _confirmDeletion(
            u"Delete Plays"_s, playbook_library::deletePlaysMessage(m_state.selectedPlayIds.size()));
        // While the question was open the controller or the library may have gone. self is tested
        // first because m_library is a member and may not be read once the controller is
        // destroyed.
        if (!self || !confirmed || !m_library) {
            co_return;
        }
    }
    QPointer<ModePlaybook> library = m_library;
    // Copied because the loop below removes ids from m_state.selectedPlayIds as it goes.
    const QStringList ids = m_state.selectedPlayIds;
    for (const QString& id : ids) {
        try {
            co_await library->deletePlay(id);
        } catch (const std::exception& error) {
            if (self) {
                // The plays still there stay checked, so that the coach can try again.
                showMessage(kDeleteFailed + failureText(error));
            }
            co_return;
        }
        if (!self || !library) {
            co_return;
        }
        // Unchecking each deleted play at once is what leaves the right ones checked after a
        // failure: with a, b and c checked and b failing, b and c remain.
        m_state.selectedPlayIds.removeAll(id);
    }
    _leaveEditModeAfterBulkAction();
    _refresh();
}

QCoro::Task<void> PlaybookController::deletePlay(QString playId)
{
    const std::optional<Play> play = _play(playId);
    // The play's name is needed for the question, and an id the library no longer has ends here.
    if (!play) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    if (m_flavor.confirmsPlayDeletion && m_prompts != nullptr) {
        const bool confirmed = co_await _confirmDeletion(u"Delete Play"_s, playbook_library::deletePlayMessage(play->name));
        if (!self || !confirmed) {
            co_return;
        }
    }
    QPointer<ModePlaybook> library = m_library;
    if (!library) {
        co_return;
    }
    try {
        // Success needs no step here; the grid follows when the library emits changed(). Only a
        // failure is reported.
        co_await library->deletePlay(playId);
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kDeleteFailed + failureText(error));
        }
    }
}

// ---- Tags ----

void PlaybookController::moveTag(int oldIndex, int newIndex)
{
    if (m_library) {
        detach(m_library->reorderTags(oldIndex, newIndex), kSaveFailed);
    }
}

QCoro::Task<void> PlaybookController::deleteSelectedTags()
{
    // Copied before the question, so that the tags counted in its title are the ones deleted,
    // whatever is checked meanwhile.
    const QStringList names = m_state.selectedTagsForDelete;
    if (!m_library || names.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    if (m_prompts != nullptr) {
        const bool confirmed = co_await _confirmDeletion(playbook_library::deleteTagsTitle(names.size()),
                          u"This removes the tag from every play that uses it. This can't be undone."_s);
        if (!self || !confirmed || !m_library) {
            co_return;
        }
    }
    QPointer<ModePlaybook> library = m_library;
    for (const QString& name : names) {
        try {
            co_await library->deleteTag(name);
        } catch (const std::exception& error) {
            if (!self) {
                co_return;
            }
            // The selections stay; only tags that are gone from the order leave them.
            const QList<PlayTag> order = library ? library->tagOrder() : QList<PlayTag>();
            // The order is read again rather than trusting the loop's progress. With A and B
            // checked, A deleted and B failing, the order lacks A, so A is dropped and B stays
            // checked.
            QStringList gone;
            for (const QString& checked : names) {
                if (!holdsTag(order, checked)) {
                    gone.append(checked);
                }
            }
            for (const QString& each : gone) {
                m_state.selectedTagsForDelete.removeAll(each);
                // The tag must leave the filter too, or the grid would still be narrowed by a tag
                // that no longer exists.
                m_state.selectedTags.removeAll(each);
            }
            _refresh();
            showMessage(kDeleteFailed + failureText(error));
            co_return;
        }
        if (!self || !library) {
            co_return;
        }
    }
    m_state.tagsDeleted(names);
    _refresh();
}

// ---- Folders ----

QCoro::Task<void> PlaybookController::createFolder()
{
    if (m_prompts == nullptr) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    const std::optional<QString> name = co_await m_prompts->askNewFolderName();
    if (!self || !name || !m_library) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    // The new folder's id is found by comparing before and after: with a and b earlier and a, b, c
    // afterwards, folderCreated is emitted for c. The ids must therefore be collected before
    // createGroup is called.
    QSet<QString> earlier;
    for (const PlayGroup& group : library->groups()) {
        earlier.insert(group.id);
    }
    try {
        co_await library->createGroup(*name);
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kSaveFailed + failureText(error));
        }
        co_return;
    }
    if (!self || !library) {
        co_return;
    }
    for (const PlayGroup& group : library->groups()) {
        if (!earlier.contains(group.id)) {
            emit folderCreated(group.id);
            break;
        }
    }
}

QCoro::Task<void> PlaybookController::renameFolder(QString groupId)
{
    const std::optional<PlayGroup> group = _group(groupId);
    if (!group || m_prompts == nullptr) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    // group is a copy, so its name stays valid for the prompt even if the folder is renamed or
    // deleted while the prompt is open.
    const std::optional<QString> name = co_await m_prompts->askFolderTitle(group->name);
    if (!self || !name || !m_library) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    try {
        co_await library->renameGroup(groupId, *name);
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kSaveFailed + failureText(error));
        }
    }
}

QCoro::Task<void> PlaybookController::addPlaysToFolder(QString groupId)
{
    const std::optional<PlayGroup> group = _group(groupId);
    if (!group || !m_library || m_prompts == nullptr) {
        co_return;
    }
    const QList<Play> candidates = playbook_library::playsOutsideFolder(m_library->plays(), *group);
    // A folder that already holds all the plays gets a message instead of an empty chooser.
    if (candidates.isEmpty()) {
        showMessage(playbook_library::allPlaysInFolderMessage());
        co_return;
    }
    QPointer<PlaybookController> self(this);
    const std::optional<QStringList> chosen = co_await m_prompts->choosePlaysToAdd(candidates);
    if (!self || !chosen || !m_library) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    // The plays are added one at a time, in the order answered. A failure stops the loop: those
    // already added stay in the folder and the rest are not tried.
    for (const QString& playId : *chosen) {
        try {
            co_await library->addToGroup(playId, groupId);
        } catch (const std::exception& error) {
            if (self) {
                showMessage(kSaveFailed + failureText(error));
            }
            co_return;
        }
        if (!self || !library) {
            co_return;
        }
    }
}

QCoro::Task<void> PlaybookController::chooseFolderFor(QString playId)
{
    const std::optional<Play> play = _play(playId);
    if (!play || !m_library || m_prompts == nullptr) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    // In stored order, not the sidebar's saved order.
    const std::optional<QString> groupId = co_await m_prompts->chooseFolderFor(*play, m_library->groups());
    if (!self || !groupId || !m_library) {
        co_return;
    }
    // Looked up again because the folder may have been deleted, or its plays changed, while the
    // chooser was open; the test below needs the present membership.
    const std::optional<PlayGroup> group = _group(*groupId);
    if (!group) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    try {
        // Choosing a folder works as a toggle: a play already in it is taken out, any other is put
        // in.
        if (group->playIds.contains(playId)) {
            co_await library->removeFromGroup(playId, *groupId);
        } else {
            co_await library->addToGroup(playId, *groupId);
        }
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kSaveFailed + failureText(error));
        }
    }
}

QCoro::Task<void> PlaybookController::deleteFolder(QString groupId)
{
    const std::optional<PlayGroup> group = _group(groupId);
    // This deletion always asks, so without prompts nothing is deleted.
    if (!group || m_prompts == nullptr) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    const bool confirmed = co_await _confirmDeletion(u"Delete Folder"_s, playbook_library::deleteFolderMessage(group->name));
    if (!self || !confirmed || !m_library) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    try {
        co_await library->deleteGroup(groupId);
    } catch (const std::exception& error) {
        if (self) {
            showMessage(kDeleteFailed + failureText(error));
        }
        co_return;
    }
    // Compared only now, as the coach may have moved to another folder while the deletion ran. If
    // the deleted folder is still the one shown, the grid must not stay filtered by it.
    if (self && m_state.selectedGroupId == groupId) {
        showAllPlays();
    }
}

QCoro::Task<void> PlaybookController::deleteSelectedFolders()
{
    if (!m_library || m_state.selectedGroupIds.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookController> self(this);
    // The same flag is used twice: here it decides whether to ask, and after the loop whether edit
    // mode is left.
    if (m_flavor.confirmsCheckedFolderDeletion && m_prompts != nullptr) {
        const bool confirmed = co_await _confirmDeletion(u"Delete Folders"_s, playbook_library::deleteFoldersMessage(m_state.selectedGroupIds.size()));
        if (!self || !confirmed || !m_library) {
            co_return;
        }
    }
    QPointer<ModePlaybook> library = m_library;
    const QStringList ids = m_state.selectedGroupIds;
    for (const QString& id : ids) {
        try {
            co_await library->deleteGroup(id);
        } catch (const std::exception& error) {
            if (self) {
                // The folders still there stay checked.
                _refresh();
                showMessage(kDeleteFailed + failureText(error));
            }
            co_return;
        }
        if (!self || !library) {
            co_return;
        }
        // Removed right after its deletion, so that a later failure leaves only the remaining
        // folders checked. The loop runs over the copy in ids, which this does not disturb.
        m_state.selectedGroupIds.removeAll(id);
    }
    if (!m_flavor.confirmsCheckedFolderDeletion) {
        // Edit mode is left and All Plays is shown, whichever folder was shown.
        m_state.leaveEditMode();
        showAllPlays();
        co_return;
    }
    // leaveEditMode() is not called here, and the folder shown is kept if it still exists. Showing
    // b, deleting a stays at b, while deleting a and b goes to All Plays.
    const bool shownGone = m_state.selectedGroupId && !_group(*m_state.selectedGroupId);
    if (shownGone) {
        showAllPlays();
    } else {
        _refresh();
    }
}

void PlaybookController::reorderFolders(const QStringList& groupIds)
{
    // Starts the save without waiting for it; the new order reaches m_state only when the task
    // gets that far.
    detach(_saveFolderOrder(groupIds), kSaveFailed);
}

QCoro::Task<void> PlaybookController::_saveFolderOrder(QStringList groupIds)
{
    QPointer<PlaybookController> self(this);
    // Without a service nothing is saved, but the order is still applied below for as long as this
    // controller lives.
    if (m_folderOrder) {
        std::shared_ptr<FolderOrderService> service = m_folderOrder;
        try {
            co_await service->saveOrder(groupIds, m_flavor.mode);
        } catch (const std::exception& error) {
            if (self) {
                // The list the coach dropped into goes back to the stored order.
                m_folders->relayout();
                showMessage(kSaveFailed + failureText(error));
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
    }
    // Reached only after a successful save or without a service, so after a failure m_state still
    // holds the earlier order.
    m_state.folderOrder = std::move(groupIds);
    _refresh();
}
