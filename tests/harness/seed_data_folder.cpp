// Seeds a data folder for trying the application by hand: accounts, a team, games, a packaged
// film, teach tapes and paused uploads, all made through the backend's own interfaces (its
// authentication, its team functions, its upload function and video service, the film services
// as the signed-in users) exactly as the application would make them. It is a developer tool, not
// installed and not a test.
//
// Usage:
//   seed_data_folder --data-home DIR [--password PW] [--ffmpeg PATH] [--plays N] [--game-cuts N] [--games N]
// DIR is what XDG_DATA_HOME will be for the application; the data go to DIR/Gridwright, which
// must be empty or missing (nothing stored is ever overwritten). Without --password each account
// gets a password of its own. --plays N adds N plays of 20 players and 10 routes each (the
// benchmarks' plays) after the coach's 30, for trying a big book. --game-cuts N gives the second
// game (kBigGame) a film of kBigGamePlaySec seconds a play (at least 60) cut into N plays, each long
// enough to be split again, for trying a season-sized play list (kBigGameMarks: sides and tags in turn). --games N adds N flag games (without film)
// after the table's, for trying a full film room. Everything seeded, the logins first, is printed
// at the end. Then:
//   XDG_DATA_HOME=DIR XDG_CONFIG_HOME=<another temp folder> build/bin/Gridwright
// and sign in with one of the printed logins.
//
// What it seeds (the tables below; later needs add rows or tables):
// - kSeedUsers: the owner coach, a second coach and a player, with display names. The owner's
//   own film team (the backend's "ensureFilmTeam") is renamed; the others join it with a join
//   code in their role.
// - kSeedGames: games of both modes, with weeks and seasons (a numbered week, a bye, playoffs).
// - kSeedFilms: FFmpeg-made films (the `ffmpeg` program's test pattern and tone) uploaded through
//   "createFilmUploadUrl" and the video service's upload address, packaged until "ready" (covers
//   and stills exist), each linked to its game, with cuts on it (the first film's with sides and
//   tags, kSeedCutSides and kSeedCutTags), whose down tags are then written from the game's chain as
//   the game film screen writes them after an edit; kSeedPlayLinks: cuts of the first film that
//   show plays of the coach's playbook ("playId"), whose clips the backend then makes.
// - kSeedTapes: tapes of those cuts (playlists, whose raw plays pause at the first film's
//   drawings): one published that nobody has watched, one published and watched by the player,
//   one draft.
// - kSeedTeachTapes: teach tapes (mode "recorded") in one titled section each, with takes
//   recorded on this computer: a published one whose middle play has a take uploaded through the
//   upload queue and processed by the video service, beside raw plays with drawings; and a draft
//   whose takes are still local files, remembered as local takes, with their uploads left to the
//   application (one paused part-way, which resumes when the owner opens the film room, one
//   failed, which resumes from its row), so that the editor shows them turn from local to ready.
// - kSeedReels: reels (playlists) of the first film's clips, which the backend's clip maker makes
//   from its cuts (a clip per cut, named by the cut's id), made by the owner as the reels screen
//   and the add-to-reel sheet would.
// - kSeedLinkUploads: game film that people outside the team sent through an upload link and
//   that waits for a coach to file it: uploaded and packaged like the films above but under no
//   game, its video document then marked as the backend marks link uploads (uploadedVia "link",
//   pendingReview true, the uploader's name).
// - kSeedPausedUploads: the owner's paused uploads in film_uploads/jobs.json (game film and a
//   take), each with a real upload session holding part of its bytes and a local file, so that
//   they can be resumed or cancelled from the film room.

#include <bench/support/bench_book.h>

#include <app/models/film/annotation_stroke.h>
#include <app/models/film/cut_plan.h>
#include <app/models/film/tape_section.h>
#include <app/models/film/upload_job.h>
#include <app/models/flag_line_ups.h>
#include <app/models/json_codec.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/services/film_clips_service.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/film_upload_target.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/local_takes.h>
#include <app/services/team_service.h>
#include <app/services/upload_jobs_file.h>

#include <platform/auth/auth_service.h>
#include <platform/auth/password_hasher.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>
#include <platform/documents/write_batch.h>
#include <platform/preferences/sqlite_preferences_store.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct SeedUser {
    const char* key;
    const char* email;
    const char* displayName;
    const char* role; // "owner", "coach" or "player"
};
constexpr SeedUser kSeedUsers[] = {
    {"owner", "owner@gridwright.test", "Olivia Owner", "owner"},
    {"coach", "coach@gridwright.test", "Casey Coach", "coach"},
    {"player", "player@gridwright.test", "Parker Player", "player"},
};
constexpr const char* kSeedTeamName = "Riverside Hawks";

struct SeedGame {
    const char* mode;
    const char* opponent;
    const char* week;
    const char* season;
};
constexpr SeedGame kSeedGames[] = {
    {"flag", "Owls", "1", "2025"},       {"flag", "Falcons", "2", "2025"}, {"flag", "Eagles", "Bye", ""},
    {"tackle", "Bears", "3", "2025"},    {"tackle", "Lions", "Playoffs", "2025"},
    {"tackle", "", "", ""},
};

struct SeedFilm {
    int game; // index in kSeedGames
    int seconds;
    const char* fileName;
    const char* title;
    int cuts; // equal cuts over the film
    int drawings; // one a little into each of the first cuts
};
constexpr SeedFilm kSeedFilms[] = {
    {0, 90, "owls_week1.mp4", "Owls — week 1", 6, 3},
    {3, 45, "bears_week3.mp4", "", 4, 0},
};

