/*
 * Joins a team's film videos with its member names into the rows of a storage list, and runs the
 * actions on one film. Three streams feed it separately: the storage ledger, the members and the
 * videos; the last two meet in _rebuildRows(). Opening a row menu records its film in m_targetId,
 * and the row commands act on that id when triggered. rename() and deleteFilm() look the film up,
 * ask through m_prompts, then call the games service; an error they throw is reported through
 * detach() with the command's failure text.
 */
#include "cloud_storage_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/cloud_storage_model.h>
#include <app/controllers/film/cloud_storage_prompts.h>
#include <app/models/film/cloud_storage_listing.h>
#include <app/services/film_games_service.h>
#include <app/services/film_watch_service.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kStorageRenameFailed = u"Couldn't rename: "_s;
const QString kStorageDeleteFailed = u"Couldn't delete: "_s;

} // namespace

CloudStorageController::CloudStorageController(Dependencies dependencies, QString teamId, Options options,
                                               QObject* parent)
    : ScreenController(parent), m_games(dependencies.games), m_watch(dependencies.watch), m_teams(dependencies.teams),
      m_teamId(std::move(teamId)), m_recovery(options.recovery), m_onCreateGame(std::move(options.onCreateGame)),
      m_onRecover(std::move(options.onRecover)), m_rows(new CloudStorageModel(this))
{
    // Rows and commands exist before the streams are opened, whose callbacks fill the rows.
    _makeCommands();
    _subscribe();
}

CloudStorageController::~CloudStorageController() = default;

void CloudStorageController::_makeCommands()
{
    // m_targetId is read when the command runs, so it names the film of the menu opened last.
    addCommand(u"renameFilm"_s, u"Rename"_s, u"edit"_s, [this] { detach(rename(m_targetId), kStorageRenameFailed); });
    addCommand(u"createGameFromFilm"_s, u"Create game from this"_s, u"add_circle_outline"_s, [this] {
        // Looked up again here: a film that has left the list since the menu opened is ignored.
        if (const std::optional<FilmVideo> target = film(m_targetId); target && m_onCreateGame) {
            m_onCreateGame(*target);
        }
    });
    setDestructiveCommand(addCommand(u"deleteFilm"_s, u"Delete from the video service"_s, u"delete_outline"_s,
                                     [this] { detach(deleteFilm(m_targetId), kStorageDeleteFailed); }),
                          true);
    QAction* recover = addCommand(u"recoverMissingFilm"_s, u"Recover missing film"_s, u"restore"_s, [this] {
        if (m_onRecover) {
            m_onRecover();
        }
    });
    recover->setStatusTip(u"Find video service assets with no record here"_s);
    recover->setVisible(offersRecovery());
}

void CloudStorageController::_subscribe()
{
    if (m_watch != nullptr) {
        m_ledgerSubscription = m_watch->storageLedgerStream(
            m_teamId, this,
            [this](const FilmStorageLedger& ledger) {
                m_ledger = ledger;
                emit ledgerChanged();
            },
            [](const FilmServiceException& error) {
                // The ledger received last stays in place; only the log tells of the failure.
                platform::logLine(u"[CloudStorage] storage ledger failed: "_s + error.text());
            });
    }
    if (m_teams != nullptr) {
        m_membersSubscription = m_teams->membersStream(
            m_teamId, this,
            [this](const QList<TeamMember>& members) {
                // Members may come before or after the videos; each delivery rebuilds the rows
                // from the latest of both.
                m_memberNames = cloud_storage::memberNames(members);
                _rebuildRows();
            },
            [](const FilmServiceException& error) {
                platform::logLine(u"[CloudStorage] members failed: "_s + error.text());
            });
    }
    if (m_games != nullptr) {
        m_videosSubscription = m_games->videosStream(
            m_teamId, this,
            [this](const QList<FilmVideo>& videos) {
                m_videos = videos;
                _rebuildRows();
            },
            [this](const FilmServiceException& error) {
                platform::logLine(u"[CloudStorage] videos failed: "_s + error.text());
                // Cleared so that a later members delivery can't bring back old rows over the
                // failed state. The next videos delivery ends that state.
                m_videos.reset();
                m_rows->setItems({});
                _setListState(ListState::failed);
            });
    }
}

