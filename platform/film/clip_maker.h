#pragma once

#include <platform/documents/document_store.h>
#include <platform/documents/document_triggers.h>
#include <platform/film/clip_derivation.h>
#include <platform/one_shot_timer.h>

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {

class ClipMedia;
class Clock;

// The backend's clips: one per short play (cut) of a game, kept under
// teams/{teamId}/games/{gameId}/clips/{cutId} as ClipDerivation works them out, with media of
// its own made by the video service.
//
// Commits that touch a team's cuts, games, videos or film tags mark the games they concern (a
// tag marks every game of its team); a marked game is made again once it has been quiet for
// quietMs (every further mark starts the wait again), so that a coach dragging a trim handle
// costs one pass and one encode. At start every game (and every game that still has clips) is
// made once, which writes nothing when nothing changed.
//
// A pass reads the game, its cuts, the team's videos, tags and the game's stored clips, then
// writes the clips that changed and deletes those whose cut no longer qualifies in one batch
// (their media go with them, below) and asks for the encodes that are due (one per clip and span:
// an encode already asked for is not asked again). When an encode ends, the clip records its new
// media (the earlier media are removed) or the failed span, and its game is made again at once.
//
// A clip document deleted by anyone (deleting a game deletes its clips) has its media removed.
//
// Lives on the thread that made it; the trigger handlers (on the database's thread) only post
// marks to it. Failures of a pass are logged; the next mark or start tries again.
class ClipMaker : public QObject {
    Q_OBJECT

public:
    struct Options {
        // With the backend's own rights.
        DocumentStore documents;
        ClipMedia* media = nullptr;
        OneShotTimerFactory timers; // Qt timers when empty
        const Clock* clock = nullptr; // the system clock when null
        int quietMs = 3000;
    };

    // Where the triggers post their marks; the maker fills it while it exists.
    struct Target {
        QMutex mutex;
        ClipMaker* maker = nullptr;
    };

    // Makes `triggers` post the games touched by commits to `target`'s maker.
    static void install(DocumentTriggers& triggers, std::shared_ptr<Target> target);

    ClipMaker(Options options, std::shared_ptr<Target> target);
    ~ClipMaker() override;

    // Marks a game: it is made once it has been quiet for quietMs.
    void markGame(const QString& teamId, const QString& gameId);
    // Marks every game of the team.
    void markTeam(const QString& teamId);
    // Removes the media of a clip that is gone.
    void removeMedia(const QString& teamId, const QString& assetId);
    // Makes every game once now (as at start).
    QCoro::Task<void> makeEveryGame();
    // Makes one game now.
    QCoro::Task<void> makeGame(QString teamId, QString gameId);

    // A pass (or the reading of a team's games) is running.
    bool isMaking() const;
    // No game marked and waiting, no pass running, no encode asked for and not finished.
    bool isIdle() const;

signals:
    // A pass over the game ended (whether it wrote anything or not).
    void gameMade(const QString& teamId, const QString& gameId);
    // An encode of the clip ended.
    void clipMediaFinished(const QString& teamId, const QString& gameId, const QString& clipId, bool ok);
    // Every mark, pass and encode has ended.
    void idle();

private:
    struct GameKey {
        QString teamId;
        QString gameId;
        bool operator==(const GameKey&) const = default;
    };
    friend size_t qHash(const GameKey& key, size_t seed) { return qHashMulti(seed, key.teamId, key.gameId); }

    static QCoro::Task<void> passOver(QPointer<ClipMaker> self, GameKey key);
    static QCoro::Task<void> markTeamIn(QPointer<ClipMaker> self, QString teamId);
    static QCoro::Task<void> encode(QPointer<ClipMaker> self, ClipMediaJob job);
    QCoro::Task<void> runPass(GameKey key);
    void askEncode(const ClipMediaJob& job);
    void reportIfIdle();

    Options m_options;
    std::shared_ptr<Target> m_target;
    QHash<GameKey, std::shared_ptr<OneShotTimer>> m_waiting;
    QSet<GameKey> m_running;
    QSet<GameKey> m_again;
    // Encodes asked for and not finished, by clip path, with their spans.
    QHash<QString, QList<ClipSpan>> m_encodes;
    int m_teamReads = 0;
};

} // namespace platform
