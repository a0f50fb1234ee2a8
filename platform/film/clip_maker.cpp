/*
 * Turns committed document changes into passes that bring a game's stored clips in line with its
 * cuts. Trigger handlers gather the touched games or teams and post them to the maker's thread,
 * where a timer per game waits for quiet before passOver starts runPass. A pass reads the stored
 * state, has ClipDerivation plan the changes, commits them and starts the encodes due. Each encode
 * writes its outcome into the clip and, once that is stored, runs another pass over the game.
 * These coroutines can outlive the maker, so they hold a QPointer and test it after waiting before
 * they use members again.
 */
#include "clip_maker.h"

#include <platform/clock.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_values.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/film/clip_media.h>
#include <platform/log.h>

#include <QMetaObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace dv = document_values;
namespace {

QString gamePath(const QString& teamId, const QString& gameId)
{
    return u"teams/%1/games/%2"_s.arg(teamId, gameId);
}

QString clipPath(const QString& teamId, const QString& gameId, const QString& clipId)
{
    return gamePath(teamId, gameId) + u"/clips/"_s + clipId;
}

// The games a changed document concerns, as team and game ids, from its state before and after.
QList<std::pair<QString, QString>> gamesOf(const DocumentTriggers::Change& change, const QString& teamId)
{
    // Both states count, so that a document moved between games marks the one it left and the one
    // it joined. A video with gameId g1 before, and gameId g2 with gameIds [g2, g3] after, gives
    // g1, g2 and g3.
    QList<std::pair<QString, QString>> games;
    const auto add = [&games](const QString& team, const QString& game) {
        // An empty id would make a path that names no game, so such pairs are dropped.
        if (!team.isEmpty() && !game.isEmpty() && !games.contains(std::pair(team, game))) {
            games.append(std::pair(team, game));
        }
    };
    for (const std::optional<QVariantMap>& side : {change.before, change.after}) {
        if (!side) {
            continue;
        }
        // The filmCuts path carries no team id, so for cuts the id comes from the document, read
        // separately for each state. Where the path does name the team, that id wins over the
        // field.
        const QString team = teamId.isEmpty() ? dv::textAt(*side, u"teamId"_s) : teamId;
        add(team, dv::textAt(*side, u"gameId"_s));
        for (const QVariant& game : side->value(u"gameIds"_s).toList()) {
            if (dv::kindOf(game) == dv::Kind::String) {
                add(team, game.toString());
            }
        }
    }
    return games;
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

void ClipMaker::install(DocumentTriggers& triggers, std::shared_ptr<Target> target)
{
    // Each handler posts to the maker's thread; a maker that is gone (or not made yet) misses the
    // marks, and its next start makes every game anyway.
    const auto post = [target](std::function<void(ClipMaker&)> mark) {
        // The lock is held until the call is queued, so the maker's destructor, which takes the
        // same mutex, cannot finish while a handler still uses the pointer.
        const QMutexLocker locker(&target->mutex);
        if (ClipMaker* maker = target->maker) {
            // The queued call runs later in the maker's own thread, so the maps and sets there
            // need no lock. Qt drops calls still queued for an object that is destroyed, which is
            // why the lambda may hold a plain pointer.
            QMetaObject::invokeMethod(maker, [maker, mark = std::move(mark)] { mark(*maker); }, Qt::QueuedConnection);
        }
    };
    const auto gamesHandler = [post](DocumentEngine&, const QList<DocumentTriggers::Change>& changes) {
        QList<std::pair<QString, QString>> games;
        for (const DocumentTriggers::Change& change : changes) {
            for (const auto& game : gamesOf(change, change.params.value(u"teamId"_s))) {
                // One commit can change many cuts of the same game; it is still marked once.
                if (!games.contains(game)) {
                    games.append(game);
                }
            }
        }
        if (!games.isEmpty()) {
            post([games](ClipMaker& maker) {
                for (const auto& [teamId, gameId] : games) {
                    maker.markGame(teamId, gameId);
                }
            });
        }
    };
    triggers.onWrite(u"filmCuts/{cutId}"_s, gamesHandler);
    triggers.onWrite(u"teams/{teamId}/videos/{videoId}"_s, gamesHandler);
    triggers.onWrite(u"teams/{teamId}/games/{gameId}"_s, [post](DocumentEngine&, const QList<DocumentTriggers::Change>& changes) {
        QList<std::pair<QString, QString>> games;
        for (const DocumentTriggers::Change& change : changes) {
            // The ids come from the path, so a deleted game is marked too; the pass that follows
            // finds no game and plans from its leftover clips.
            games.append(std::pair(change.params.value(u"teamId"_s), change.params.value(u"gameId"_s)));
        }
        post([games](ClipMaker& maker) {
            for (const auto& [teamId, gameId] : games) {
                maker.markGame(teamId, gameId);
            }
        });
    });
    // A clip deleted by anyone (a game's deletion deletes its clips) takes its media along.
    triggers.onWrite(u"teams/{teamId}/games/{gameId}/clips/{clipId}"_s,
                     [post](DocumentEngine&, const QList<DocumentTriggers::Change>& changes) {
                         QList<std::pair<QString, QString>> media;
                         for (const DocumentTriggers::Change& change : changes) {
                             // After a deletion the asset id survives only in the earlier state.
                             // Clips that were created or updated, or had no media yet, add
                             // nothing here.
                             const QString assetId = change.before ? dv::textAt(*change.before, u"muxAssetId"_s) : QString();
                             if (!change.after && !assetId.isEmpty()) {
                                 media.append(std::pair(change.params.value(u"teamId"_s), assetId));
                             }
                         }
                         if (!media.isEmpty()) {
                             post([media](ClipMaker& maker) {
                                 for (const auto& [teamId, assetId] : media) {
                                     maker.removeMedia(teamId, assetId);
                                 }
                             });
                         }
                     });
    triggers.onWrite(u"teams/{teamId}/filmTags/{tagId}"_s, [post](DocumentEngine&, const QList<DocumentTriggers::Change>& changes) {
        // Marking a team reads all its games, so several tags changed in one commit are folded
        // into one mark per team.
        QSet<QString> teams;
        for (const DocumentTriggers::Change& change : changes) {
            teams.insert(change.params.value(u"teamId"_s));
        }
        post([teams](ClipMaker& maker) {
            for (const QString& teamId : teams) {
                maker.markTeam(teamId);
            }
        });
    });
}

ClipMaker::ClipMaker(Options options, std::shared_ptr<Target> target)
    : m_options(std::move(options))
    , m_target(std::move(target))
{
    if (!m_options.timers) {
        m_options.timers = &makeQtOneShotTimer;
    }
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    // Handlers on another thread can post as soon as the pointer is set, so this comes last, after
    // the defaults are filled in.
    if (m_target) {
        const QMutexLocker locker(&m_target->mutex);
        m_target->maker = this;
    }
}

ClipMaker::~ClipMaker()
{
    if (m_target) {
        const QMutexLocker locker(&m_target->mutex);
        // Another maker may have put itself into the same target since; its pointer must stay.
        if (m_target->maker == this) {
            m_target->maker = nullptr;
        }
    }
}

bool ClipMaker::isMaking() const
{
    // Games still waiting for quiet and encodes under way do not count here; isIdle covers those
    // as well.
    return !m_running.isEmpty() || m_teamReads > 0;
}

bool ClipMaker::isIdle() const
{
    // m_again needs no test of its own: a key enters it while the game is in m_running, and
    // passOver keeps the game there until the key is gone.
    return m_waiting.isEmpty() && m_running.isEmpty() && m_encodes.isEmpty() && m_teamReads == 0;
}

void ClipMaker::reportIfIdle()
{
    if (isIdle()) {
        emit idle();
    }
}

void ClipMaker::markGame(const QString& teamId, const QString& gameId)
{
    const GameKey key{teamId, gameId};
    // A new key starts with a null timer, and a game already waiting keeps its timer, which is
    // started again below. With quietMs at 3000, marks at 0 s and 2 s lead to one pass at 5 s.
    std::shared_ptr<OneShotTimer>& timer = m_waiting[key];
    if (!timer) {
        timer = m_options.timers();
    }
    const QPointer<ClipMaker> self(this);
    timer->start(m_options.quietMs, [self, key] {
        if (!self) {
            return;
        }
        // The timer is dropped later: it is the one calling.
        const std::shared_ptr<OneShotTimer> done = self->m_waiting.take(key);
        // The queued empty call holds the last reference, so the timer is destroyed after its own
        // callback has returned. Since the key has already left m_waiting, a mark that arrives
        // during the pass gets a fresh timer.
        QMetaObject::invokeMethod(self, [done] {}, Qt::QueuedConnection);
        // Nobody awaits the task: a QCoro task starts at once and runs on after its handle is
        // dropped. The key is passed by value, so it lives in the coroutine even when this lambda
        // is gone.
        passOver(self, key);
    });
}

void ClipMaker::removeMedia(const QString& teamId, const QString& assetId)
{
    if (m_options.media != nullptr) {
        m_options.media->removeClipMedia(teamId, assetId);
    }
}

void ClipMaker::markTeam(const QString& teamId)
{
    // Counted before the read starts, so that isIdle stays false until the games are marked.
    // markTeamIn takes the count back on success and on failure alike.
    ++m_teamReads;
    markTeamIn(QPointer<ClipMaker>(this), teamId);
}

QCoro::Task<void> ClipMaker::markTeamIn(QPointer<ClipMaker> self, QString teamId)
{
    // The store is copied out because the maker may be destroyed while the query is awaited.
    const DocumentStore documents = self->m_options.documents;
    try {
        const CollectionReference gamesOfTeam = documents.collection(u"teams/%1/games"_s.arg(teamId));
        const QuerySnapshot games = co_await gamesOfTeam.get();
        if (self) {
            for (const DocumentSnapshot& game : games) {
                self->markGame(teamId, game.id());
            }
        }
    } catch (const std::exception& error) {
        logLine(u"[ClipMaker] Cannot read the games of team %1: %2"_s.arg(teamId, errorText(error)));
    }
    if (self) {
        // The games are in m_waiting by now, so idle cannot be reported between the read and the
        // passes it leads to.
        --self->m_teamReads;
        self->reportIfIdle();
    }
}

QCoro::Task<void> ClipMaker::passOver(QPointer<ClipMaker> self, GameKey key)
{
    if (!self) {
        co_return;
    }
    // At most one pass runs per game. A request that comes meanwhile leaves a note and returns at
    // once, without waiting for the repeat; three requests during one pass cause a single further
    // pass.
    if (self->m_running.contains(key)) {
        self->m_again.insert(key);
        co_return;
    }
    self->m_running.insert(key);
    do {
        // Cleared before the pass reads anything, so a request made while it runs is kept and
        // repeats the loop. Clearing it afterwards would lose changes that came after the reads.
        self->m_again.remove(key);
        co_await self->runPass(key);
    } while (self && self->m_again.contains(key));
    if (self) {
        // Encodes asked for by the pass are already in m_encodes, so idle is not reported while
        // they run.
        self->m_running.remove(key);
        self->reportIfIdle();
    }
}

QCoro::Task<void> ClipMaker::makeGame(QString teamId, QString gameId)
{
    const QPointer<ClipMaker> self(this);
    const GameKey key{teamId, gameId};
    co_await passOver(self, key);
}

QCoro::Task<void> ClipMaker::makeEveryGame()
{
    const QPointer<ClipMaker> self(this);
    const DocumentStore documents = m_options.documents;
    QList<GameKey> keys;
    try {
        const Query allGames = documents.collectionGroup(u"games"_s);
        const QuerySnapshot games = co_await allGames.get();
        for (const DocumentSnapshot& game : games) {
            const QStringList parts = game.path().split(u'/');
            // A collection group finds every collection named games at whatever depth. For
            // teams/t1/games/g1 the four parts give team t1 at index 1 and game g1 at index 3.
            if (parts.size() == 4 && parts[0] == u"teams"_s) {
                keys.append(GameKey{parts[1], parts[3]});
            }
        }
        // Clips left under a game that is gone.
        const Query allClips = documents.collectionGroup(u"clips"_s);
        const QuerySnapshot clips = co_await allClips.get();
        for (const DocumentSnapshot& clip : clips) {
            const QStringList parts = clip.path().split(u'/');
            // The test against the keys skips games listed above and adds a missing game once,
            // however many clips it left behind.
            if (parts.size() == 6 && parts[0] == u"teams"_s && !keys.contains(GameKey{parts[1], parts[3]})) {
                keys.append(GameKey{parts[1], parts[3]});
            }
        }
    } catch (const std::exception& error) {
        // If either query fails no game is made, not even those already listed.
        logLine(u"[ClipMaker] Cannot list the games: "_s + errorText(error));
        co_return;
    }
    for (const GameKey& key : std::as_const(keys)) {
        if (!self) {
            co_return;
        }
        // Games are made one after the other, so that a start does not read all of them at once.
        co_await passOver(self, key);
    }
}

QCoro::Task<void> ClipMaker::runPass(GameKey key)
{
    const QPointer<ClipMaker> self(this);
    const DocumentStore documents = m_options.documents;
    const QString teamPath = u"teams/"_s + key.teamId;
    ClipDerivation::Input input;
    input.teamId = key.teamId;
    input.gameId = key.gameId;
    input.now = Timestamp::fromMSecs(m_options.clock->nowMs());
    ClipDerivation::Plan plan;
    try {
        const DocumentReference gameDoc = documents.doc(gamePath(key.teamId, key.gameId));
        const DocumentSnapshot game = co_await gameDoc.get();
        // For a missing game the input stays without game, cuts, videos and tags, but its clips
        // are still read below, so that the plan can delete them.
        if (game.exists()) {
            input.game = game.data();
            const Query cutsQuery = documents.collection(u"filmCuts"_s)
                                        .where(u"teamId"_s, QueryOperator::Equal, key.teamId)
                                        .where(u"gameId"_s, QueryOperator::Equal, key.gameId);
            const QuerySnapshot cuts = co_await cutsQuery.get();
            for (const DocumentSnapshot& cut : cuts) {
                input.cuts.append(ClipDerivation::Document{cut.id(), cut.data()});
            }
            const CollectionReference videosRef = documents.collection(teamPath + u"/videos"_s);
            const QuerySnapshot videos = co_await videosRef.get();
            for (const DocumentSnapshot& video : videos) {
                input.videos.insert(video.id(), video.data());
            }
            const CollectionReference tagsRef = documents.collection(teamPath + u"/filmTags"_s);
            const QuerySnapshot tags = co_await tagsRef.get();
            for (const DocumentSnapshot& tag : tags) {
                const QVariant label = tag.data().value(u"label"_s);
                // A tag whose label is not text is entered under its own id, so tagLabels holds an
                // entry for every tag document of the team.
                input.tagLabels.insert(tag.id(), dv::kindOf(label) == dv::Kind::String ? label.toString() : tag.id());
            }
        }
        const CollectionReference clipsRef = documents.collection(gamePath(key.teamId, key.gameId) + u"/clips"_s);
        const QuerySnapshot clips = co_await clipsRef.get();
        for (const DocumentSnapshot& clip : clips) {
            input.clips.insert(clip.id(), clip.data());
        }
        plan = ClipDerivation::derive(input);
        // A game cut into more plays than one commit may hold writes its clips in several commits,
        // each whole. A pass stopped between them leaves no clip half written, and the next pass,
        // which derives from what is stored, writes the rest.
        const qsizetype changes = plan.writes.size() + plan.deletions.size();
        // Writes and deletions share one run of indexes, writes first. With 7 writes, 5 deletions
        // and a limit of 10, the first commit takes all writes and deletions 0 to 2, the second
        // deletions 3 and 4. With no changes the loop does not run and nothing is committed.
        for (qsizetype first = 0; first < changes; first += DocumentEngine::kMaxWritesPerCommit) {
            const qsizetype end = std::min(changes, first + DocumentEngine::kMaxWritesPerCommit);
            WriteBatch batch = documents.batch();
            for (qsizetype index = first; index < end; ++index) {
                if (index < plan.writes.size()) {
                    const ClipDerivation::Write& write = plan.writes.at(index);
                    batch.set(documents.doc(clipPath(key.teamId, key.gameId, write.clipId)), write.data);
                } else {
                    const QString& clipId = plan.deletions.at(index - plan.writes.size());
                    batch.remove(documents.doc(clipPath(key.teamId, key.gameId, clipId)));
                }
            }
            co_await batch.commit();
        }
    } catch (const std::exception& error) {
        logLine(u"[ClipMaker] Cannot make the clips of game %1: %2"_s.arg(key.gameId, errorText(error)));
        // Commits already made stay, but no encode is asked for and gameMade is not emitted.
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The media of deleted clips go with their documents (the clips trigger removes them).
    if (m_options.media != nullptr) {
        // Encodes start after the commits because encode looks up the clip's document when it ends
        // and throws the new media away if there is none.
        for (const ClipMediaJob& job : plan.jobs) {
            askEncode(job);
        }
    }
    emit gameMade(key.teamId, key.gameId);
}

void ClipMaker::askEncode(const ClipMediaJob& job)
{
    QList<ClipSpan>& asked = m_encodes[clipPath(job.teamId, job.gameId, job.clipId)];
    // A pass that runs during an encode may plan the same job again, since the clip does not show
    // the span yet. Another span of the same clip is accepted: 10 to 14 s can be asked for while
    // 10 to 15 s is under way.
    if (asked.contains(job.span)) {
        return;
    }
    // The span is entered before the call because the coroutine starts at once and takes it out
    // again when it ends; the reference must not be used after that.
    asked.append(job.span);
    encode(QPointer<ClipMaker>(this), job);
}

QCoro::Task<void> ClipMaker::encode(QPointer<ClipMaker> self, ClipMediaJob job)
{
    // Both are taken from the maker now, since the result must be recorded or removed even if the
    // maker is gone by then. The ClipMedia object therefore has to outlive the encodes started on
    // it.
    ClipMedia* media = self->m_options.media;
    const DocumentStore documents = self->m_options.documents;
    const QString path = clipPath(job.teamId, job.gameId, job.clipId);
    QCoro::Task<ClipMedia::Made> making = media->makeClipMedia(job);
    const ClipMedia::Made made = co_await std::move(making);
    bool recorded = false;
    try {
        // The clip may have gone, or moved on to another span, while the encode ran: media of a
        // clip that is gone are removed; otherwise the newest finished media are kept.
        const DocumentReference clipDoc = documents.doc(path);
        const DocumentSnapshot clip = co_await clipDoc.get();
        if (clip.exists()) {
            QVariantMap fields;
            if (made.ok()) {
                fields.insert(u"muxPlaybackId"_s, made.playbackId);
                fields.insert(u"muxAssetId"_s, made.assetId);
                fields.insert(u"mediaSpan"_s, job.span.toMap());
                // A success clears the mark of an earlier failure, whichever span that was for.
                fields.insert(u"failedSpan"_s, FieldValue::deleteField());
            } else {
                // The media fields are left out of the update, so a clip with earlier media keeps
                // them.
                fields.insert(u"failedSpan"_s, job.span.toMap());
                logLine(u"[ClipMaker] The media of clip %1 could not be made: %2"_s.arg(job.clipId, *made.error));
            }
            co_await clipDoc.update(fields);
            recorded = true;
            // The snapshot was read before the update, so it still holds the old asset id. Removal
            // waits until the update is stored, so that the clip does not point at removed media,
            // and the comparison spares the asset just recorded.
            const QString earlier = dv::textAt(clip.data(), u"muxAssetId"_s);
            if (made.ok() && !earlier.isEmpty() && earlier != made.assetId) {
                media->removeClipMedia(job.teamId, earlier);
            }
        }
    } catch (const std::exception& error) {
        logLine(u"[ClipMaker] Cannot record the media of clip %1: %2"_s.arg(job.clipId, errorText(error)));
    }
    // Reached when the clip was gone or the update failed: no document names the new asset, so it
    // would otherwise be left over.
    if (made.ok() && !recorded) {
        media->removeClipMedia(job.teamId, made.assetId);
    }
    if (!self) {
        co_return;
    }
    QList<ClipSpan>& asked = self->m_encodes[path];
    asked.removeOne(job.span);
    // isIdle looks at whether m_encodes is empty, so an entry with no spans left must go.
    if (asked.isEmpty()) {
        self->m_encodes.remove(path);
    }
    emit self->clipMediaFinished(job.teamId, job.gameId, job.clipId, made.ok());
    // The clips trigger acts on deletions alone, so the update above marks no game and the pass
    // has to be started here. It also runs after a recorded failure, so that the clip's other
    // fields follow failedSpan. Without a record there is nothing new to derive from.
    if (recorded) {
        const GameKey key{job.teamId, job.gameId};
        co_await passOver(self, key);
    } else {
        self->reportIfIdle();
    }
}

} // namespace platform