// The game that --game-cuts gives its film, and the sides and tags of its plays, in turn.
constexpr int kBigGame = 1;
constexpr struct {
    const char* side;
    const char* tag;
} kBigGameMarks[] = {{"O", ""}, {"D", ""}, {"O", "red_zone"}, {"D", "flag"}, {"ST", ""}, {"D", ""}};
// Seconds of the big game's film a play takes: the play four fifths of them, the rest a gap. A split
// keeps 0.5 s from either end of the piece it cuts, so every seeded play can be split in its middle.
constexpr int kBigGamePlaySec = 4;

// The sides and tags of the first film's cuts, in turn.
constexpr const char* kSeedCutSides[] = {"O", "O", "D", "ST", "O", "D"};
constexpr const char* kSeedCutTags[] = {"red_zone", "", "flag", "", "red_zone", ""};

// Cuts of the first film that show a play of the coach's seeded playbook (the cut's "playId"), so
// that the play's "Film clips" and the film room's playbook have clips to show once the backend
// has made them.
struct SeedPlayLink {
    int cut;  // index among the first film's cuts
    int play; // index among the seeded playbook's plays
};
constexpr SeedPlayLink kSeedPlayLinks[] = {{0, 0}, {4, 0}, {2, 1}};

struct SeedTape {
    const char* title;
    int cuts; // the first cuts of the first film
    bool published;
    bool seenByPlayer;
};
constexpr SeedTape kSeedTapes[] = {
    {"Red zone install", 3, true, false},
    {"Week 1 review", 2, true, true},
    {"Draft: two-minute drill", 2, false, false},
};

// Each letter of `takes` stands for one play of the tape: 'r' a take uploaded and processed while
// seeding, 'p' a take whose upload is paused part-way, 'f' one whose upload failed part-way,
// '-' none (a play added after the tape was published plays raw).
struct SeedTeachTape {
    const char* title;
    const char* sectionTitle;
    int firstCut; // index among the first film's cuts
    const char* takes;
    bool published;
};
constexpr SeedTeachTape kSeedTeachTapes[] = {
    {"Trips right install", "Trips right", 0, "-r-", true},
    {"Draft: red zone takes", "Red zone", 3, "pf", false},
};
constexpr int kSeedTakeSeconds = 8;

struct SeedReel {
    const char* name;
    int clips; // the clips of the first film's first cuts, in order
};
constexpr SeedReel kSeedReels[] = {
    {"Week 1 highlights", 4},
};

struct SeedLinkUpload {
    int seconds;
    const char* fileName;
    const char* title;        // empty: the panel shows the file name
    const char* uploaderName; // empty: "from unknown"
};
constexpr SeedLinkUpload kSeedLinkUploads[] = {
    {30, "week2_scrimmage.mp4", "Week 2 scrimmage", "Pat Parent"},
    {20, "sideline_phone.mp4", "", ""},
};

struct SeedPausedUpload {
    int game; // index in kSeedGames; -1 for a take of the first tape's first cut
    int seconds;
    const char* fileName;
    double sentFraction; // about how much the video service already holds
};
constexpr SeedPausedUpload kSeedPausedUploads[] = {
    {1, 60, "falcons_week2.mp4", 0.4},
    {4, 40, "lions_playoffs.mp4", 0.0},
    {-1, 12, "take_red_zone.mp4", 0.5},
};

// The resumable upload's chunks are whole multiples of this, but the last.
constexpr qint64 kSeedChunkBytes = 256 * 1024;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

QString text(const char* value)
{
    return QString::fromUtf8(value);
}

QString makePassword()
{
    static const QString alphabet = u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    QString password;
    for (int i = 0; i < 12; ++i) {
        password.append(alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size()))));
    }
    return password;
}

// A film of FFmpeg's test pattern with a tone: H.264 and AAC in MP4. A film longer than ten minutes
// (the season-sized game's) is made smaller and at 15 frames a second, so that it takes minutes,
// not an hour, to make and to package on a busy machine; the time allowed grows with its length.
void makeFilm(const QString& ffmpeg, const QString& path, int seconds)
{
    const bool isLong = seconds > 600;
    QProcess process;
    process.start(ffmpeg, {u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                           isLong ? u"testsrc2=size=320x180:rate=15"_s : u"testsrc2=size=640x360:rate=30"_s, u"-f"_s,
                           u"lavfi"_s, u"-i"_s,
                           u"sine=frequency=440:sample_rate=48000"_s, u"-t"_s, QString::number(seconds), u"-c:v"_s,
                           u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-g"_s, u"30"_s, u"-pix_fmt"_s, u"yuv420p"_s,
                           u"-c:a"_s, u"aac"_s, u"-shortest"_s, path});
    if (!process.waitForFinished(std::max(300000, seconds * 200)) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(u"ffmpeg could not make "_s + path + u": "_s + QString::fromUtf8(process.readAllStandardError())
             + process.errorString());
    }
}

// Sends bytes [first, last] of the file to the upload address; answers the HTTP status.
QCoro::Task<int> sendBytes(QNetworkAccessManager& network, QString uploadUrl, QString path, qint64 first, qint64 last)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(u"Cannot read "_s + path);
    }
    const qint64 total = file.size();
    file.seek(first);
    const QByteArray body = file.read(last - first + 1);
    QNetworkRequest request{QUrl(uploadUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                              + QByteArray::number(total));
    QNetworkReply* reply = network.put(request, body);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}

class Seeder {
public:
    Seeder(platform::CloudApp& app, QString dataDirectory, QString ffmpeg, QString password, int extraPlays, int gameCuts,
           int extraGames)
        : m_app(app), m_film(app), m_teams(app), m_dataDirectory(std::move(dataDirectory)), m_ffmpeg(std::move(ffmpeg)),
          m_password(std::move(password)), m_extraPlays(extraPlays), m_gameCuts(gameCuts), m_extraGames(extraGames),
          m_mediaDirectory(QDir(m_dataDirectory).filePath(u"seed-media"_s))
    {
    }

