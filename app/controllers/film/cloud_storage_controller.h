#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/models/film/film_video.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CloudStorageModel;
class CloudStoragePrompts;
class FilmGamesService;
class FilmWatchService;
class TeamService;

// Whether the storage tab offers "Recover missing film" (the user's own team only).
enum class StorageRecovery { hidden, offered };

// The cloud storage tab without its widgets: every video of a team in three groups ("Not in any
// game", "In games", "Recorded takes"), who uploaded each, the team's storage ledger, and the
// coach's commands on a film. It holds three live subscriptions from the moment it is made: the
// ledger, the members (for uploader names) and the videos; every change of a document reaches
// the list row by row (CloudStorageModel).
//
// Commands (QActions, named for lookups), on the film whose row menu is open (openRowMenu):
// "renameFilm" ("Rename": asks for a title, then stores it trimmed; an empty title clears it),
// "createGameFromFilm" ("Create game from this", hidden for takes; hands the film to
// Options::onCreateGame) and "deleteFilm" ("Delete from the video service": asks, then unlinks
// the film from its games and deletes it; the backend gives its seconds back and removes its
// media). "recoverMissingFilm" (visible only with StorageRecovery::offered) calls
// Options::onRecover. A command whose callback is not given is not offered.
//
// Failures: "Couldn't rename: " and "Couldn't delete: " followed by the error; the list keeps
// what the database holds.
class CloudStorageController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        FilmGamesService* games = nullptr;
        FilmWatchService* watch = nullptr;
        TeamService* teams = nullptr;
    };
    struct Options {
        StorageRecovery recovery = StorageRecovery::hidden;
        std::function<void(const FilmVideo& film)> onCreateGame;
        std::function<void()> onRecover;
    };
    // What the list area shows.
    enum class ListState { loading, failed, empty, ready };

    CloudStorageController(Dependencies dependencies, QString teamId, Options options, QObject* parent = nullptr);
    ~CloudStorageController() override;

    void setPrompts(CloudStoragePrompts* prompts) { m_prompts = prompts; }

    const QString& teamId() const { return m_teamId; }
    // Recovery is offered for the user's own team, and only with a callback to run it.
    bool offersRecovery() const { return m_recovery == StorageRecovery::offered && m_onRecover; }
    // None until the ledger's first value.
    const std::optional<FilmStorageLedger>& ledger() const { return m_ledger; }
    ListState listState() const { return m_listState; }
    // "n assets in the cloud" (0 while loading).
    QString assetCountText() const;
    CloudStorageModel* rows() const { return m_rows; }
    // The film with this id as the list shows it; none when it is not listed.
    std::optional<FilmVideo> film(const QString& videoId) const;

    // Opens the row menu of a film (at the pointer when given, else under its menu button) and
    // runs the command chosen.
    QCoro::Task<void> openRowMenu(QString videoId, std::optional<QPoint> at = std::nullopt);
    // Opens the menu beside the asset count (only when recovery is offered).
    QCoro::Task<void> openStorageMenu();
    // The flows, awaited by tests; the commands start them detached.
    QCoro::Task<void> rename(QString videoId);
    QCoro::Task<void> deleteFilm(QString videoId);

signals:
    void ledgerChanged();
    // The list's state or the asset count changed.
    void listStateChanged();

private:
    void _makeCommands();
    void _subscribe();
    void _rebuildRows();
    void _setListState(ListState state);
    // The listed film a flow may ask about and change (none without prompts or a service).
    std::optional<FilmVideo> _actionable(const QString& videoId) const;

    FilmGamesService* m_games;
    FilmWatchService* m_watch;
    TeamService* m_teams;
    QString m_teamId;
    StorageRecovery m_recovery;
    std::function<void(const FilmVideo&)> m_onCreateGame;
    std::function<void()> m_onRecover;
    CloudStoragePrompts* m_prompts = nullptr;

    std::optional<FilmStorageLedger> m_ledger;
    std::optional<QList<FilmVideo>> m_videos;
    QHash<QString, QString> m_memberNames;
    ListState m_listState = ListState::loading;
    QString m_targetId;
    CloudStorageModel* m_rows;
    FilmSubscription m_ledgerSubscription;
    FilmSubscription m_membersSubscription;
    FilmSubscription m_videosSubscription;
};
