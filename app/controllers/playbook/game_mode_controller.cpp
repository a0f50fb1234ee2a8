/*
 * Drives the game mode screen: it holds the chosen folder, tags and search text, and derives from
 * them the plays, folders and tags shown. User actions change that state and call _refresh(),
 * which rebuilds the three models from the library and then emits stateChanged; a change in the
 * library takes the same path. Opening a play and leaving are passed on as navigation requests.
 * The folder drawer is a coroutine whose answer ends in the same methods the commands use.
 */
#include "game_mode_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/game_mode_prompts.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/models/game_mode_library.h>
#include <app/models/playbook_library.h>
#include <app/providers/mode_playbook.h>

#include <QAction>


using namespace Qt::StringLiterals;

namespace {

const QString kGameAllPlays = u"All Plays"_s;
const QString kGameDrawerFailed = u"Couldn't save: "_s;

} // namespace

GameModeController::GameModeController(QPointer<ModePlaybook> library, QSet<QString> excludedGroupIds, QObject* parent)
    : ScreenController(parent), m_library(std::move(library)), m_excluded(std::move(excludedGroupIds)),
      m_title(kGameAllPlays), m_plays(new PlaybookPlaysModel(this)), m_folders(new PlaybookFoldersModel(this)),
      m_tags(new PlaybookTagsModel(this))
{
    // Must come before _refresh(), which looks the commands up by name to set their visibility.
    _makeCommands();
    if (m_library) {
        connect(m_library, &ModePlaybook::changed, this, [this] { _refresh(); });
    }
    _refresh();
}

GameModeController::~GameModeController() = default;

// Nullopt means the question could not be asked or got no answer from the prompts; an empty set
// means no folder is left out. A library without folders gives the empty set without prompting.
QCoro::Task<std::optional<QSet<QString>>> GameModeController::chooseFoldersLeftOut(QPointer<ModePlaybook> library,
                                                                                  GameModePrompts* prompts)
{
    if (!library || prompts == nullptr) {
        co_return std::nullopt;
    }
    const QList<PlayGroup> groups = library->groups();
    if (groups.isEmpty()) {
        co_return QSet<QString>();
    }
    co_return co_await prompts->chooseFoldersLeftOut(groups);
}

void GameModeController::_makeCommands()
{
    addCommand(u"showFolders"_s, u"Folders"_s, u"menu"_s, [this] { detach(showFolderDrawer(), kGameDrawerFailed); });
    addCommand(u"openSearch"_s, u"Search plays"_s, u"search"_s, [this] { openSearch(); });
    addCommand(u"closeSearch"_s, u"Close search"_s, u"search_off"_s, [this] { closeSearch(); });
    addCommand(u"clearSearch"_s, u"Clear"_s, u"clear"_s, [this] { setSearchText(QString()); });
    addCommand(u"showAllPlays"_s, kGameAllPlays, u"collections"_s, [this] { showAllPlays(); });
    setDestructiveCommand(addCommand(u"exit"_s, u"Exit"_s, QString(), [this] { exit(); }), true);
}

void GameModeController::_refreshCommands()
{
    command(u"showFolders"_s)->setVisible(!m_wide);
    command(u"clearSearch"_s)->setVisible(!m_search.isEmpty());
}

// Recomputes everything from the library instead of patching the models, and a library that is
// gone counts as empty. stateChanged comes last, so that listeners read models, count and commands
// that already agree.
void GameModeController::_refresh()
{
    const QList<Play> plays = m_library ? m_library->plays() : QList<Play>();
    const QList<PlayGroup> groups = m_library ? m_library->groups() : QList<PlayGroup>();
    m_plays->setItems(game_mode_library::filterPlays(
        plays, groups, m_excluded, {.groupId = m_selectedGroupId, .tagNames = m_selectedTags, .search = m_search}));
    // Counts the plays before folder, tags and search narrow them, so this number stays the same
    // while the user filters.
    m_allPlaysCount = game_mode_library::visiblePlays(plays, groups, m_excluded).size();
    m_folders->setItems(game_mode_library::keptGroups(groups, m_excluded));
    m_folders->setShownId(m_selectedGroupId);
    QList<PlayTag> tags;
    for (const QString& name : game_mode_library::availableTagNames(plays, groups, m_excluded)) {
        tags.append(PlayTag{.name = name});
    }
    m_tags->setItems(tags);
    m_tags->setAppliedNames(QStringList(m_selectedTags.cbegin(), m_selectedTags.cend()));
    _refreshCommands();
    emit stateChanged();
}

