#pragma once

#include <app/models/film/cut_plan.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/film_tag.h>
#include <app/models/film/list_update.h>
#include <app/models/film/tag_migration_result.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class AuthBackend;
class CloudApp;
class Query;
} // namespace platform

// The film room's cuts (the plays of a game's film) and film tags: a game's cuts and the plans
// that split and fill them, the derived down tags, a team's tags and the one-time migration of its
// legacy tags. It holds the document store and the authentication of one cloud app and nothing
// else, so edits go straight to the database and come back to every open screen through the live
// streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - updateCut, commitCutPlan and revertCutPlan record their author: with nobody signed in they
//   fail with the state error "not signed in" before anything is read or written. syncDownTags
//   and migrateLegacyTags return quietly when signed out. Every other operation writes as whoever
//   is signed in and the backend's access rules decide (a refusal fails with "permission-denied").
// - Names typed by users (cut names, tag labels) are trimmed before they are written.
// - Batches hold at most 400 writes, id queries at most 30 ids and array-contains-any queries at
//   most 10 values; larger inputs run in consecutive chunks, one after another, each chunk all or
//   nothing.
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler).
// - An operation uses the service until its task ends: whoever starts one keeps the service alive
//   until then. The service may outlive its cloud app; an operation that does finds nobody signed
//   in.
class FilmCutsService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    // The optional changes of updateCut; only what is set is written.
    struct CutUpdate {
        std::optional<double> startSec;
        std::optional<double> endSec;
        std::optional<QString> name;
        std::optional<QStringList> tags;
        std::optional<bool> deleted;
        std::optional<QString> side;
        // 1..4.
        std::optional<int> downPinned;
        // Writes side none (over a side given in the same call).
        bool clearSide = false;
        // Writes downPinned none (over a pin given in the same call).
        bool unpin = false;
        // The playbook play the cut shows.
        std::optional<QString> playId;
        // Writes playId none (over a play given in the same call).
        bool unlinkPlay = false;
    };

    explicit FilmCutsService(platform::CloudApp& app);

    // ---- Cuts ----

    // Ordered by sortCuts; deleted cuts included. Each value after the first reads only the cut
    // documents that changed since the value before; the others are the cuts read then.
    FilmSubscription cutsStream(QString teamId, QString gameId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                OnError onError = {});
    // The same values, each with the run of cuts that changed since the value before it (see
    // ListUpdate); the first value, and a value whose cuts did not come in sortCuts order or
    // follow one that did not, count as all changed.
    FilmSubscription cutsUpdateStream(QString teamId, QString gameId, QObject* context,
                                      OnValue<ListUpdate<FilmCut>> onValue, OnError onError = {});
    QCoro::Task<QList<FilmCut>> cutsForGame(QString teamId, QString gameId);
    // Every cut of the team, unsorted.
    FilmSubscription teamCutsStream(QString teamId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                    OnError onError = {});
    // The cuts in the order of `ids` (missing ids skipped, an id given twice gives its cut twice).
    QCoro::Task<QList<FilmCut>> cutsByIds(QStringList ids);
    QCoro::Task<void> updateCut(QString cutId, CutUpdate update);
    // One batch: the split cut (if any) ends where the first new cut begins, and a cut per span.
    // Answers the new cut ids in span order.
    QCoro::Task<QStringList> commitCutPlan(QString teamId, QString gameId, QString videoId, CutPlan plan,
                                           QStringList tags, std::optional<QString> fillSide,
                                           std::optional<QString> splitSide);
    // Undoes a committed plan in one transaction, only while its cuts are as it left them: the new
    // cuts exist, are not deleted and keep their spans, and the split cut still ends at the split
    // point. Then the new cuts are deleted and the split cut gets its end back (and no side when
    // `clearSplitSide`, the side the split gave it). Otherwise it fails with the reason (a
    // FilmStateError, "a play of the split was trimmed") and writes nothing.
    QCoro::Task<void> revertCutPlan(QStringList newCutIds, CutPlan plan, bool clearSplitSide = false);
    // Rewrites the derived down tags of the game's live cuts that are out of date; answers how
    // many cuts it rewrote (0 when signed out).
    QCoro::Task<qint64> syncDownTags(QString teamId, QString gameId);
    // The same from a game's cuts already read, all of them as one read gave them (a value of
    // cutsStream): nothing is read again.
    QCoro::Task<qint64> syncDownTags(QList<FilmCut> cuts);
    // Writes the derived down tags that downChainWrites (or a DownChain) found out of date;
    // answers how many cuts it rewrote (0 when signed out).
    QCoro::Task<qint64> writeDownTags(QList<CutTagsWrite> writes);

    // ---- Film tags ----

    // By label.
    FilmSubscription filmTagsStream(QString teamId, QObject* context, OnValue<QList<FilmTag>> onValue,
                                    OnError onError = {});
    QCoro::Task<QString> addCustomTag(QString teamId, QString label);
    QCoro::Task<void> ensureSystemTags(QString teamId);
    // The team's one-time move from legacy tag documents onto the system tags; logs
    // "[FilmService] tag migration v1 team=T1 removed=[a, b] rewrote=3 plays". Later runs answer
    // "already migrated", signed out "not signed in", without writing.
    QCoro::Task<TagMigrationResult> migrateLegacyTags(QString teamId);

private:
    platform::Query cutsOfGameQuery(const QString& teamId, const QString& gameId) const;

    platform::DocumentStore m_firestore;
    // Held weakly: an operation that outlives the backend finds nobody signed in.
    QPointer<const platform::AuthBackend> m_auth;
};