    QCoro::Task<void> run()
    {
        if (!QDir().mkpath(m_mediaDirectory)) {
            fail(u"Cannot make "_s + m_mediaDirectory);
        }
        co_await seedUsersAndTeam();
        co_await seedGames();
        co_await seedFilms();
        co_await seedBigGame();
        co_await seedTapes();
        co_await seedTeachTapes();
        co_await seedReels();
        co_await seedLinkUploads();
        co_await seedPausedUploads();
        co_await seedCoachPlaybook();
        co_await seedLocalTakes();
        // The application starts at its sign-in screen.
        co_await m_app.auth().signOut();
        report();
    }

private:
    struct Account {
        QString email;
        QString password;
        QString uid;
        QString displayName;
        QString role;
    };

    QCoro::Task<void> signIn(QString key)
    {
        const Account account = m_accounts.value(key);
        co_await m_app.auth().signInWithEmailAndPassword(account.email, account.password);
    }

    QCoro::Task<void> seedUsersAndTeam()
    {
        for (const SeedUser& user : kSeedUsers) {
            Account account{text(user.email), m_password.isEmpty() ? makePassword() : m_password, QString(),
                            text(user.displayName), text(user.role)};
            const platform::UserCredential made =
                co_await m_app.auth().createUserWithEmailAndPassword(account.email, account.password);
            account.uid = made.user.uid;
            co_await m_app.auth().updateProfile(account.displayName, std::nullopt);
            m_accounts.insert(text(user.key), account);
            m_order.append(text(user.key));
        }
        co_await signIn(u"owner"_s);
        m_teamId = co_await m_teams.ensureOwnTeam();
        co_await m_teams.renameTeam(m_teamId, text(kSeedTeamName));
        co_await m_teams.updateMyProfile(m_accounts.value(u"owner"_s).displayName, std::nullopt, m_teamId);
        const QString code = co_await m_teams.createCode(m_teamId);
        for (const SeedUser& user : kSeedUsers) {
            if (text(user.role) == u"owner"_s) {
                continue;
            }
            co_await signIn(text(user.key));
            const JoinTeamResult joined = co_await m_teams.joinWithCode(code, text(user.role));
            if (joined.teamId != m_teamId) {
                fail(u"Joined "_s + joined.teamId + u" instead of "_s + m_teamId);
            }
            co_await m_teams.updateMyProfile(text(user.displayName), std::nullopt, m_teamId);
            // As joining in the application does: the film room opens on the joined team rather
            // than on an empty team of the member's own.
            co_await m_teams.setPreferredTeamId(m_teamId);
        }
        co_await signIn(u"owner"_s);
        m_joinCode = code;
    }

    QCoro::Task<void> seedGames()
    {
        for (const SeedGame& game : kSeedGames) {
            const QString id = co_await m_film.games().createGame(m_teamId, text(game.mode), text(game.opponent),
                                                                  text(game.season), text(game.week));
            m_gameIds.append(id);
            m_lines.append(u"game  "_s + text(game.mode) + u"  "_s
                           + (game.opponent[0] != 0 ? u"vs "_s + text(game.opponent) : u"Game"_s) + u"  week \""_s
                           + text(game.week) + u"\" season \""_s + text(game.season) + u"\"  id "_s + id);
        }
        for (int i = 0; i < m_extraGames; ++i) {
            co_await m_film.games().createGame(m_teamId, u"flag"_s, u"Opponent %1"_s.arg(i + 1), u"2025"_s,
                                               QString::number(i % 12 + 1));
        }
        if (m_extraGames > 0) {
            m_lines.append(u"games  and %1 more flag games without film, vs Opponent 1 to %1"_s.arg(m_extraGames));
        }
    }

    // Makes the file, asks for an upload address as the owner and answers the target.
    QCoro::Task<FilmUploadTarget> startUpload(QString assetType, QString fileName, int seconds, QString title,
                                              std::optional<QString> gameId, std::optional<QString> tapeId,
                                              std::optional<QString> cutId, QString* pathOut)
    {
        const QString path = QDir(m_mediaDirectory).filePath(fileName);
        makeFilm(m_ffmpeg, path, seconds);
        FilmUploadRequest request;
        request.assetType = assetType;
        request.fileName = fileName;
        request.sizeBytes = QFileInfo(path).size();
        request.teamId = m_teamId;
        request.title = title;
        request.gameId = gameId;
        request.tapeId = tapeId;
        request.cutId = cutId;
        if (tapeId) {
            request.order = 0;
        }
        *pathOut = path;
        co_return co_await m_film.games().createFilmUploadUrl(request);
    }

    QCoro::Task<void> seedFilms()
    {
        for (const SeedFilm& seed : kSeedFilms) {
            const SeedGame& game = kSeedGames[seed.game];
            QString path;
            const FilmUploadTarget target =
                co_await startUpload(u"game"_s, text(seed.fileName), seed.seconds, text(seed.title),
                                     m_gameIds.at(seed.game), std::nullopt, std::nullopt, &path);
            const qint64 size = QFileInfo(path).size();
            const int status = co_await sendBytes(m_network, target.uploadUrl, path, 0, size - 1);
            if (status != 200 && status != 201) {
                fail(u"The video service answered "_s + QString::number(status) + u" to "_s + text(seed.fileName));
            }
            const QString videoId = target.videoId.value_or(QString());
            co_await waitUntilReady(videoId);
            const double step = double(seed.seconds) / seed.cuts;
            CutPlan plan;
            plan.fillsGap = true;
            for (int i = 0; i < seed.cuts; ++i) {
                plan.spans.append(TimeSpan{i * step, (i + 1) * step});
            }
            const QStringList noTags;
            const std::optional<QString> noSide;
            const QStringList cutIds = co_await m_film.cuts().commitCutPlan(m_teamId, m_gameIds.at(seed.game), videoId,
                                                                           plan, noTags, noSide, noSide);
            m_cutIds.append(cutIds);
            if (&seed == &kSeedFilms[0]) {
                co_await markCuts(cutIds);
                co_await linkCutsToPlays(cutIds);
            }
            // As the game film screen does after every edit: the plays' down tags follow the chain.
            co_await m_film.cuts().syncDownTags(m_teamId, m_gameIds.at(seed.game));
            for (int i = 0; i < seed.drawings && i < cutIds.size(); ++i) {
                const double at = i * step + step / 2.0;
                const std::optional<QString> cutId = cutIds.at(i);
                co_await m_film.drawings().createAnnotation(m_teamId, m_gameIds.at(seed.game), videoId, cutId, at,
                                                            seedStrokes(i));
            }
            m_lines.append(u"film  "_s + text(seed.fileName) + u"  "_s + QString::number(seed.seconds) + u" s, ready, in "_s
                           + text(game.mode) + u" game "_s + m_gameIds.at(seed.game) + u", "_s
                           + QString::number(cutIds.size()) + u" cuts, "_s + QString::number(seed.drawings)
                           + u" drawings  video "_s + videoId);
        }
    }

