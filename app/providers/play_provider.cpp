/*
 * Joins the playbook store, its cloud sync, the editor and one library per app mode, and passes
 * their changes on as signals. Startup and a change of user both open a load run, load the lists
 * for the current user scope, and only then sync. A save goes from the editor to the local store
 * and from there to the sync. These coroutines can be suspended while the user changes or the
 * object is destroyed, so they use a QPointer and _gone() before touching members again.
 */
#include "play_provider.h"

#include <app/services/cloud_error_text.h>

#include <platform/log.h>

#include <functional>


using namespace Qt::StringLiterals;
using platform::logLine;

PlayProvider::PlayProvider(platform::PreferencesStore& preferences, platform::Clock& clock,
                           platform::UuidSource& uuids, QObject* parent)
    : PlayProvider(preferences, std::unique_ptr<FirebaseService>(), clock, uuids, parent)
{
}

// The sync, the editor and both libraries take a reference to the store or editor made before
// them. Members are initialised in the order of their declaration, so the header has to keep this
// order.
PlayProvider::PlayProvider(platform::PreferencesStore& preferences, std::unique_ptr<FirebaseService> firebaseService,
                           platform::Clock& clock, platform::UuidSource& uuids, QObject* parent)
    : QObject(parent), m_clock(clock), m_store(new PlaybookStore(preferences, clock, uuids, _notifier(), this)),
      m_sync(new PlaybookSync(
          *m_store, std::move(firebaseService), clock,
          [this](std::optional<QString> uid) { return setSignedInUser(std::move(uid)); }, _notifier(), this)),
      m_editor(new PlayEditor(*m_store, clock, uuids, _notifier(), this)),
      m_flagLibrary(new ModePlaybook(*this, *m_store, *m_editor, AppMode::flag)),
      m_tackleLibrary(new ModePlaybook(*this, *m_store, *m_editor, AppMode::tackle))
{
    // Set afterwards because the two refer to each other: the sync needs a finished store in its
    // constructor.
    m_store->setMirror(m_sync);
}

PlayProvider::PlayProvider(platform::PreferencesStore& preferences, platform::CloudApp& cloud, platform::Clock& clock,
                           platform::UuidSource& uuids, QObject* parent)
    : PlayProvider(preferences,
                   std::make_unique<FirebaseService>(cloud, FirebaseService::Options{.clock = &clock}),
                   clock, uuids, parent)
{
}

PlayProvider::~PlayProvider() = default;

void PlayProvider::_notify(PlaybookChanges what)
{
    if (m_disposed) {
        return;
    }
    if (what.testFlag(PlaybookChange::library)) {
        emit libraryChanged();
    }
    if (what.testFlag(PlaybookChange::editing)) {
        emit editingChanged();
    }
    // Sent after the narrower signals and for any kind of change, so a listener to this one alone
    // misses nothing.
    emit changed();
}

// ---- Lifecycle ----

QCoro::Task<void> PlayProvider::init()
{
    QPointer<PlayProvider> self(this);
    // Until the lists are loaded, a merge would merge (and store) empty lists.
    const std::shared_ptr<QPromise<void>> run = m_store->beginLoadRun();
    try {
        co_await m_sync->start();
        if (!self) {
            co_return;
        }
        // Read after start(), because the user may have changed while it was suspended.
        const UserScope scope = m_store->scope();
        co_await m_store->loadAll(scope);
        if (_gone(self, scope)) {
            if (self) {
                // The run is ended even if the user has changed, but the sync is skipped, as the
                // loaded scope is no longer the current one.
                m_store->endLoadRun(run);
            }
            co_return;
        }
        m_store->endLoadRun(run);
        co_await m_sync->syncAfterLoad(scope);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading the playbook: "_s + cloud_error_text::loggable(error));
    }
    if (self) {
        // Reaches the path where an exception skipped the earlier call. On the normal path it ends
        // the same run a second time, which endLoadRun() has to accept.
        m_store->endLoadRun(run);
    }
}

void PlayProvider::dispose()
{
    m_sync->stop();
    m_disposed = true;
}

QCoro::Task<void> PlayProvider::setSignedInUser(std::optional<QString> uid)
{
    // An empty identifier counts as signed out.
    if (uid && uid->isEmpty()) {
        uid.reset();
    }
    if (!m_store->setUser(std::move(uid))) {
        co_return;
    }
    if (!m_store->userId()) {
        _clearUserState();
        co_return;
    }
    co_await _reloadForUser();
}

void PlayProvider::_resetForUserChange()
{
    m_store->clear();
    // A save still running belongs to the previous user and will not finish here.
    m_isSaving = false;
    m_sync->resetStatus();
    m_editor->reset();
}

void PlayProvider::_clearUserState()
{
    _resetForUserChange();
    _notify(PlaybookChange::library | PlaybookChange::editing);
}

QCoro::Task<void> PlayProvider::_reloadForUser()
{
    QPointer<PlayProvider> self(this);
    // Opened before the reset empties the lists, so that they do not pass for loaded ones in
    // between.
    const std::shared_ptr<QPromise<void>> run = m_store->beginLoadRun();
    _resetForUserChange();
    _notify(PlaybookChange::library | PlaybookChange::editing);
    const UserScope scope = m_store->scope();
    try {
        co_await m_store->loadAll(scope);
        if (self) {
            m_store->endLoadRun(run);
        }
        if (_gone(self, scope)) {
            co_return;
        }
        co_await m_sync->syncAfterLoad(scope);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading the playbook: "_s + cloud_error_text::loggable(error));
    }
    if (self) {
        m_store->endLoadRun(run);
    }
}

// ---- Saving ----

QCoro::Task<void> PlayProvider::deleteTag(QString name)
{
    // The open play loses the tag with the stored plays, so that its next save does not write it
    // back; a failed delete leaves it as it is too.
    QPointer<PlayProvider> self(this);
    // A named function, not a lambda made in the awaited call: GCC 12 destroys a lambda converted
    // to a std::function there twice.
    std::function<void()> fromOpenPlay = [self, name] {
        if (self) {
            self->m_editor->removeTagFromOpenPlay(name);
        }
    };
    co_await m_store->deleteTag(name, std::move(fromOpenPlay));
}

QCoro::Task<void> PlayProvider::saveCurrentPlay()
{
    if (m_isSaving || !m_editor->currentPlay() || m_editor->editorMode() == EditorMode::game) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    const UserScope scope = m_store->scope();
    // Scope and mode are fixed before the first suspension, so the play goes to the place it was
    // opened from.
    const AppMode mode = m_editor->playbookMode();
    m_isSaving = true;
    _notify(PlaybookChange::library);
    const Play saved = m_editor->playToSave(LocalDateTime::now(m_clock));
    // Taken with no suspension after the copy, so the number belongs to exactly this state of the
    // play.
    const quint64 revision = m_editor->unsavedRevision();
    try {
        const bool stored = co_await m_store->commitPlay(scope, mode, saved);
        if (!stored || _gone(self, scope)) {
            co_return;
        }
        // Depends on the local commit only, and does not wait for the cloud.
        m_editor->markSaved(revision, saved);
        co_await m_sync->savePlay(mode, saved);
        if (_gone(self, scope)) {
            co_return;
        }
    } catch (...) {
        // Nothing was stored and nothing changed but the busy state.
        if (!_gone(self, scope)) {
            // Only for the scope that began the save: after a user change the flag was already
            // reset, and a newer save may have set it again.
            m_isSaving = false;
            _notify(PlaybookChange::library);
        }
        throw;
    }
    m_isSaving = false;
    _notify(PlaybookChange::library | PlaybookChange::editing);
}