void GameModeController::setWindowWidth(int width)
{
    const bool wide = playbook_library::isWideLayout(width);
    // Resizing calls this for many widths, but only crossing the wide layout's limit changes
    // anything, so other widths emit nothing.
    if (wide == m_wide) {
        return;
    }
    m_wide = wide;
    _refreshCommands();
    emit stateChanged();
}

const QList<Play>& GameModeController::shownPlays() const
{
    return m_plays->items();
}

QStringList GameModeController::availableTagNames() const
{
    QStringList names;
    for (const PlayTag& tag : m_tags->items()) {
        names.append(tag.name);
    }
    return names;
}

QString GameModeController::countText() const
{
    // A book still being read is not a book of 0 plays.
    return _isWaitingForPlays() ? QString() : game_mode_library::countText(m_plays->rowCount());
}

bool GameModeController::showsEmptyState() const
{
    // While a big book is still being read, an empty grid rather than "No plays in this view".
    return m_plays->rowCount() == 0 && !_isWaitingForPlays();
}

// Without a library nothing is being waited for, so the empty state shows and the count reads as
// for 0 plays.
bool GameModeController::_isWaitingForPlays() const
{
    return m_library && m_library->isLoadingPlays();
}

QString GameModeController::emptyStateText() const
{
    return game_mode_library::emptyStateText(!m_excluded.isEmpty());
}

// Clears the folder only: chosen tags and search text still narrow the list.
void GameModeController::showAllPlays()
{
    m_selectedGroupId.reset();
    m_title = kGameAllPlays;
    _refresh();
}

// The title is copied from the group here. An id the library doesn't know leaves the current
// folder, title and lists as they were.
void GameModeController::showFolder(const QString& groupId)
{
    if (!m_library) {
        return;
    }
    for (const PlayGroup& group : m_library->groups()) {
        if (group.id == groupId) {
            m_selectedGroupId = group.id;
            m_title = group.name;
            _refresh();
            return;
        }
    }
}

void GameModeController::toggleTag(const QString& name)
{
    // remove() answers whether the name was there, so one call both tests and clears it: with
    // {Red}, toggling Red gives {} and toggling it again gives {Red}.
    if (!m_selectedTags.remove(name)) {
        m_selectedTags.insert(name);
    }
    _refresh();
}

void GameModeController::openSearch()
{
    m_searchOpen = true;
    _refresh();
}

void GameModeController::closeSearch()
{
    m_searchOpen = false;
    // The text goes with the field, otherwise a search no longer visible would keep hiding plays.
    m_search.clear();
    _refresh();
}

void GameModeController::setSearchText(const QString& text)
{
    if (text == m_search) {
        return;
    }
    m_search = text;
    _refresh();
}

void GameModeController::openPlay(const QString& playId)
{
    // The row is looked up among the plays shown, so an id that the current filters hide opens
    // nothing.
    const int row = m_plays->rowOf(playId);
    if (!m_library || row < 0) {
        return;
    }
    // The library is told which play to open before navigation is requested, as the route carries
    // only the destination and the chosen folder, not the play.
    m_library->openForGame(m_plays->at(row));
    emit navigationRequested(GameModeRoute{.destination = GameModeRoute::Destination::play, .groupId = m_selectedGroupId});
}

void GameModeController::exit()
{
    emit navigationRequested(GameModeRoute{.destination = GameModeRoute::Destination::exit});
}

QCoro::Task<void> GameModeController::showFolderDrawer()
{
    if (m_prompts == nullptr) {
        co_return;
    }
    QPointer<GameModeController> self(this);
    const std::optional<QString> shown = m_selectedGroupId;
    const std::optional<GameModeDrawerChoice> choice = co_await m_prompts->chooseInFolderDrawer(m_folders->items(), shown);
    // The controller may be destroyed while the drawer is open, so self is tested before any
    // member is used. No choice leaves the view as it was.
    if (!self || !choice) {
        co_return;
    }
    switch (choice->kind) {
    case GameModeDrawerChoice::Kind::allPlays:
        showAllPlays();
        break;
    case GameModeDrawerChoice::Kind::folder:
        showFolder(choice->groupId);
        break;
    case GameModeDrawerChoice::Kind::exit:
        exit();
        break;
    }
}
