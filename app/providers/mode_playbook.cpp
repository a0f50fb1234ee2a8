/*
 * Gives the screens one mode's view of the shared store, editor and provider. Reads of the library
 * go through _book(), which looks the playbook up anew each time, so no copy is kept here that
 * could go stale. Library operations pass m_mode to the store, the tag operations do not since the
 * order is shared, and opening or creating an item picks the flag or tackle call of the editor.
 * Saving the open play and deleting a tag go to the provider instead. Changes come back through
 * the provider's libraryChanged(), which is passed on as changed().
 */
#include "mode_playbook.h"

#include <app/providers/play_editor.h>
#include <app/providers/play_provider.h>
#include <app/providers/playbook.h>
#include <app/providers/playbook_store.h>

// The provider is also the QObject parent, so it deletes this object with itself. m_provider is a
// guarded pointer, while m_store and m_editor are plain references; the checks of m_provider stand
// in for them.
ModePlaybook::ModePlaybook(PlayProvider& provider, PlaybookStore& store, PlayEditor& editor, AppMode mode)
    : QObject(&provider), m_provider(&provider), m_store(store), m_editor(editor), m_mode(mode)
{
    connect(&provider, &PlayProvider::libraryChanged, this, &ModePlaybook::changed);
}

ModePlaybook::~ModePlaybook() = default;

const Playbook* ModePlaybook::_book() const
{
    // Null tells the readers to answer an empty list or nothing. The pointer is for use within the
    // call, not for keeping.
    return m_provider ? &m_store.playbook(m_mode) : nullptr;
}

QList<Play> ModePlaybook::plays() const
{
    const Playbook* book = _book();
    return book ? book->ofType(PlayType::play) : QList<Play>();
}

QList<Play> ModePlaybook::formations() const
{
    const Playbook* book = _book();
    return book ? book->ofType(PlayType::formation) : QList<Play>();
}

QList<Play> ModePlaybook::defenses() const
{
    const Playbook* book = _book();
    return book ? book->ofType(PlayType::defense) : QList<Play>();
}

QList<Play> ModePlaybook::items() const
{
    const Playbook* book = _book();
    return book ? book->plays.items() : QList<Play>();
}

QList<Play> ModePlaybook::itemsSoFar() const
{
    const Playbook* book = _book();
    // The head serves only while the book is still empty: once it holds an item, or loading has
    // ended, items() answers. A book that is empty after loading thus gives an empty list, not an
    // old head.
    if (book && m_store.arePlaysLoading(m_mode) && book->plays.isEmpty()) {
        return m_store.playsHead(m_mode);
    }
    return items();
}

QList<PlayGroup> ModePlaybook::groups() const
{
    const Playbook* book = _book();
    return book ? book->groups.items() : QList<PlayGroup>();
}

QList<DefenseTemplate> ModePlaybook::defenseTemplates() const
{
    const Playbook* book = _book();
    return book ? book->defenseTemplates.items() : QList<DefenseTemplate>();
}

QList<DeletedItem> ModePlaybook::trash() const
{
    const Playbook* book = _book();
    return book ? book->trash.items() : QList<DeletedItem>();
}

std::optional<QString> ModePlaybook::defaultFormationId() const
{
    const Playbook* book = _book();
    return book ? book->defaultFormationId : std::nullopt;
}

std::optional<Play> ModePlaybook::defaultFormation() const
{
    const Playbook* book = _book();
    return book ? book->defaultFormation() : std::nullopt;
}

QList<PlayTag> ModePlaybook::tagOrder() const
{
    return m_provider ? m_store.tagOrder() : QList<PlayTag>();
}

bool ModePlaybook::takeConflictNotice()
{
    if (!m_provider || !m_provider->hasConflict()) {
        return false;
    }
    m_provider->clearConflictFlag();
    return true;
}

void ModePlaybook::open(const Play& item)
{
    if (!m_provider) {
        return;
    }
    const bool tackle = m_mode == AppMode::tackle;
    // A formation is not a defense, so it takes the play branch. The item's type picks the loader,
    // but the mode comes from this object, not from item.isTackle.
    if (item.type == PlayType::defense) {
        tackle ? m_editor.loadTackleDefense(item) : m_editor.loadDefense(item);
    } else {
        tackle ? m_editor.loadTacklePlay(item) : m_editor.loadPlay(item);
    }
}

void ModePlaybook::openForGame(const Play& play)
{
    if (m_provider) {
        // There is no choice of mode here: loadPlayForGame() reads play.isTackle and picks the
        // field itself.
        m_editor.loadPlayForGame(play);
    }
}

