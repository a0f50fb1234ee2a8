/*
 * Runs the add, recovery and tag clean-up flows as coroutines that alternate between asking the
 * user and calling a service. The menu leads into the game, teach tape or playlist flow, and the
 * game flow passes through the cloud picker, when chosen, to the form. After a wait, a flow first
 * checks its QPointer, because the object may be gone, and then usually whether the screen is
 * still shown. Service failures are caught inside the flow and kept as text, so the message is
 * shown after those checks.
 */
#include "film_add_flows.h"

#include <app/controllers/film/film_add_prompts.h>
#include <app/models/film/cloud_storage_listing.h>
#include <app/models/film/cut_list.h>
#include <app/models/film/film_add_texts.h>
#include <app/models/film/recovery_report.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_upload_exception.h>
#include <app/services/stream_first_value.h>
#include <app/services/team_service.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// These are put into the rows as answers and compared with what the sheet returns, so both sides
// must use the same constant.
constexpr char16_t kAnswerGame[] = u"game";
constexpr char16_t kAnswerTape[] = u"tape";
constexpr char16_t kAnswerPlaylist[] = u"playlist";
constexpr char16_t kAnswerNew[] = u"new";
constexpr char16_t kAnswerCloud[] = u"cloud";

// Reads a live stream as a single value: firstStreamValue gets the subscribe function and ends
// with the first delivery or an error. The lambda holds a plain pointer to the service, so the
// caller must keep the service alive until the read ends, as pickCloudAsset does with its shared
// pointer.
QCoro::Task<QList<TeamMember>> readMembersOnce(TeamService* teams, QString teamId)
{
    auto subscribe = [teams, teamId](QObject* context, film_stream::OnValue<QList<TeamMember>> onValue,
                                     film_stream::OnError onError) {
        return teams->membersStream(teamId, context, std::move(onValue), std::move(onError));
    };
    QCoro::Task<QList<TeamMember>> reading = firstStreamValue<QList<TeamMember>>(std::move(subscribe));
    QList<TeamMember> members = co_await std::move(reading);
    co_return members;
}

// The failure text of a call to the video service: a typed upload failure reads as its user
// message and stays 8 s, any other as its error for 4 s.
ScreenMessage videoServiceFailure(const QString& prefix, const std::exception& error)
{
    if (const auto* upload = dynamic_cast<const FilmUploadException*>(&error)) {
        return {prefix + upload->userMessage(), ScreenMessage::kLongDurationMs};
    }
    return {prefix + cloud_error_text::messageOf(error), ScreenMessage::kDefaultDurationMs};
}

} // namespace

FilmAddFlows::FilmAddFlows(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
}

FilmAddFlows::~FilmAddFlows() = default;

// Reads a member, so after a wait it may be called only once the QPointer check has passed; the
// flows therefore test self first in their conditions.
bool FilmAddFlows::isShown() const
{
    return !m_dependencies.isShown || m_dependencies.isShown();
}

QString FilmAddFlows::currentSeason() const
{
    const platform::Clock& clock = m_dependencies.clock != nullptr ? *m_dependencies.clock : platform::Clock::system();
    // The conversion to local time matters around New Year: 23:30 UTC on 31 December 2030 is
    // already 2031 for a clock two hours ahead.
    return QString::number(clock.now().toLocalTime().date().year());
}

// The team id is taken by value, as in the other flows here, because a coroutine's reference
// parameter could dangle after the first wait.
QCoro::Task<void> FilmAddFlows::addMenu(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    if (m_prompts == nullptr) {
        co_return;
    }
    RowSheetPrompt prompt;
    prompt.name = u"addMenuSheet"_s;
    prompt.rows = {
        {u"add-game"_s, u"sports_football"_s, u"Game"_s, u"Upload the whole game, then split it into plays"_s,
         QString::fromUtf16(kAnswerGame)},
        {u"add-teach-tape"_s, u"mic"_s, u"Teach tape"_s, u"Pick a game you've split — narrate and draw over every play"_s,
         QString::fromUtf16(kAnswerTape)},
        {u"add-playlist"_s, u"playlist_play"_s, u"Playlist (no recording)"_s, u"Plays back to back, drawings as saved"_s,
         QString::fromUtf16(kAnswerPlaylist)},
    };
    const std::optional<QString> answer = co_await m_prompts->chooseRow(prompt);
    // A dismissed sheet gives no answer and ends the flow silently, as does a closed screen.
    if (!self || !answer || !isShown()) {
        co_return;
    }
    if (*answer == QStringView(kAnswerGame)) {
        co_await addGame(teamId);
    } else if (*answer == QStringView(kAnswerTape)) {
        co_await newTeachTape(teamId);
    } else if (*answer == QStringView(kAnswerPlaylist)) {
        co_await newPlaylist(teamId);
    }
}

