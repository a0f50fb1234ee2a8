/*
 * Keeps the latest list of films delivered by a service stream and runs two coroutines on single
 * films from it: one files a film under a game, the other deletes it. Both look the film up by id,
 * ask through the prompts, call the service and report by message. Since the panel can close or be
 * destroyed during a wait, each resumes by checking its guarded pointer before it reads a member.
 * start() has to run before a film can be found, and setPrompts() before either action does
 * anything.
 */
#include "pending_link_uploads_controller.h"

#include <app/controllers/film/film_add_flows.h>
#include <app/controllers/film/film_add_prompts.h>
#include <app/models/film/film_add_texts.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_games_service.h>
#include <app/services/stream_first_value.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The value of the "new game" row. assign() tells that row from the others by this value alone, so
// it must never equal a game id.
constexpr char16_t kFileUnderNewGame[] = u"__new__";

} // namespace

PendingLinkUploadsController::PendingLinkUploadsController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
}

PendingLinkUploadsController::~PendingLinkUploadsController() = default;

void PendingLinkUploadsController::start()
{
    // A repeated call while the stream is active changes nothing. Without a service nothing is
    // followed, and films() stays none.
    if (m_stream.isActive() || m_dependencies.games == nullptr) {
        return;
    }
    m_stream = m_dependencies.games->pendingLinkUploadsStream(
        m_dependencies.teamId, this,
        [this](const QList<FilmVideo>& films) {
            // Each delivery replaces the whole list, so a film missing from the new one is no
            // longer found by film(). A stream error leaves the last list in place.
            m_films = films;
            emit filmsChanged();
        },
        [](const FilmServiceException& error) {
            platform::logLine(u"[FilmRoom] pending uploads stream failed: "_s + error.text());
        });
}

bool PendingLinkUploadsController::isShown() const
{
    // Without a callback the panel counts as shown.
    return !m_dependencies.isShown || m_dependencies.isShown();
}

std::optional<FilmVideo> PendingLinkUploadsController::film(const QString& videoId) const
{
    if (m_films) {
        for (const FilmVideo& film : *m_films) {
            if (film.id == videoId) {
                // Returns a copy, which stays valid when a later delivery replaces the list during
                // a wait.
                return film;
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<void> PendingLinkUploadsController::assign(QString videoId)
{
    QPointer<PendingLinkUploadsController> self(this);
    // The shared pointer in the coroutine keeps the service alive until the flow ends, even if the
    // controller and its dependencies are destroyed first.
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    const std::optional<FilmVideo> film = this->film(videoId);
    if (m_prompts == nullptr || games == nullptr || !film) {
        co_return;
    }
    const QString teamId = m_dependencies.teamId;
    const QString mode = m_dependencies.mode;
    std::optional<QList<Game>> list;
    // A failed read leaves `list` without a value. That differs from an empty list, which still
    // leads to the sheet with its "new game" row.
    try {
        list = co_await readGamesOnce(games.get(), teamId, mode);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoom] games of "_s + teamId + u" unread: "_s + cloud_error_text::loggable(error));
    }
    // The order matters: isShown() reads members, so the guarded pointer has to be tested first.
    if (!self || !isShown()) {
        co_return;
    }
    if (!list) {
        showMessage(QString::fromUtf16(FilmAddFlows::kGamesReadFailed));
        co_return;
    }
    RowSheetPrompt prompt;
    prompt.name = u"fileUnderGameSheet"_s;
    prompt.rows.append({QString(), QString(), u"File this film under…"_s, QString(), QString(), true});
    prompt.rows.append({u"file-new-game"_s, u"add"_s, film_add_texts::newGameChoice(*film), QString(),
                        QString::fromUtf16(kFileUnderNewGame)});
    for (const Game& game : std::as_const(*list)) {
        prompt.rows.append(
            {u"file-game-"_s + game.id, u"sports_football"_s, game.title(), film_add_texts::gamePickLine(game), game.id});
    }
    const std::optional<QString> target = co_await m_prompts->chooseRow(prompt);
    if (!self || !target || !isShown()) {
        co_return;
    }
    const platform::Clock& clock = m_dependencies.clock != nullptr ? *m_dependencies.clock : platform::Clock::system();
    // The season is the calendar year in local time, not UTC: at 23:30 UTC on 31 December, a
    // device two hours ahead gives the next year.
    const QString season = QString::number(clock.now().toLocalTime().date().year());
    QString failure;
    bool filed = false;
    try {
        QString gameId = *target;
        if (gameId == QStringView(kFileUnderNewGame)) {
            const QString opponent = film_add_texts::filedGameOpponent(*film);
            const QString week;
            // The new game's id replaces the marker, so one filing call below serves both choices.
            // The week is left empty.
            gameId = co_await games->createGame(teamId, mode, opponent, season, week);
        }
        co_await games->assignVideoToGame(teamId, videoId, gameId);
        // Reached only when no call has thrown, so a failure in creating the game or in filing the
        // film ends in the same "Couldn't file it" message.
        filed = true;
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // Closing the panel does not stop calls already under way; it only withholds the message.
    if (!self || !isShown()) {
        co_return;
    }
    showMessage(filed ? u"Filed under the game"_s : QString(u"Couldn't file it: "_s + failure));
}

QCoro::Task<void> PendingLinkUploadsController::remove(QString videoId)
{
    QPointer<PendingLinkUploadsController> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    const std::optional<FilmVideo> film = this->film(videoId);
    if (m_prompts == nullptr || games == nullptr || !film) {
        co_return;
    }
    ConfirmPrompt prompt;
    prompt.title = u"Delete this upload?"_s;
    prompt.message = film_add_texts::deleteUploadMessage(*film);
    prompt.actionText = u"Delete"_s;
    prompt.destructive = true;
    // The question comes before any service call, so declining it leaves the film untouched.
    const bool confirmed = co_await m_prompts->confirm(prompt);
    if (!self || !confirmed || !isShown()) {
        co_return;
    }
    const QString teamId = m_dependencies.teamId;
    QString failure;
    bool deleted = false;
    try {
        co_await games->deleteVideo(teamId, videoId);
        deleted = true;
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // A successful deletion ends without a message; only a failure is told.
    if (!self || !isShown() || deleted) {
        co_return;
    }
    showMessage(u"Couldn't delete: "_s + failure);
}
