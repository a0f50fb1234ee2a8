// FilmWatchService: the watch summaries and the storage ledger the backend keeps for a team.

#include "film_watch_service.h"

#include <app/services/film_service_support.h>

#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>

using namespace Qt::StringLiterals;
using namespace film_service_support;

// Turns a team's watch summaries and storage ledger into live typed streams. Each public method
// builds a document or collection reference and pairs it with a reader that yields either a value
// or a read error. It then hands both, with the caller's callbacks, to film_stream::listen, whose
// subscription goes back to the caller. The only state is the document store taken from the cloud
// app, so the streams do not depend on one another or on any call order.
FilmWatchService::FilmWatchService(platform::CloudApp& app) : m_firestore(app.firestore()) {}

// Games and tapes share this path because both summaries use the GameWatchSummary model; only the
// document reference differs between them.
FilmSubscription FilmWatchService::_summaryStream(const platform::DocumentReference& document, QObject* context,
                                                  OnValue<GameWatchSummary> onValue, OnError onError)
{
    auto read = [](const platform::DocumentSnapshot& snapshot) -> DocumentReadResult<GameWatchSummary> {
        // A missing document is a normal state here, so it becomes a default summary. Passing it
        // to readDocument would leave the outcome to the model's reader instead.
        if (!snapshot.exists()) {
            return GameWatchSummary();
        }
        return readDocument<GameWatchSummary>(snapshot);
    };
    return film_stream::listen<GameWatchSummary>(document, context, std::move(read), std::move(onValue),
                                                 std::move(onError));
}

FilmSubscription FilmWatchService::gameWatchSummaryStream(QString teamId, QString gameId, QObject* context,
                                                          OnValue<GameWatchSummary> onValue, OnError onError)
{
    return _summaryStream(watchSummaryDoc(m_firestore, teamId, gameId), context, std::move(onValue),
                          std::move(onError));
}

FilmSubscription FilmWatchService::tapeWatchSummaryStream(QString teamId, QString tapeId, QObject* context,
                                                          OnValue<GameWatchSummary> onValue, OnError onError)
{
    // Tape summaries sit beside the team's other watch data, at
    // filmWatch/{teamId}/tapeSummary/{tapeId}.
    const platform::DocumentReference document =
        m_firestore.collection(u"filmWatch"_s).doc(teamId).collection(u"tapeSummary"_s).doc(tapeId);
    return _summaryStream(document, context, std::move(onValue), std::move(onError));
}

FilmSubscription FilmWatchService::cutWatchSummariesStream(QString teamId, QString gameId, QObject* context,
                                                           OnValue<QMap<QString, CutWatchSummary>> onValue,
                                                           OnError onError)
{
    auto read = [](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QMap<QString, CutWatchSummary>> {
        QMap<QString, CutWatchSummary> summaries;
        for (const platform::DocumentSnapshot& document : documents) {
            DocumentReadResult<CutWatchSummary> summary = readDocument<CutWatchSummary>(document);
            // One unreadable cut fails the whole snapshot. With three cuts of which the second
            // does not read, the first one's entry is dropped and the listener gets the error, not
            // a partial map.
            if (!summary.ok()) {
                return summary.error();
            }
            // Document ids are unique within a collection, so no insert overwrites an earlier cut.
            summaries.insert(document.id(), summary.value());
        }
        return summaries;
    };
    // The cuts are a collection below the game's own summary document. With no cuts the reader's
    // loop does not run and the result is an empty map, so no existence check is needed.
    const platform::CollectionReference cuts = watchSummaryDoc(m_firestore, teamId, gameId).collection(u"cuts"_s);
    return film_stream::listen<QMap<QString, CutWatchSummary>>(cuts, context, std::move(read), std::move(onValue),
                                                               std::move(onError));
}

FilmSubscription FilmWatchService::storageLedgerStream(QString teamId, QObject* context,
                                                       OnValue<FilmStorageLedger> onValue, OnError onError)
{
    auto read = [](const platform::DocumentSnapshot& snapshot) -> DocumentReadResult<FilmStorageLedger> {
        // A team without a ledger document gets the model's default values as an ordinary result,
        // not as an error.
        if (!snapshot.exists()) {
            return FilmStorageLedger();
        }
        return readDocument<FilmStorageLedger>(snapshot);
    };
    return film_stream::listen<FilmStorageLedger>(filmTeamLedgerDoc(m_firestore, teamId), context, std::move(read),
                                                  std::move(onValue), std::move(onError));
}