    // A film of kBigGamePlaySec seconds a play on kBigGame, cut into m_gameCuts plays of four fifths of
    // that each, with
    // sides and tags from kBigGameMarks in turn, written as a coach writes them; then the downs.
    QCoro::Task<void> seedBigGame()
    {
        if (m_gameCuts <= 0) {
            co_return;
        }
        const int seconds = std::max(60, m_gameCuts * kBigGamePlaySec);
        const QString gameId = m_gameIds.at(kBigGame);
        QString path;
        const FilmUploadTarget target = co_await startUpload(u"game"_s, u"season_game.mp4"_s, seconds, u"Season-sized game"_s,
                                                             gameId, std::nullopt, std::nullopt, &path);
        const int status = co_await sendBytes(m_network, target.uploadUrl, path, 0, QFileInfo(path).size() - 1);
        if (status != 200 && status != 201) {
            fail(u"The video service answered "_s + QString::number(status) + u" to season_game.mp4"_s);
        }
        const QString videoId = target.videoId.value_or(QString());
        co_await waitUntilReady(videoId);
        const double step = double(seconds) / m_gameCuts;
        // At most a batch's 500 writes at a time.
        constexpr int kPerBatch = 400;
        QStringList cutIds;
        for (int first = 0; first < m_gameCuts; first += kPerBatch) {
            CutPlan plan;
            plan.fillsGap = true;
            for (int i = first; i < std::min(m_gameCuts, first + kPerBatch); ++i) {
                plan.spans.append(TimeSpan{i * step, i * step + step * 0.8});
            }
            cutIds += co_await m_film.cuts().commitCutPlan(m_teamId, gameId, videoId, plan, {}, std::nullopt, std::nullopt);
        }
        for (qsizetype first = 0; first < cutIds.size(); first += kPerBatch) {
            platform::WriteBatch batch = m_app.firestore().batch();
            for (qsizetype i = first; i < std::min(cutIds.size(), first + kPerBatch); ++i) {
                const auto& mark = kBigGameMarks[i % qsizetype(std::size(kBigGameMarks))];
                const QString tag = text(mark.tag);
                batch.update(m_app.firestore().doc(u"filmCuts/"_s + cutIds.at(i)),
                             QVariantMap{{u"side"_s, text(mark.side)}, {u"tags"_s, tag.isEmpty() ? QStringList() : QStringList{tag}}});
            }
            co_await batch.commit();
        }
        co_await m_film.cuts().syncDownTags(m_teamId, gameId);
        m_lines.append(u"film  season_game.mp4  "_s + QString::number(seconds) + u" s, ready, in flag game "_s + gameId
                       + u", "_s + QString::number(cutIds.size()) + u" cuts  video "_s + videoId);
    }

    // Sides and tags, so that the game film's filters have something to show.
    QCoro::Task<void> markCuts(QStringList cutIds)
    {
        for (qsizetype i = 0; i < cutIds.size() && i < qsizetype(std::size(kSeedCutSides)); ++i) {
            FilmCutsService::CutUpdate update;
            update.side = text(kSeedCutSides[i]);
            const QString tag = text(kSeedCutTags[i]);
            if (!tag.isEmpty()) {
                update.tags = QStringList{tag};
            }
            co_await m_film.cuts().updateCut(cutIds.at(i), update);
        }
    }

    // The cut's "playId", written as a coach of the team writes a cut.
    QCoro::Task<void> linkCutsToPlays(QStringList cutIds)
    {
        for (const SeedPlayLink& link : kSeedPlayLinks) {
            if (link.cut >= cutIds.size()) {
                continue;
            }
            const QString playId = seedPlayId(link.play);
            const QVariantMap fields{{u"playId"_s, playId}};
            const platform::DocumentReference cut = m_app.firestore().doc(u"filmCuts/"_s + cutIds.at(link.cut));
            co_await cut.update(fields);
            m_lines.append(u"cut  "_s + cutIds.at(link.cut) + u"  shows play "_s + playId);
        }
    }

    static QString seedPlayId(int index) { return u"seed-play-%1"_s.arg(index + 1); }

    // A circle and an arrow, moved a little for each drawing.
    static QList<AnnotationStroke> seedStrokes(int index)
    {
        const double shift = 0.1 * index;
        AnnotationStroke circle;
        circle.tool = u"circle"_s;
        circle.color = u"#FFEB3B"_s;
        circle.width = 4;
        circle.points = {0.3 + shift, 0.4, 0.42 + shift, 0.56};
        AnnotationStroke arrow;
        arrow.tool = u"arrow"_s;
        arrow.color = u"#FF5252"_s;
        arrow.width = 4;
        arrow.points = {0.2 + shift, 0.8, 0.36 + shift, 0.5};
        return {circle, arrow};
    }

