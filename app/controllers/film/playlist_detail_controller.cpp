/*
 * Keeps a reel's items and a separate table of their clips, joined by item key, so an item without
 * a clip still has its place. start() reads the clips once; until that succeeds no edit is
 * accepted. An edit replaces the items at once, then save() swaps in the list the service wrote or
 * restores the earlier one. Items that come back from a save without having been looked up lead to
 * one more read. State changes go out through emitState(), which updates "Play all" first.
 */
#include <app/controllers/film/playlist_detail_controller.h>

#include <app/models/list_reorder.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_clips_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

// Both lists are copied from m_dependencies, not from the parameter, which has been moved from by
// then. This relies on m_dependencies being declared before them.
PlaylistDetailController::PlaylistDetailController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_items(m_dependencies.playlist.items),
      m_known(m_dependencies.playlist.items)
{
    QAction* playAll = addCommand(u"playAll"_s, u"Play all"_s, u"play_arrow"_s, [this] {
        const QList<CloudClip> clips = orderedClips();
        if (!clips.isEmpty()) {
            emit playRequested(title(), clips);
        }
    });
    // Hidden until the first read ends; refreshCommands() shows it once at least one clip is
    // found.
    playAll->setVisible(false);
}

PlaylistDetailController::~PlaylistDetailController()
{
    dispose();
}

void PlaylistDetailController::start()
{
    if (m_started) {
        return;
    }
    // Never reset, so calling start() again after a failed read does not retry it.
    m_started = true;
    detach(load(), QString::fromUtf16(kLoadFailed) + u" "_s);
}

void PlaylistDetailController::dispose()
{
    m_disposed = true;
}

QCoro::Task<void> PlaylistDetailController::load()
{
    QPointer<PlaylistDetailController> self(this);
    const std::shared_ptr<FilmClipsService> reels = m_dependencies.reels;
    const QString teamId = m_dependencies.teamId;
    const Playlist playlist = m_dependencies.playlist;
    QList<CloudClip> clips;
    bool failed = false;
    try {
        if (reels == nullptr) {
            // Thrown so that a missing service takes the same path as a failed read: logged, then
            // shown as failed.
            throw std::runtime_error("no film service");
        }
        clips = co_await reels->getPlaylistClips(teamId, playlist);
    } catch (const std::exception& error) {
        platform::logLine(u"[Reel] reading the clips failed: "_s + cloud_error_text::loggable(error));
        failed = true;
    }
    if (!self || m_disposed) {
        co_return;
    }
    m_loading = false;
    m_failed = failed;
    for (const PlaylistItem& item : playlist.items) {
        // Items are marked as asked for even when no clip came back, so a missing clip is not read
        // again after each save.
        m_looked.insert(reelItemKey(item));
    }
    for (const CloudClip& clip : std::as_const(clips)) {
        // The key is built from the clip's game and id in the same way as for an item; this is
        // what joins a row to its clip.
        m_clips.insert(reelItemKey(PlaylistItem{clip.gameId, clip.id}), clip);
    }
    emitState();
}

bool PlaylistDetailController::canChange() const
{
    return canEdit() && !m_loading && !m_failed && !m_saving && !m_disposed && m_dependencies.reels != nullptr;
}

void PlaylistDetailController::remove(int row)
{
    if (!canChange() || row < 0 || row >= m_items.size()) {
        return;
    }
    change(reelItemsWithout(m_items, m_items.at(row)));
}

void PlaylistDetailController::reorder(int oldIndex, int newIndex)
{
    if (!canChange()) {
        return;
    }
    QList<PlaylistItem> next = list_reorder::moved(m_items, oldIndex, newIndex);
    // A drop that leaves the order as it was, such as B of A, B, C put back between A and C, ends
    // here without a save.
    if (next.size() == m_items.size()) {
        bool same = true;
        for (qsizetype i = 0; i < next.size() && same; ++i) {
            same = next.at(i).sameAs(m_items.at(i));
        }
        if (same) {
            return;
        }
    }
    change(std::move(next));
}

void PlaylistDetailController::change(QList<PlaylistItem> next)
{
    // The new list must be in m_items before save() starts, because save() takes the screen's
    // order from there. The old list travels with it for the way back.
    QList<PlaylistItem> before = std::exchange(m_items, std::move(next));
    // Set before the signal, so listeners already see the saving state; canChange() refuses
    // further edits until save() clears it.
    m_saving = true;
    emitState();
    detach(save(std::move(before)), QString::fromUtf16(kSaveFailed));
}

QCoro::Task<void> PlaylistDetailController::save(QList<PlaylistItem> before)
{
    QPointer<PlaylistDetailController> self(this);
    const std::shared_ptr<FilmClipsService> reels = m_dependencies.reels;
    const QString teamId = m_dependencies.teamId;
    const QString playlistId = m_dependencies.playlist.id;
    const QList<PlaylistItem> screen = m_items;
    // With A and B known, only A on the screen and A, B, C stored, B counts as removed here and C
    // as added by someone else, so A, C is written.
    const QList<PlaylistItem> known = m_known;
    QList<PlaylistItem> written;
    std::exception_ptr failure;
    try {
        written = co_await reels->savePlaylistOrder(teamId, playlistId, screen, known);
    } catch (...) {
        // The exception is kept so that the rows are restored first; it is thrown again below for
        // the detach() in change(), which was given the "Couldn't save the reel" text.
        failure = std::current_exception();
    }
    if (self && !m_disposed) {
        m_saving = false;
        if (failure) {
            m_items = before;
        } else {
            m_items = written;
            // Only ever added to: an item removed here stays known, so a later save does not
            // mistake it for one that others added.
            m_known.append(written);
        }
        emitState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!self || m_disposed) {
        co_return;
    }
    QList<PlaylistItem> unread;
    for (const PlaylistItem& item : std::as_const(written)) {
        // In the example of A, C written after A and B were looked up, only C is read.
        if (!m_looked.contains(reelItemKey(item))) {
            unread.append(item);
        }
    }
    if (!unread.isEmpty()) {
        co_await readNewClips(unread);
    }
}

QCoro::Task<void> PlaylistDetailController::readNewClips(QList<PlaylistItem> items)
{
    QPointer<PlaylistDetailController> self(this);
    const std::shared_ptr<FilmClipsService> reels = m_dependencies.reels;
    Playlist added = m_dependencies.playlist;
    // The copy of the reel holds just the new items, so the clips already in the table are not
    // read again.
    added.items = items;
    QList<CloudClip> clips;
    try {
        clips = co_await reels->getPlaylistClips(m_dependencies.teamId, added);
    } catch (const std::exception& error) {
        // The new rows stay "Missing clip" until the reel is opened again.
        platform::logLine(u"[Reel] reading the added clips failed: "_s + cloud_error_text::loggable(error));
        co_return;
    }
    if (!self || m_disposed) {
        co_return;
    }
    for (const PlaylistItem& item : std::as_const(items)) {
        // Marked only after a successful read, so items of a failed one are asked for again after
        // the next save that returns them.
        m_looked.insert(reelItemKey(item));
    }
    for (const CloudClip& clip : std::as_const(clips)) {
        m_clips.insert(reelItemKey(PlaylistItem{clip.gameId, clip.id}), clip);
    }
    emitState();
}

void PlaylistDetailController::refreshCommands()
{
    command(u"playAll"_s)->setVisible(!m_loading && !m_failed && !orderedClips().isEmpty());
}

void PlaylistDetailController::emitState()
{
    refreshCommands();
    emit stateChanged();
}
