/*
 * Connects the film services to the sink's callbacks. start() opens the subscriptions that suit
 * both roles and launches two coroutines, one for the membership and one for the game. The
 * membership coroutine opens the role's own subscription once the answer is in, so summaries and
 * published tapes are never both followed from one read. The subscriptions live in members, which
 * cancel() ends together.
 */
#include "game_film_streams.h"

#include <app/models/film/film_tag.h>
#include <app/models/film/team_member.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_watch_service.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

GameFilmStreams::GameFilmStreams(QString teamId, QString gameId, Services services, Sink sink,
                                 std::function<bool()> isShown, TaskFailureHandler onFailure, QObject* parent)
    : QObject(parent), m_teamId(std::move(teamId)), m_gameId(std::move(gameId)), m_services(std::move(services)),
      m_sink(std::move(sink)), m_isShown(std::move(isShown)), m_onFailure(std::move(onFailure))
{
}

void GameFilmStreams::start()
{
    if (m_services.teams != nullptr) {
        // The services are passed by value, so the coroutine's frame keeps its own shared pointers
        // and a service stays alive across the wait even if this object goes.
        detachTask(loadMember(m_services), this, u"Couldn't load your role: "_s, m_onFailure);
    }
    if (m_services.games != nullptr) {
        m_videosSub = m_services.games->gameFilmStream(
            m_teamId, m_gameId, this, [this](const QList<FilmVideo>& videos) { m_sink.videosChanged(videos); },
            [this](const FilmServiceException&) { m_sink.videosFailed(); });
    }
    if (m_services.cuts != nullptr) {
        m_cutsSub = m_services.cuts->cutsUpdateStream(
            m_teamId, m_gameId, this, [this](const ListUpdate<FilmCut>& update) { m_sink.cutsUpdated(update); },
            [this](const FilmServiceException& error) {
                // Only a database failure is passed on as the end of the cuts; errors of other
                // kinds leave the sink untold.
                if (error.kind() == FilmServiceException::Kind::Database) {
                    m_sink.cutsEnded();
                }
            });
        m_tagsSub = m_services.cuts->filmTagsStream(m_teamId, this, [this](const QList<FilmTag>& tags) {
            // The whole map is rebuilt on each update, so a deleted tag drops out. If an id came
            // twice, the later label would win.
            QHash<QString, QString> labels;
            for (const FilmTag& tag : tags) {
                labels.insert(tag.id, tag.label);
            }
            m_sink.tagsChanged(labels);
        });
    }
    if (m_services.drawings != nullptr) {
        m_annotationsSub = m_services.drawings->annotationsStream(
            m_teamId, m_gameId, this,
            [this](const QList<FilmAnnotation>& annotations) { m_sink.annotationsChanged(annotations); });
    }
    if (m_services.games != nullptr) {
        detachTask(loadGame(m_services), this, u"Couldn't load the game: "_s, m_onFailure);
    }
}

// This does not stop a coroutine that is still waiting. Those stop at their m_isShown() check, so
// it has to answer false by then, or a late membership would open a new subscription.
void GameFilmStreams::cancel()
{
    m_summariesSub.cancel();
    m_tapesSub.cancel();
    m_videosSub.cancel();
    m_cutsSub.cancel();
    m_annotationsSub.cancel();
    m_tagsSub.cancel();
}

QCoro::Task<void> GameFilmStreams::loadMember(Services held)
{
    QPointer<GameFilmStreams> self(this);
    const QString team = m_teamId;
    // Has three states: editor, player, or empty when the read threw.
    std::optional<bool> editor;
    try {
        const std::optional<TeamMember> member = co_await held.teams->myMember(team);
        // A read that succeeds but finds no member counts as an editor.
        editor = member ? member->canEdit() : true;
    } catch (const std::exception& error) {
        platform::logLine(u"[GameFilm] membership read failed: "_s + cloud_error_text::loggable(error));
    }
    // self is tested first because m_isShown is a member and cannot be read once the object is
    // gone.
    if (!self || !m_isShown() || !editor) {
        co_return;
    }
    // The role is reported before the role's subscription opens, so the sink knows it before any
    // summaries or tapes arrive.
    m_sink.memberLoaded(*editor);
    if (*editor) {
        if (held.watch != nullptr) {
            m_summariesSub = held.watch->cutWatchSummariesStream(
                team, m_gameId, this,
                [this](const QMap<QString, CutWatchSummary>& summaries) { m_sink.watchSummariesChanged(summaries); });
        }
        if (held.cuts != nullptr) {
            try {
                // The summaries are already subscribed, so they don't wait for the tags. Nothing
                // after this wait touches a member, which is why self is not tested again.
                co_await held.cuts->ensureSystemTags(team);
            } catch (const std::exception& error) {
                platform::logLine(u"[GameFilm] system tags failed: "_s + cloud_error_text::loggable(error));
            }
        }
    } else if (held.tapes != nullptr) {
        m_tapesSub = held.tapes->publishedTapesStream(
            team, this, [this](const QList<FilmTape>& tapes) { m_sink.publishedTapesChanged(tapes); });
    }
}

QCoro::Task<void> GameFilmStreams::loadGame(Services held)
{
    QPointer<GameFilmStreams> self(this);
    std::optional<Game> game;
    try {
        game = co_await held.games->getGame(m_teamId, m_gameId);
    } catch (const std::exception& error) {
        platform::logLine(u"[GameFilm] game read failed: "_s + cloud_error_text::loggable(error));
    }
    if (!self || !m_isShown() || !game) {
        co_return;
    }
    m_sink.gameRead(*game);
}