    QCoro::Task<FilmVideo> waitUntilReady(QString videoId)
    {
        for (int tries = 0; tries < 1200; ++tries) {
            const QStringList ids{videoId};
            const QMap<QString, FilmVideo> found = co_await m_film.games().videosByIds(m_teamId, ids);
            if (found.contains(videoId)) {
                const FilmVideo video = found.value(videoId);
                if (video.status == FilmVideoStatus::ready) {
                    co_return video;
                }
                if (video.status == FilmVideoStatus::errored) {
                    fail(u"The video service could not process video "_s + videoId);
                }
            }
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(100);
            co_await timer;
        }
        fail(u"Video "_s + videoId + u" was not ready after two minutes"_s);
    }

    QCoro::Task<void> seedTapes()
    {
        for (const SeedTape& seed : kSeedTapes) {
            const QStringList cutIds = m_cutIds.mid(0, seed.cuts);
            const QString tapeId = co_await m_film.tapes().createTape(m_teamId, text(seed.title), cutIds);
            if (seed.published) {
                co_await m_film.tapes().setTapePublished(tapeId, true);
            }
            if (seed.seenByPlayer) {
                co_await signIn(u"player"_s);
                co_await m_film.tapes().markTapeSeen(tapeId);
                co_await signIn(u"owner"_s);
            }
            m_tapeIds.append(tapeId);
            m_lines.append(u"tape  \""_s + text(seed.title) + u"\"  "_s + QString::number(cutIds.size()) + u" plays, "_s
                           + (seed.published ? (seed.seenByPlayer ? u"published, watched by the player"_s
                                                                  : u"published, watched by nobody"_s)
                                             : u"draft"_s)
                           + u"  id "_s + tapeId);
        }
    }

    QCoro::Task<void> seedTeachTapes()
    {
        for (const SeedTeachTape& seed : kSeedTeachTapes) {
            const QString takes = text(seed.takes);
            const QStringList cutIds = m_cutIds.mid(seed.firstCut, takes.size());
            const QString title = text(seed.title);
            const QString tapeId = co_await m_film.tapes().createTape(m_teamId, title, cutIds, u"recorded"_s);
            const QList<TapeSection> sections{TapeSection{u"s1"_s, text(seed.sectionTitle), cutIds}};
            co_await m_film.tapes().updateTapeSections(tapeId, sections);
            QStringList said;
            for (qsizetype i = 0; i < takes.size(); ++i) {
                const QChar kind = takes.at(i);
                if (kind == u'r') {
                    co_await uploadReadyTake(tapeId, title, cutIds.at(i), i);
                    said.append(u"ready"_s);
                } else if (kind == u'p' || kind == u'f') {
                    co_await leaveTakeToUpload(tapeId, title, cutIds.at(i), i, kind == u'f');
                    said.append(kind == u'f' ? u"local, upload failed (Resume)"_s : u"local, upload paused"_s);
                } else {
                    said.append(u"raw"_s);
                }
            }
            if (seed.published) {
                co_await m_film.tapes().setTapePublished(tapeId, true);
            }
            m_lines.append(u"teach tape  \""_s + title + u"\"  section \""_s + text(seed.sectionTitle) + u"\", plays: "_s
                           + said.join(u", "_s) + (seed.published ? u", published"_s : u", draft"_s) + u"  id "_s
                           + tapeId);
        }
    }

    // A take file as the recorder names it: film_takes/<tape>_<cut>_<ms>.mp4.
    QString takePath(const QString& tapeId, const QString& cutId) const
    {
        const QString folder = QDir(m_dataDirectory).filePath(u"film_takes"_s);
        if (!QDir().mkpath(folder)) {
            fail(u"Cannot make "_s + folder);
        }
        return QDir(folder).filePath(tapeId + u'_' + cutId + u'_'
                                     + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".mp4"_s);
    }

    // A take sent through the application's upload queue, as the take recorder sends it, then
    // processed by the video service until its take document reads "ready".
    QCoro::Task<void> uploadReadyTake(QString tapeId, QString title, QString cutId, qsizetype order)
    {
        const QString path = QDir(m_mediaDirectory).filePath(tapeId + u'_' + cutId + u".mp4"_s);
        makeFilm(m_ffmpeg, path, kSeedTakeSeconds);
        IoFilmUploadDriver::Options driverOptions;
        driverOptions.jobsFilePath = QDir(m_mediaDirectory).filePath(u"seed-jobs.json"_s);
        FilmUploadManager::Options options;
        options.auth = &m_app.auth();
        FilmUploadManager uploads(std::make_unique<IoFilmUploadDriver>(std::move(driverOptions)), m_film.games(),
                                  options);
        co_await uploads.ensureLoaded();
        const QFileInfo info(path);
        FilmUploadManager::TakeUpload upload;
        upload.cutId = cutId;
        upload.fileName = info.fileName();
        upload.filePath = path;
        upload.title = title;
        upload.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        upload.order = order;
        upload.sizeBytes = info.size();
        upload.tapeId = tapeId;
        upload.teamId = m_teamId;
        const UploadJob job = co_await uploads.enqueueTakeUpload(upload);
        for (int tries = 0;; ++tries) {
            const std::optional<UploadJob> now = uploads.job(job.id);
            if (now && now->state == UploadJobState::done) {
                break;
            }
            if (!now || now->state == UploadJobState::failed || tries > 600) {
                fail(u"The take upload "_s + job.id + u" did not finish: "_s
                     + (now ? now->error.value_or(QString()) : u"gone"_s));
            }
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(100);
            co_await timer;
        }
        co_await waitUntilReady(job.videoId);
    }

