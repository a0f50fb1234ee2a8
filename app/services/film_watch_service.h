#pragma once

#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/models/film/game_watch_summary.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QMap>
#include <QObject>
#include <QString>

namespace platform {
class CloudApp;
class DocumentReference;
} // namespace platform

// What the backend keeps for a team and the film room only reads: the summaries of who watched
// the games, tapes and cuts, and the team's storage ledger. It holds the document store of one
// cloud app and nothing else.
//
// The backend's access rules decide who may read (a refusal arrives as "permission-denied"). No
// query sets a limit; streams deliver a whole new value per database snapshot, and failures reach
// their error handler as FilmServiceException.
class FilmWatchService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit FilmWatchService(platform::CloudApp& app);

    // The empty summary while nobody has watched.
    FilmSubscription gameWatchSummaryStream(QString teamId, QString gameId, QObject* context,
                                            OnValue<GameWatchSummary> onValue, OnError onError = {});
    FilmSubscription tapeWatchSummaryStream(QString teamId, QString tapeId, QObject* context,
                                            OnValue<GameWatchSummary> onValue, OnError onError = {});
    // By cut id.
    FilmSubscription cutWatchSummariesStream(QString teamId, QString gameId, QObject* context,
                                             OnValue<QMap<QString, CutWatchSummary>> onValue, OnError onError = {});
    // 0 used of 72000 s while the team has no ledger.
    FilmSubscription storageLedgerStream(QString teamId, QObject* context, OnValue<FilmStorageLedger> onValue,
                                         OnError onError = {});

private:
    FilmSubscription _summaryStream(const platform::DocumentReference& document, QObject* context,
                                    OnValue<GameWatchSummary> onValue, OnError onError);

    platform::DocumentStore m_firestore;
};
