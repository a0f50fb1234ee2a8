#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/models/film/playlist.h>
#include <app/models/film/reel_list.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class FilmClipsService;

// One reel without its widgets: its items in the screen's order with their clips, read once when
// the screen opens. Items whose clip is gone (a deleted clip or game) stay as "Missing clip" rows:
// kept in every save, left out of "Play all", removable.
//
// Editors remove and reorder. Each change shows at once and is saved in one transaction on the
// stored list (FilmClipsService::savePlaylistOrder): the screen's order for the items still
// stored, then items others added meanwhile, which the screen then shows (their clips read). A
// failed save puts the rows back as they were and shows "Couldn't save the reel: " and the error;
// no change starts while a save runs. Players see the rows and "Play all" only.
class PlaylistDetailController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString teamId;
        Playlist playlist;
        bool canEdit = false;
        // Every flow keeps a copy until it ends, so that closing the screen never frees the
        // service under a call waiting in it.
        std::shared_ptr<FilmClipsService> reels;
    };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load this reel.";
    static constexpr char16_t kSaveFailed[] = u"Couldn't save the reel: ";
    static constexpr char16_t kEmpty[] = u"This reel is empty.";

    explicit PlaylistDetailController(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaylistDetailController() override;

    // Reads the clips of the items; once.
    void start();
    void dispose();

    // ---- State ----
    const QString& teamId() const { return m_dependencies.teamId; }
    const Playlist& playlist() const { return m_dependencies.playlist; }
    QString title() const { return m_dependencies.playlist.name; }
    bool canEdit() const { return m_dependencies.canEdit; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    bool isSaving() const { return m_saving; }
    const QList<PlaylistItem>& items() const { return m_items; }
    QList<ReelRow> rows() const { return reelRows(m_items, m_clips); }
    // The clips of "Play all": the rows in order, missing clips left out.
    QList<CloudClip> orderedClips() const { return reelOrderedClips(m_items, m_clips); }

    // ---- Edits (editors only, not while loading or saving) ----
    // Removes every item equal to the row's.
    void remove(int row);
    // A drop of the row at `oldIndex` at `newIndex`, counted before the row is taken out.
    void reorder(int oldIndex, int newIndex);

signals:
    void stateChanged();
    // "Play all": the reel's name and its clips in order.
    void playRequested(const QString& title, const QList<CloudClip>& clips);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save(QList<PlaylistItem> before);
    QCoro::Task<void> readNewClips(QList<PlaylistItem> items);
    bool canChange() const;
    void change(QList<PlaylistItem> next);
    void refreshCommands();
    void emitState();

    Dependencies m_dependencies;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = true;
    bool m_failed = false;
    bool m_saving = false;
    QList<PlaylistItem> m_items;
    // Every item the screen has seen, so that a save tells the items others added from the ones
    // this screen removed.
    QList<PlaylistItem> m_known;
    // Keys whose clip was asked for (found or missing).
    QSet<QString> m_looked;
    QHash<QString, CloudClip> m_clips;
};