QCoro::Task<void> FilmAddFlows::newPlaylist(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    // This local copy keeps the service alive during the call even if the controller and its
    // dependencies are destroyed meanwhile.
    const std::shared_ptr<FilmTapesService> tapes = m_dependencies.tapes;
    if (tapes == nullptr) {
        co_return;
    }
    // Stays empty when the call throws, so its presence alone tells success from failure below.
    std::optional<QString> tapeId;
    QString failure;
    try {
        const QString title = u"New playlist"_s;
        const QString mode = u"cuts"_s;
        const QStringList noCuts;
        tapeId = co_await tapes->createTape(teamId, title, noCuts, mode);
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // Leaving the screen during the call doesn't undo it: the tape may exist, but no editor is
    // opened and no message appears.
    if (!self || !isShown()) {
        co_return;
    }
    if (!tapeId) {
        showMessage(u"Couldn't create the playlist: "_s + failure);
        co_return;
    }
    emit tapeEditorRequested(teamId, *tapeId);
}

// Both answers end in createGame. "New game" leaves the film empty, which gives a form without a
// suggested opponent and no linking step; "From cloud" fills it first.
QCoro::Task<void> FilmAddFlows::addGame(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    if (m_prompts == nullptr) {
        co_return;
    }
    RowSheetPrompt prompt;
    prompt.name = u"addGameSheet"_s;
    prompt.rows = {
        {u"game-new"_s, u"add"_s, u"New game"_s, u"Upload its film next"_s, QString::fromUtf16(kAnswerNew)},
        {u"game-from-cloud"_s, u"cloud"_s, u"From cloud"_s,
         u"Use film already uploaded — coach or link uploads, no re-upload"_s, QString::fromUtf16(kAnswerCloud)},
    };
    const std::optional<QString> answer = co_await m_prompts->chooseRow(prompt);
    if (!self || !answer || !isShown()) {
        co_return;
    }
    std::optional<FilmVideo> film;
    if (*answer == QStringView(kAnswerCloud)) {
        film = co_await pickCloudAsset(teamId);
        // Dismissing the picker ends the whole flow instead of going on to a form without film.
        if (!self || !film || !isShown()) {
            co_return;
        }
    }
    co_await createGame(teamId, film);
}

// Gathers the members' names first, because the picker shows who uploaded a film, then waits for
// the choice. No result covers a dismissal, a closed screen and absent prompts or games service
// alike, so the caller can't tell them apart.
QCoro::Task<std::optional<FilmVideo>> FilmAddFlows::pickCloudAsset(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    const std::shared_ptr<TeamService> teams = m_dependencies.teams;
    if (m_prompts == nullptr || games == nullptr) {
        co_return std::nullopt;
    }
    QList<TeamMember> members;
    if (teams != nullptr) {
        try {
            members = co_await readMembersOnce(teams.get(), teamId);
        } catch (const std::exception& error) {
            // Names are an extra: a failed read is logged, the member list stays empty and the
            // picker still opens.
            platform::logLine(u"[FilmRoom] members of "_s + teamId + u" unread: "_s + cloud_error_text::loggable(error));
        }
    }
    if (!self || !isShown()) {
        co_return std::nullopt;
    }
    CloudFilmPickerPrompt prompt;
    prompt.teamId = teamId;
    prompt.memberNames = cloud_storage::memberNames(members);
    // The prompt carries a plain pointer; the shared pointer above keeps the service alive while
    // the picker is open.
    prompt.games = games.get();
    std::optional<FilmVideo> film = co_await m_prompts->pickCloudFilm(prompt);
    // Whether the screen is still shown isn't tested here; addGame does that with the result.
    if (!self) {
        co_return std::nullopt;
    }
    co_return film;
}

// The form creates the game and returns its id, so by the time the film is linked the game already
// exists. Linking is a separate second step that can fail on its own.
QCoro::Task<void> FilmAddFlows::createGame(QString teamId, std::optional<FilmVideo> film)
{
    QPointer<FilmAddFlows> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    if (m_prompts == nullptr || games == nullptr) {
        co_return;
    }
    NewGamePrompt prompt;
    prompt.teamId = teamId;
    prompt.mode = m_dependencies.mode;
    // The film's title serves as the first suggestion for the opponent; without film the field
    // gets an empty string.
    prompt.initialOpponent = film ? film->title : QString();
    prompt.season = currentSeason();
    prompt.games = games.get();
    const std::optional<QString> gameId = co_await m_prompts->createGameInForm(prompt);
    if (!self || !gameId || !isShown()) {
        co_return;
    }
    if (!film) {
        showMessage(u"Game added"_s);
        co_return;
    }
    QString failure;
    bool linked = false;
    try {
        co_await games->linkVideoToGame(teamId, *gameId, *film);
        linked = true;
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    // A failed link leaves the game in place, so the message reports the added game together with
    // the reason the film is absent.
    showMessage(linked ? u"Game added with its film"_s : QString(u"Game added, but couldn't attach the film: "_s + failure));
}

// Reads the games, lets the user pick one, reads its cuts and creates a tape from the live ones.
// All three services are required up front, so the flow doesn't ask for a game it couldn't go on
// with.
QCoro::Task<void> FilmAddFlows::newTeachTape(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    const std::shared_ptr<FilmCutsService> cuts = m_dependencies.cuts;
    const std::shared_ptr<FilmTapesService> tapes = m_dependencies.tapes;
    if (m_prompts == nullptr || games == nullptr || cuts == nullptr || tapes == nullptr) {
        co_return;
    }
    // Optional, to keep a failed read apart from a team without games: the first shows the read
    // error, the second asks for a game to be added.
    std::optional<QList<Game>> list;
    try {
        list = co_await readGamesOnce(games.get(), teamId, m_dependencies.mode);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoom] games of "_s + teamId + u" unread: "_s + cloud_error_text::loggable(error));
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (!list) {
        showMessage(QString::fromUtf16(kGamesReadFailed));
        co_return;
    }
    if (list->isEmpty()) {
        showMessage(u"Add a game and split it into plays first."_s);
        co_return;
    }
    RowSheetPrompt prompt;
    prompt.name = u"pickGameSheet"_s;
    prompt.title = u"Which game?"_s;
    for (const Game& game : std::as_const(*list)) {
        // The game's id is the row's answer, which lets the choice be matched to the list again
        // below.
        prompt.rows.append({u"pick-game-"_s + game.id, u"movie"_s, game.title(), film_add_texts::gamePickLine(game), game.id});
    }
    const std::optional<QString> chosen = co_await m_prompts->chooseRow(prompt);
    if (!self || !chosen || !isShown()) {
        co_return;
    }
    const auto found = std::find_if(list->cbegin(), list->cend(), [&](const Game& game) { return game.id == *chosen; });
    if (found == list->cend()) {
        co_return;
    }
    const Game game = *found;
    std::optional<QString> tapeId;
    QString failure;
    // Kept apart from the failure text, because without plays no tape is requested and the empty
    // tape id would otherwise read as a failed creation.
    bool noPlays = false;
    try {
        const QList<FilmCut> all = co_await cuts->cutsForGame(teamId, game.id);
        // Checked between the two calls as well, so that no tape is created for a screen closed
        // while the cuts were being read.
        if (!self || !isShown()) {
            co_return;
        }
        QStringList cutIds;
        for (const FilmCut& cut : liveCuts(all)) {
            cutIds.append(cut.id);
        }
        if (cutIds.isEmpty()) {
            noPlays = true;
        } else {
            const QString title = film_add_texts::teachTapeTitle(game);
            const QString mode = u"recorded"_s;
            tapeId = co_await tapes->createTape(teamId, title, cutIds, mode);
        }
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    // The order matters: with no plays the tape id is empty too, so that case has to be tested
    // before the failure.
    if (noPlays) {
        showMessage(film_add_texts::noPlaysMessage(game));
    } else if (!tapeId) {
        showMessage(u"Couldn't create the teach tape: "_s + failure);
    } else {
        emit tapeEditorRequested(teamId, *tapeId);
    }
}

// Calls the service twice with the same asset ids. The first call passes true and its answer
// becomes the report to confirm; the second passes false and its answer supplies the closing
// message. An answer that can't be read as a report is handled as a failure in both rounds.
QCoro::Task<void> FilmAddFlows::recoverMissingFilm(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    if (m_prompts == nullptr || games == nullptr) {
        co_return;
    }
    const std::optional<QString> typed = co_await m_prompts->askRecoveryIds();
    if (!self || !typed || !isShown()) {
        co_return;
    }
    const QStringList assetIds = recoveryAssetIds(*typed);
    showMessage(u"Checking the video service for film with no record here…"_s, ScreenMessage::kShortDurationMs);
    const QString checkFailed = u"Couldn't check the video service: "_s;
    std::optional<RecoveryReport> report;
    // After the try block either the report or the failure is set, and the code below relies on
    // this when it reads the failure without testing it.
    std::optional<ScreenMessage> failure;
    try {
        const QVariantMap answer = co_await games->reconcileMuxAssets(teamId, true, assetIds);
        const DocumentReadResult<RecoveryReport> read = RecoveryReport::fromAnswer(answer);
        if (read) {
            report = read.value();
        } else {
            failure = ScreenMessage{checkFailed + read.error().message(), ScreenMessage::kDefaultDurationMs};
        }
    } catch (const std::exception& error) {
        failure = videoServiceFailure(checkFailed, error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (!report) {
        showMessage(failure->text, failure->durationMs);
        co_return;
    }
    const bool confirmed = co_await m_prompts->confirmRecovery(*report);
    // With nothing to recreate the flow ends after the dialog, even when confirmed, and the second
    // call isn't made.
    if (!self || !confirmed || report->recreate.isEmpty() || !isShown()) {
        co_return;
    }
    const QString runFailed = u"Recovery failed: "_s;
    // Filled by a read answer, an unreadable one or a caught error, so it holds a message when it
    // is shown at the end.
    std::optional<ScreenMessage> outcome;
    try {
        const QVariantMap answer = co_await games->reconcileMuxAssets(teamId, false, assetIds);
        const DocumentReadResult<RecoveryReport> read = RecoveryReport::fromAnswer(answer);
        outcome = read ? ScreenMessage{read.value().appliedMessage(), ScreenMessage::kDefaultDurationMs}
                       : ScreenMessage{runFailed + read.error().message(), ScreenMessage::kDefaultDurationMs};
    } catch (const std::exception& error) {
        outcome = videoServiceFailure(runFailed, error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    showMessage(outcome->text, outcome->durationMs);
}

void FilmAddFlows::migrateTagsOnce(const QString& teamId)
{
    if (m_migratedTeams.contains(teamId) || m_dependencies.cuts == nullptr) {
        return;
    }
    // Marked before the work starts, so a second call during the run does nothing. The mark also
    // stays after a failure, so these flows don't try that team again.
    m_migratedTeams.insert(teamId);
    detach(migrateTags(teamId), u"Couldn't clean up the tags: "_s);
}

QCoro::Task<void> FilmAddFlows::migrateTags(QString teamId)
{
    QPointer<FilmAddFlows> self(this);
    const std::shared_ptr<FilmCutsService> cuts = m_dependencies.cuts;
    std::optional<TagMigrationResult> result;
    try {
        result = co_await cuts->migrateLegacyTags(teamId);
    } catch (const std::exception& error) {
        // The clean-up runs without being asked for, so its failure goes to the log and the empty
        // result below ends the flow without a message.
        platform::logLine(u"[FilmRoom] tag migration failed team="_s + teamId + u": "_s
                          + cloud_error_text::messageOf(error));
    }
    if (!self || !result || !isShown()) {
        co_return;
    }
    const QString message = film_add_texts::tagMigrationMessage(*result);
    // An empty text means there is nothing to tell the user about this run.
    if (!message.isEmpty()) {
        showMessage(message);
    }
}