void CloudStorageController::_rebuildRows()
{
    // No value means no videos yet or a failed stream, and the state stays as it is; an empty list
    // is a real answer and gives the empty state.
    if (!m_videos) {
        return;
    }
    m_rows->setItems(cloud_storage::entries(*m_videos, m_memberNames));
    // The count may change while the state stays: listeners read both.
    m_listState = m_videos->isEmpty() ? ListState::empty : ListState::ready;
    emit listStateChanged();
}

void CloudStorageController::_setListState(ListState state)
{
    // Unlike _rebuildRows(), signals only a change, so repeated failures are announced once.
    if (m_listState != state) {
        m_listState = state;
        emit listStateChanged();
    }
}

QString CloudStorageController::assetCountText() const
{
    return cloud_storage::assetCountText(m_videos ? m_videos->size() : 0);
}

std::optional<FilmVideo> CloudStorageController::film(const QString& videoId) const
{
    // Row keys are "film:" and the id, so id a1 is sought as film:a1. Asking the rows rather than
    // m_videos means that only a listed film can be acted on.
    const int row = m_rows->rowOf(u"film:"_s + videoId);
    if (videoId.isEmpty() || row < 0) {
        return std::nullopt;
    }
    return m_rows->at(row).film;
}

std::optional<FilmVideo> CloudStorageController::_actionable(const QString& videoId) const
{
    // Without prompts or the games service, rename() and deleteFilm() end quietly.
    if (m_prompts == nullptr || m_games == nullptr) {
        return std::nullopt;
    }
    return film(videoId);
}

QCoro::Task<void> CloudStorageController::openRowMenu(QString videoId, std::optional<QPoint> at)
{
    const std::optional<FilmVideo> target = film(videoId);
    if (!target) {
        co_return;
    }
    m_targetId = videoId;
    // One action serves all rows, so its visibility is set anew for each menu: hidden for a take,
    // or with no callback for creating games.
    command(u"createGameFromFilm"_s)->setVisible(m_onCreateGame && target->assetType != u"take"_s);
    CommandMenuPrompt prompt{QString::fromLatin1(CloudStoragePrompts::kRowMenu),
                             {command(u"renameFilm"_s), command(u"createGameFromFilm"_s), command(u"deleteFilm"_s)},
                             cloud_storage::nameOf(*target),
                             at,
                             videoId};
    co_await runChosenCommand(m_prompts, std::move(prompt));
}

QCoro::Task<void> CloudStorageController::openStorageMenu()
{
    if (!offersRecovery()) {
        co_return;
    }
    CommandMenuPrompt prompt{QString::fromLatin1(CloudStoragePrompts::kStorageMenu),
                             {command(u"recoverMissingFilm"_s)},
                             QString(),
                             std::nullopt,
                             QString()};
    co_await runChosenCommand(m_prompts, std::move(prompt));
}

QCoro::Task<void> CloudStorageController::rename(QString videoId)
{
    const std::optional<FilmVideo> target = _actionable(videoId);
    if (!target) {
        co_return;
    }
    // If the controller goes during the question, nothing is renamed; once the rename has started
    // it uses only these locals and can finish without the controller.
    QPointer<CloudStorageController> self(this);
    FilmGamesService* games = m_games;
    const QString teamId = m_teamId;
    const QString hint = cloud_storage::nameOf(*target);
    const std::optional<QString> title = co_await m_prompts->askFilmTitle(target->title, hint);
    // No value is a cancel; an empty text is not, and goes on to the service.
    if (!self || !title) {
        co_return;
    }
    co_await games->renameVideo(teamId, videoId, *title);
}

QCoro::Task<void> CloudStorageController::deleteFilm(QString videoId)
{
    const std::optional<FilmVideo> target = _actionable(videoId);
    if (!target) {
        co_return;
    }
    QPointer<CloudStorageController> self(this);
    FilmGamesService* games = m_games;
    const QString teamId = m_teamId;
    ConfirmPrompt prompt{cloud_storage::deleteTitle(*target),
                         cloud_storage::deleteConfirmText(*target) + u" This can't be undone."_s,
                         u"Delete from the video service"_s, true};
    // `target` is a copy, so the film deleted is the one named in the question, even if the list
    // changes while it is open.
    const bool confirmed = co_await m_prompts->confirmDelete(std::move(prompt));
    if (!self || !confirmed) {
        co_return;
    }
    co_await games->deleteVideoEverywhere(teamId, *target);
}