    // A take recorded on this computer whose upload the application finishes: its file under
    // film_takes, remembered as a local take, part of it already at the video service, its job
    // paused (resumed when the owner's upload queue starts) or failed (resumed by hand).
    QCoro::Task<void> leaveTakeToUpload(QString tapeId, QString title, QString cutId, qsizetype order, bool failed)
    {
        const QString path = takePath(tapeId, cutId);
        makeFilm(m_ffmpeg, path, kSeedTakeSeconds);
        const QFileInfo info(path);
        FilmUploadRequest request;
        request.assetType = u"take"_s;
        request.fileName = info.fileName();
        request.sizeBytes = info.size();
        request.teamId = m_teamId;
        request.title = title;
        request.tapeId = tapeId;
        request.cutId = cutId;
        request.order = order;
        const FilmUploadTarget target = co_await m_film.games().createFilmUploadUrl(request);
        const qint64 size = info.size();
        const qint64 sent = qint64(double(size) * (failed ? 0.3 : 0.5)) / kSeedChunkBytes * kSeedChunkBytes;
        if (sent > 0) {
            const int status = co_await sendBytes(m_network, target.uploadUrl, path, 0, sent - 1);
            if (status != 308 && status != 200) {
                fail(u"The video service answered "_s + QString::number(status) + u" to a first chunk of "_s + path);
            }
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UploadJob job;
        job.id = target.videoId.value_or(target.uploadId);
        job.teamId = target.teamId;
        job.videoId = target.videoId.value_or(QString());
        job.uploadUrl = target.uploadUrl;
        job.fileName = info.fileName();
        job.sizeBytes = size;
        job.fingerprint = job.fileName + u'-' + QString::number(size) + u'-'
                          + QString::number(info.lastModified().toMSecsSinceEpoch());
        job.gameTitle = title;
        job.filePath = path;
        job.bytesSent = sent;
        job.state = failed ? UploadJobState::failed : UploadJobState::paused;
        if (failed) {
            job.error = u"Connection refused"_s;
        }
        job.createdAtMs = now;
        job.updatedAtMs = now;
        job.tapeId = tapeId;
        job.takeId = target.takeId;
        job.uid = m_accounts.value(u"owner"_s).uid;
        m_lateTakeJobs.append(job);
        if (target.takeId) {
            m_localTakes.insert(*target.takeId, path);
        }
    }

    // The local takes' map (take id to file), as the application's local-takes store keeps it.
    QCoro::Task<void> seedLocalTakes()
    {
        if (m_localTakes.isEmpty()) {
            co_return;
        }
        QJsonObject paths;
        for (auto it = m_localTakes.cbegin(); it != m_localTakes.cend(); ++it) {
            paths.insert(it.key(), it.value());
        }
        platform::SqlitePreferencesStore preferences(QDir(m_dataDirectory).filePath(u"preferences.sqlite"_s));
        const platform::PreferenceValue value(QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact)));
        co_await preferences.setValue(QString::fromUtf16(LocalTakes::kPreferenceKey), value);
    }

    QCoro::Task<void> seedReels()
    {
        const QString gameId = m_gameIds.at(kSeedFilms[0].game);
        const QString mode = text(kSeedGames[kSeedFilms[0].game].mode);
        for (const SeedReel& seed : kSeedReels) {
            const QString name = text(seed.name);
            const QString reelId = co_await m_film.clips().createPlaylist(m_teamId, name, mode);
            QList<PlaylistItem> items;
            for (const QString& cutId : m_cutIds.mid(0, seed.clips)) {
                items.append(PlaylistItem{gameId, cutId});
            }
            co_await m_film.clips().setPlaylistItems(m_teamId, reelId, items);
            m_lines.append(u"reel  \""_s + name + u"\"  "_s + QString::number(items.size()) + u" clips  id "_s + reelId);
        }
    }

    QCoro::Task<void> seedLinkUploads()
    {
        platform::DocumentStore backend = m_app.privilegedFirestore();
        for (const SeedLinkUpload& seed : kSeedLinkUploads) {
            QString path;
            const FilmUploadTarget target = co_await startUpload(u"game"_s, text(seed.fileName), seed.seconds,
                                                                 text(seed.title), std::nullopt, std::nullopt,
                                                                 std::nullopt, &path);
            const qint64 size = QFileInfo(path).size();
            const int status = co_await sendBytes(m_network, target.uploadUrl, path, 0, size - 1);
            if (status != 200 && status != 201) {
                fail(u"The video service answered "_s + QString::number(status) + u" to "_s + text(seed.fileName));
            }
            const QString videoId = target.videoId.value_or(QString());
            co_await waitUntilReady(videoId);
            QVariantMap marks{{u"uploadedVia"_s, u"link"_s}, {u"pendingReview"_s, true}};
            if (seed.uploaderName[0] != 0) {
                marks.insert(u"uploaderName"_s, text(seed.uploaderName));
            }
            const platform::DocumentReference video = backend.doc(u"teams/"_s + m_teamId + u"/videos/"_s + videoId);
            co_await video.update(marks);
            m_lines.append(u"link upload  "_s + text(seed.fileName) + u"  "_s + QString::number(seed.seconds)
                           + u" s, ready, waiting to be filed, from "_s
                           + (seed.uploaderName[0] != 0 ? text(seed.uploaderName) : u"nobody named"_s) + u"  video "_s
                           + videoId);
        }
    }

    QCoro::Task<void> seedPausedUploads()
    {
        QList<UploadJob> jobs;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString ownerUid = m_accounts.value(u"owner"_s).uid;
        qint64 age = 0;
        for (const SeedPausedUpload& seed : kSeedPausedUploads) {
            const bool take = seed.game < 0;
            const std::optional<QString> gameId =
                take ? std::nullopt : std::optional<QString>(m_gameIds.at(seed.game));
            const std::optional<QString> tapeId =
                take ? std::optional<QString>(m_tapeIds.value(0)) : std::nullopt;
            const std::optional<QString> cutId = take ? std::optional<QString>(m_cutIds.value(0)) : std::nullopt;
            const QString title = take ? text(kSeedTapes[0].title)
                                       : (kSeedGames[seed.game].opponent[0] != 0
                                              ? u"vs "_s + text(kSeedGames[seed.game].opponent)
                                              : u"Game"_s);
            QString path;
            const FilmUploadTarget target = co_await startUpload(take ? u"take"_s : u"game"_s, text(seed.fileName),
                                                                 seed.seconds, title, gameId, tapeId, cutId, &path);
            const QFileInfo info(path);
            const qint64 size = info.size();
            qint64 sent = qint64(double(size) * seed.sentFraction) / kSeedChunkBytes * kSeedChunkBytes;
            if (sent > 0) {
                const int status = co_await sendBytes(m_network, target.uploadUrl, path, 0, sent - 1);
                if (status != 308 && status != 200) {
                    fail(u"The video service answered "_s + QString::number(status) + u" to a first chunk of "_s
                         + text(seed.fileName));
                }
            }
            UploadJob job;
            job.id = target.videoId.value_or(target.uploadId);
            job.teamId = target.teamId;
            job.gameId = gameId.value_or(QString());
            job.videoId = target.videoId.value_or(QString());
            job.uploadUrl = target.uploadUrl;
            job.fileName = text(seed.fileName);
            job.sizeBytes = size;
            job.fingerprint =
                job.fileName.trimmed() + u'-' + QString::number(size) + u'-' + QString::number(info.lastModified().toMSecsSinceEpoch());
            job.gameTitle = title;
            job.filePath = path;
            job.bytesSent = sent;
            job.state = UploadJobState::paused;
            job.createdAtMs = now - (age += 60'000);
            job.updatedAtMs = job.createdAtMs;
            job.tapeId = tapeId;
            job.takeId = target.takeId;
            job.uid = ownerUid;
            jobs.append(job);
            m_lines.append(u"upload  "_s + job.fileName + u"  paused at "_s + QString::number(sent) + u" of "_s
                           + QString::number(size) + u" bytes, "_s + (take ? u"a take"_s : u"game film for "_s + title)
                           + u", the owner's"_s);
        }
        jobs.append(m_lateTakeJobs);
        const UploadJobsFile file(UploadJobsFile::pathIn(m_dataDirectory));
        if (!file.write(jobs)) {
            fail(u"Cannot write "_s + file.path());
        }
        co_return;
    }

    // The coach's flag playbook on this device: 30 plays in three folders, with tags, notes and
    // assignments, for trying the playbook screens and printing by hand.
    QCoro::Task<void> seedCoachPlaybook()
    {
        const QString coachUid = m_accounts.value(u"coach"_s).uid;
        const LocalDateTime now = LocalDateTime::fromLocal(QDate::currentDate(), QTime(9, 0));
        const QStringList folderNames{u"Red Zone"_s, u"Openers"_s, u"Two Minute"_s};
        const QList<PlayTag> tags{PlayTag{u"Pass"_s, TagColor::blue}, PlayTag{u"Run"_s, TagColor::green},
                                  PlayTag{u"Trick"_s, TagColor::purple}};
        QList<Play> plays;
        QList<PlayGroup> folders;
        for (qsizetype f = 0; f < folderNames.size(); ++f) {
            folders.append(PlayGroup(u"seed-folder-%1"_s.arg(f + 1), folderNames.at(f), now));
        }
        for (int i = 0; i < 30; ++i) {
            Play play(seedPlayId(i), now);
            play.name = u"Play %1 %2"_s.arg(i + 1).arg(i % 3 == 0 ? u"Slant Wheel"_s : i % 3 == 1 ? u"Mesh"_s : u"Jet Sweep"_s);
            play.players = buildFlagPlayFormation();
            for (qsizetype p = 0; p < play.players.size(); ++p) {
                play.players[p].position += QPointF(0.01 * (i % 5), 0.0);
            }
            play.tags = {tags.at(i % tags.size())};
            play.notes.conceptFamily = u"Spacing"_s;
            play.notes.formation = u"Trips Right"_s;
            play.notes.progression = u"Flat, curl, post"_s;
            play.notes.generalNotes = u"Read the flat defender; if he widens, hit the curl.\nHot: fade."_s;
            play.notes.positionNotes = {{u"QB"_s, u"Three-step drop"_s}, {u"C"_s, u"Snap and release"_s}};
            PlayGroup& folder = folders[i % folders.size()];
            play.groupId = folder.id;
            folder.playIds.append(play.id);
            plays.append(play);
        }
        platform::SqlitePreferencesStore preferences(QDir(m_dataDirectory).filePath(u"preferences.sqlite"_s));
        const QString playsKey = u"plays_"_s + coachUid;
        const QString foldersKey = u"playGroups_"_s + coachUid;
        // Stored element by element, as the application stores its lists.
        platform::JsonListElements playElements;
        playElements.reserve(plays.size() + m_extraPlays);
        for (const Play& play : std::as_const(plays)) {
            playElements.append(encodeJson(play));
        }
        platform::SequentialUuidSource bigBookIds;
        for (int i = 0; i < m_extraPlays; ++i) {
            playElements.append(encodeJson(bench_book::makePlay(static_cast<int>(plays.size()) + i + 1, bigBookIds, now)));
        }
        const platform::PreferenceValue foldersValue(QString::fromUtf8(encodeJsonList(folders)));
        QList<platform::PreferenceChange> changes;
        changes.append(platform::PreferenceChange::ofList(playsKey, std::move(playElements)));
        changes.append(platform::PreferenceChange{.key = foldersKey, .value = foldersValue});
        co_await preferences.writeBatch(std::move(changes));
        m_lines.append(u"playbook  30 flag plays in 3 folders, the coach's"_s);
        if (m_extraPlays > 0) {
            m_lines.append(u"playbook  and %1 more flag plays of 20 players and 10 routes each, in no folder"_s.arg(m_extraPlays));
        }
    }

    void report() const
    {
        say(u"Seeded "_s + m_dataDirectory);
        say(u"Logins:"_s);
        for (const QString& key : m_order) {
            const Account& account = m_accounts.value(key);
            say(u"  "_s + account.role.leftJustified(7) + u"  "_s + account.email + u"  password "_s + account.password
                + u"  ("_s + account.displayName + u", uid "_s + account.uid + u')');
        }
        say(u"Team \""_s + text(kSeedTeamName) + u"\"  id "_s + m_teamId + u"  join code "_s + m_joinCode);
        for (const QString& line : m_lines) {
            say(u"  "_s + line);
        }
    }

    platform::CloudApp& m_app;
    FilmService m_film;
    TeamService m_teams;
    QString m_dataDirectory;
    QString m_ffmpeg;
    QString m_password;
    int m_extraPlays = 0;
    int m_gameCuts = 0;
    int m_extraGames = 0;
    QString m_mediaDirectory;
    QNetworkAccessManager m_network;
    QHash<QString, Account> m_accounts;
    QStringList m_order;
    QString m_teamId;
    QString m_joinCode;
    QStringList m_gameIds;
    QStringList m_cutIds;
    QStringList m_tapeIds;
    QList<UploadJob> m_lateTakeJobs;
    QMap<QString, QString> m_localTakes;
    QStringList m_lines;
};

