#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/playlist.h>
#include <app/models/film/reel_list.h>
#include <app/models/film/resolved_team.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmClipsService;
class PlaylistsPrompts;

// The reels list without its widgets: the active team's reels of one playbook mode, newest first,
// live from one stream subscribed once the team is known. Editors (owner, coach) make reels
// (command "newReel": asks for a name; the reel shows up through the stream) and delete them after
// "Delete reel?"; players only open them.
//
// Failures: the team or the list that cannot be read shows "Couldn't load your reels." in place
// of the list; a failed create or delete shows its prefix and the error, and the list stays as
// the stream has it.
class PlaylistsController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString mode;
        // The active team with the user's role in it.
        // Holds what it calls, as every flow holds its copy until it ends.
        std::function<QCoro::Task<ResolvedTeam>()> resolveTeam;
        // Every flow keeps a copy until it ends, so that closing the screen never frees the
        // service under a call waiting in it.
        std::shared_ptr<FilmClipsService> reels;
    };

    enum class Phase { resolving, loading, failed, empty, list };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load your reels.";
    static constexpr char16_t kCreateFailed[] = u"Couldn't create the reel: ";
    static constexpr char16_t kDeleteFailed[] = u"Couldn't delete the reel: ";

    explicit PlaylistsController(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaylistsController() override;

    void setPrompts(PlaylistsPrompts* prompts) { m_prompts = prompts; }
    // Resolves the team, then follows its reels; once.
    void start();
    void dispose();

    // ---- State ----
    Phase phase() const;
    const QString& mode() const { return m_dependencies.mode; }
    const std::optional<ResolvedTeam>& team() const { return m_team; }
    bool canEdit() const { return m_team && m_team->canEdit(); }
    const QList<Playlist>& reels() const { return m_reels; }
    // The list's two lines while it is empty.
    ReelsEmptyText emptyText() const { return reelsEmptyText(canEdit()); }
    // The row's subtitle: "1 clip", "3 clips".
    static QString subtitle(const Playlist& reel);

    // ---- Flows ----
    // Asks "Delete reel?" and deletes the reel (editors only).
    void deleteReel(const QString& playlistId);
    // Asks the screen to open the reel.
    void openReel(const QString& playlistId);

signals:
    void stateChanged();
    void openRequested(const QString& teamId, const Playlist& playlist, bool canEdit);

private:
    QCoro::Task<void> resolve();
    QCoro::Task<void> createTask();
    QCoro::Task<void> deleteTask(Playlist reel);
    std::optional<Playlist> reel(const QString& playlistId) const;
    void subscribe();
    void refreshCommands();

    Dependencies m_dependencies;
    PlaylistsPrompts* m_prompts = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    bool m_failed = false;
    bool m_received = false;
    std::optional<ResolvedTeam> m_team;
    QList<Playlist> m_reels;
    FilmSubscription m_stream;
};