void ModePlaybook::createNewPlay()
{
    if (m_provider) {
        // The tackle call is made without arguments, so the field level and end zone are the
        // editor's declared defaults.
        m_mode == AppMode::tackle ? m_editor.createNewTacklePlay() : m_editor.createNewPlay();
    }
}

void ModePlaybook::createNewFormation()
{
    if (m_provider) {
        m_mode == AppMode::tackle ? m_editor.createNewTackleFormation() : m_editor.createNewFormation();
    }
}

void ModePlaybook::createNewDefense()
{
    if (m_provider) {
        m_mode == AppMode::tackle ? m_editor.createNewTackleDefense() : m_editor.createNewDefense();
    }
}

bool ModePlaybook::isLoadingPlays() const
{
    return m_store.arePlaysLoading(m_mode);
}

bool ModePlaybook::isSaving() const
{
    return m_provider && m_provider->isSaving();
}

QCoro::Task<void> ModePlaybook::saveOpenPlay()
{
    // The guard is copied into the coroutine's frame, so nothing after this line reads a member of
    // this object.
    QPointer<PlayProvider> provider = m_provider;
    if (provider) {
        co_await provider->saveCurrentPlay();
    }
}

// Each operation below holds the provider in a guard before it starts: a provider that is gone
// makes it do nothing.

QCoro::Task<std::optional<QString>> ModePlaybook::duplicatePlay(QString playId)
{
    if (!m_provider) {
        co_return std::nullopt;
    }
    // The identifier arrives by value and is moved on, so a suspended call does not depend on the
    // caller's string.
    co_return co_await m_store.duplicate(m_mode, std::move(playId));
}

QCoro::Task<void> ModePlaybook::deletePlay(QString playId)
{
    if (m_provider) {
        co_await m_store.movePlayToTrash(m_mode, std::move(playId), DeletedItemType::play);
    }
}

QCoro::Task<void> ModePlaybook::deleteDefense(QString defenseId)
{
    if (m_provider) {
        co_await m_store.movePlayToTrash(m_mode, std::move(defenseId), DeletedItemType::defense);
    }
}

QCoro::Task<void> ModePlaybook::createGroup(QString name)
{
    if (m_provider) {
        co_await m_store.createGroup(m_mode, std::move(name));
    }
}

QCoro::Task<void> ModePlaybook::renameGroup(QString groupId, QString name)
{
    if (m_provider) {
        co_await m_store.renameGroup(m_mode, std::move(groupId), std::move(name));
    }
}

QCoro::Task<void> ModePlaybook::deleteGroup(QString groupId)
{
    if (m_provider) {
        co_await m_store.moveFolderToTrash(m_mode, std::move(groupId));
    }
}

QCoro::Task<void> ModePlaybook::addToGroup(QString playId, QString groupId)
{
    if (m_provider) {
        co_await m_store.addToGroup(m_mode, std::move(playId), std::move(groupId));
    }
}

QCoro::Task<void> ModePlaybook::removeFromGroup(QString playId, QString groupId)
{
    if (m_provider) {
        co_await m_store.removeFromGroup(m_mode, std::move(playId), std::move(groupId));
    }
}

QCoro::Task<void> ModePlaybook::setDefaultFormation(std::optional<QString> formationId)
{
    if (m_provider) {
        co_await m_store.setDefaultFormation(m_mode, std::move(formationId));
    }
}

QCoro::Task<recently_deleted::RestoreOutcome> ModePlaybook::restoreDeletedItem(QString entryId)
{
    if (!m_provider) {
        // A caller cannot tell a provider that is gone from an entry that was not found.
        co_return recently_deleted::RestoreOutcome::notFound;
    }
    co_return co_await m_store.restoreDeletedItem(m_mode, std::move(entryId));
}

QCoro::Task<void> ModePlaybook::permanentlyDeleteItem(QString entryId)
{
    if (m_provider) {
        co_await m_store.permanentlyDeleteItem(m_mode, std::move(entryId));
    }
}

QCoro::Task<void> ModePlaybook::emptyTrash()
{
    if (m_provider) {
        co_await m_store.emptyTrash(m_mode);
    }
}

QCoro::Task<void> ModePlaybook::reorderTags(int oldIndex, int newIndex)
{
    if (m_provider) {
        co_await m_store.reorderTags(oldIndex, newIndex);
    }
}

QCoro::Task<void> ModePlaybook::appendToTagOrder(PlayTag tag)
{
    if (m_provider) {
        co_await m_store.appendToTagOrder(std::move(tag));
    }
}

QCoro::Task<void> ModePlaybook::deleteTag(QString name)
{
    QPointer<PlayProvider> provider = m_provider;
    if (provider) {
        co_await provider->deleteTag(std::move(name));
    }
}