QCoro::Task<int> seed(platform::CloudApp& app, QString dataDirectory, QString ffmpeg, QString password, int extraPlays,
                      int gameCuts, int extraGames)
{
    try {
        Seeder seeder(app, std::move(dataDirectory), std::move(ffmpeg), std::move(password), extraPlays, gameCuts,
                      extraGames);
        co_await seeder.run();
        co_return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed_data_folder: %s\n", error.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Gridwright"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Seeds a data folder of accounts, a team, games, film, tapes and paused uploads"_s);
    parser.addHelpOption();
    const QCommandLineOption dataHome(u"data-home"_s, u"What XDG_DATA_HOME will be; the data go to DIR/Gridwright."_s,
                                      u"DIR"_s);
    const QCommandLineOption password(u"password"_s, u"One password for every account (else one each, printed)."_s,
                                      u"PW"_s);
    const QCommandLineOption ffmpeg(u"ffmpeg"_s, u"The ffmpeg program."_s, u"PATH"_s, u"ffmpeg"_s);
    const QCommandLineOption plays(u"plays"_s, u"Plays of 20 players and 10 routes to add to the coach's flag book."_s,
                                   u"N"_s, u"0"_s);
    const QCommandLineOption gameCuts(u"game-cuts"_s, u"Plays to cut the second game's film into (its film 4 N seconds long)."_s,
                                      u"N"_s, u"0"_s);
    const QCommandLineOption games(u"games"_s, u"Flag games without film to add to the team."_s, u"N"_s, u"0"_s);
    parser.addOptions({dataHome, password, ffmpeg, plays, gameCuts, games});
    parser.process(application);
    bool isNumber = false;
    const int extraPlays = parser.value(plays).toInt(&isNumber);
    if (!isNumber || extraPlays < 0) {
        std::fprintf(stderr, "seed_data_folder: --plays needs a number, 0 or more\n");
        return 2;
    }
    const int bigGameCuts = parser.value(gameCuts).toInt(&isNumber);
    if (!isNumber || bigGameCuts < 0 || bigGameCuts > 20000) {
        std::fprintf(stderr, "seed_data_folder: --game-cuts needs a number from 0 to 20000\n");
        return 2;
    }
    const int extraGames = parser.value(games).toInt(&isNumber);
    if (!isNumber || extraGames < 0) {
        std::fprintf(stderr, "seed_data_folder: --games needs a number, 0 or more\n");
        return 2;
    }
    if (!parser.isSet(dataHome)) {
        std::fprintf(stderr, "seed_data_folder: --data-home DIR is required\n");
        return 2;
    }
    if (parser.isSet(password) && parser.value(password).size() < 6) {
        std::fprintf(stderr, "seed_data_folder: a password needs at least 6 characters\n");
        return 2;
    }
    // Everything that can be checked first is, so that a failure leaves no half-seeded folder.
    QProcess probe;
    probe.start(parser.value(ffmpeg), {u"-version"_s});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        std::fprintf(stderr, "seed_data_folder: cannot run ffmpeg (%s): %s\n", qPrintable(parser.value(ffmpeg)),
                     qPrintable(probe.errorString()));
        return 2;
    }
    const QString dataDirectory = QDir(parser.value(dataHome)).absoluteFilePath(u"Gridwright"_s);
    if (QDir(dataDirectory).exists() && !QDir(dataDirectory).isEmpty()) {
        std::fprintf(stderr, "seed_data_folder: %s is not empty; seed an empty or new folder (nothing was changed)\n",
                     qPrintable(dataDirectory));
        return 2;
    }
    if (!QDir().mkpath(dataDirectory)) {
        std::fprintf(stderr, "seed_data_folder: cannot make %s\n", qPrintable(dataDirectory));
        return 2;
    }

    platform::CloudApp::Options options;
    options.dataDirectory = dataDirectory;
    // The deployment settings file belongs to the application's configuration folder; the
    // defaults are what the application writes there on its first start.
    options.useDefaultSettings = true;
    options.hashCost = platform::PasswordHasher::Cost::interactive();
    QString error;
    std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
    if (!app) {
        std::fprintf(stderr, "seed_data_folder: the backend did not open: %s\n", qPrintable(error));
        return 1;
    }
    const int result = QCoro::waitFor(seed(*app, dataDirectory, parser.value(ffmpeg), parser.value(password), extraPlays,
                                                bigGameCuts, extraGames));
    app.reset();
    return result;
}
