/*
 * Cleans up, as part of the triggers, after videos and games that were deleted. A deleted video
 * has its seconds returned to the team's ledger, its takes deleted, its deletion recorded and its
 * media removed; a deleted game is taken out of the videos that name it. The work goes through the
 * engine handed to the handler and reads and writes with the backend's rights. Each piece runs in
 * runStep, so one that throws a standard exception is logged and does not hold up the rest.
 */
#include "film_deletion_cleaner.h"

#include <platform/documents/document_engine.h>
#include <platform/documents/document_values.h>
#include <platform/documents/field_value.h>
#include <platform/log.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// A length of at least 0 seconds; nothing for anything else.
std::optional<double> lengthOf(const QVariant& value)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind != dv::Kind::Integer && kind != dv::Kind::Double) {
        return std::nullopt;
    }
    const double seconds = value.toDouble();
    // Zero passes as a real length; NaN, infinity and negative numbers do not.
    return std::isfinite(seconds) && seconds >= 0.0 ? std::optional(seconds) : std::nullopt;
}

QString reasonOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Gives the seconds counted for a deleted video back to its team's ledger, once.
void returnStorage(DocumentEngine& engine, const QString& teamId, const QString& videoId, const QVariantMap& video)
{
    if (dv::textAt(video, u"status"_s) != u"ready"_s) {
        return; // Only a ready video was counted.
    }
    const QString ledger = u"filmTeams/"_s + teamId;
    const QString returned = ledger + u"/returnedVideos/"_s + videoId;
    // The record under returnedVideos shows that this video id was already given back. A repeated
    // run, or a later deletion of a video with the same id, takes nothing more off the ledger.
    if (engine.get(returned, DocumentTriggers::kBackend).exists()) {
        return;
    }
    std::optional<double> seconds = lengthOf(video.value(u"storageSeconds"_s));
    // The duration stands in when storageSeconds is missing or unusable. A stored 0 is usable, so
    // it does not fall through to the duration.
    if (!seconds) {
        seconds = lengthOf(video.value(u"durationSeconds"_s));
    }
    if (!seconds) {
        logLine(u"[FilmDeletionCleaner] Video %1 of team %2 has no usable length; the storage ledger is left as it is"_s
                    .arg(videoId, teamId));
        return;
    }
    const DocumentSnapshot stored = engine.get(ledger, DocumentTriggers::kBackend);
    // A ledger without the field counts as 0 used seconds, while a missing ledger or an unusable
    // value gives nothing and stops below. No record is written in that case, so the return is not
    // marked as done.
    const std::optional<double> used =
        stored.exists() ? lengthOf(stored.data().value(u"storageUsedSeconds"_s, 0.0)) : std::nullopt;
    if (!used) {
        logLine(u"[FilmDeletionCleaner] Team %1 has no usable storage ledger; the %2 s of video %3 are not returned"_s
                    .arg(teamId)
                    .arg(*seconds)
                    .arg(videoId));
        return;
    }
    DocumentWrite ledgerWrite;
    ledgerWrite.kind = DocumentWrite::Kind::Merge;
    ledgerWrite.path = ledger;
    // Merge leaves the ledger's other fields alone. With 500 s used, a video of 120 s leaves 380;
    // with 100 s used, one of 130 s leaves 0 and not -30.
    ledgerWrite.data = {{u"storageUsedSeconds"_s, std::max(0.0, *used - *seconds)}};
    DocumentWrite record;
    record.kind = DocumentWrite::Kind::Set;
    record.path = returned;
    record.data = {{u"videoId"_s, videoId}, {u"seconds"_s, *seconds}, {u"returnedAt"_s, FieldValue::serverTimestamp()}};
    // Both writes go in one commit, so the lower total and the record that prevents a second
    // return are stored together or not at all.
    engine.commit({ledgerWrite, record}, DocumentTriggers::kBackend);
}

// Records that the team's video was deleted.
void recordDeletion(DocumentEngine& engine, const QString& teamId, const QString& videoId)
{
    DocumentWrite record;
    record.kind = DocumentWrite::Kind::Set;
    // Written whatever the video's status was, unlike the returnedVideos record, which exists just
    // for videos whose seconds were given back.
    record.path = FilmDeletionCleaner::deletedVideoPath(teamId, videoId);
    record.data = {{u"videoId"_s, videoId}, {u"deletedAt"_s, FieldValue::serverTimestamp()}};
    engine.commit({record}, DocumentTriggers::kBackend);
}

// Deletes the take documents of the team that name the video.
void removeTakes(DocumentEngine& engine, const QString& teamId, const QString& videoId)
{
    QueryDefinition query;
    query.collectionPath = u"filmTapeTakes"_s;
    query.filters.append(QueryFilter{FieldPath::fromDotted(u"videoId"_s), QueryOperator::Equal, videoId});
    QList<DocumentWrite> writes;
    for (const DocumentSnapshot& take : engine.runQuery(query, DocumentTriggers::kBackend)) {
        // The query matches the video id across all teams, so takes of another team that uses the
        // same id are passed over here.
        if (dv::textAt(take.data(), u"teamId"_s) != teamId) {
            continue;
        }
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Delete;
        write.path = take.path();
        writes.append(std::move(write));
    }
    DocumentTriggers::commitAsBackend(engine, writes);
}

// Runs one step of the clean-up; its failure is logged and the next step still runs.
template <typename Step>
void runStep(const QString& what, Step step)
{
    // Steps commit separately, so what earlier ones stored stays when a later one fails.
    try {
        step();
    } catch (const std::exception& error) {
        logLine(u"[FilmDeletionCleaner] Cannot %1: %2"_s.arg(what, reasonOf(error)));
    }
}

bool isDeletion(const DocumentTriggers::Change& change)
{
    // Creations and updates have an after state and are left out. A true result also means that
    // change.before may be dereferenced, which videosChanged relies on.
    return change.before.has_value() && !change.after.has_value();
}

} // namespace

QString FilmDeletionCleaner::videosPattern()
{
    // The names in braces are the keys under which videosChanged reads the ids from change.params,
    // so the two must be changed together.
    return u"teams/{teamId}/videos/{videoId}"_s;
}

QString FilmDeletionCleaner::gamesPattern()
{
    return u"teams/{teamId}/games/{gameId}"_s;
}

QString FilmDeletionCleaner::deletedVideoPath(const QString& teamId, const QString& videoId)
{
    return u"filmTeams/%1/deletedVideos/%2"_s.arg(teamId, videoId);
}

void FilmDeletionCleaner::install(DocumentTriggers& triggers, MediaRemover removeMedia)
{
    triggers.onWrite(videosPattern(),
                     [removeMedia = std::move(removeMedia)](DocumentEngine& engine,
                                                            const QList<DocumentTriggers::Change>& changes) {
                         // The handler owns the remover through its capture and lends it out by
                         // reference for each call.
                         videosChanged(engine, changes, removeMedia);
                     });
    triggers.onWrite(gamesPattern(), &FilmDeletionCleaner::gamesChanged);
}

void FilmDeletionCleaner::videosChanged(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes,
                                        const MediaRemover& removeMedia)
{
    for (const DocumentTriggers::Change& change : changes) {
        if (!isDeletion(change)) {
            continue;
        }
        const QString teamId = change.params.value(u"teamId"_s);
        const QString videoId = change.params.value(u"videoId"_s);
        // The lambdas may capture by reference because runStep calls them before it returns.
        runStep(u"return the storage of video %1"_s.arg(videoId),
                [&] { returnStorage(engine, teamId, videoId, *change.before); });
        runStep(u"remove the takes of video %1"_s.arg(videoId), [&] { removeTakes(engine, teamId, videoId); });
        runStep(u"record the deletion of video %1"_s.arg(videoId), [&] { recordDeletion(engine, teamId, videoId); });
        // The remover is optional; with an empty one the document steps above still run.
        if (removeMedia) {
            runStep(u"remove the media of video %1"_s.arg(videoId), [&] { removeMedia(teamId, videoId); });
        }
    }
}

void FilmDeletionCleaner::gamesChanged(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes)
{
    for (const DocumentTriggers::Change& change : changes) {
        if (!isDeletion(change)) {
            continue;
        }
        const QString teamId = change.params.value(u"teamId"_s);
        const QString gameId = change.params.value(u"gameId"_s);
        runStep(u"take game %1 out of its videos"_s.arg(gameId), [&] {
            // The videos naming the game either way, each once.
            QHash<QString, QVariantMap> videos;
            // QHash has no fixed order, so the list keeps the paths in the order found and the
            // writes follow it.
            QStringList order;
            // A video may name the game in gameId, in gameIds or in both. One found by both
            // queries is entered in the list once and so gets one write.
            for (const auto op : {QueryOperator::Equal, QueryOperator::ArrayContains}) {
                QueryDefinition query;
                query.collectionPath = u"teams/%1/videos"_s.arg(teamId);
                const QString key = op == QueryOperator::Equal ? u"gameId"_s : u"gameIds"_s;
                query.filters.append(QueryFilter{FieldPath::fromDotted(key), op, gameId});
                for (const DocumentSnapshot& video : engine.runQuery(query, DocumentTriggers::kBackend)) {
                    if (!videos.contains(video.path())) {
                        order.append(video.path());
                    }
                    videos.insert(video.path(), video.data());
                }
            }
            QList<DocumentWrite> writes;
            for (const QString& path : std::as_const(order)) {
                const QVariantMap& video = videos[path];
                // A missing gameIds reads as an empty list, and an empty list is what is then
                // stored.
                QVariantList left = video.value(u"gameIds"_s).toList();
                left.removeIf([&gameId](const QVariant& id) { return id.toString() == gameId; });
                DocumentWrite write;
                write.kind = DocumentWrite::Kind::Update;
                write.path = path;
                write.fields.append({FieldPath{u"gameIds"_s}, left});
                if (dv::textAt(video, u"gameId"_s) == gameId) {
                    // The first remaining game takes over. With gameIds [g1, g2] and gameId g1,
                    // deleting g1 leaves [g2] and gameId g2; with g1 alone, gameId becomes null. A
                    // gameId that names another game is not touched.
                    write.fields.append({FieldPath{u"gameId"_s}, left.isEmpty() ? QVariant() : left.first()});
                }
                writes.append(std::move(write));
            }
            // All videos of the game are written by this one call, after both queries are done, so
            // the queries do not see half-changed lists.
            DocumentTriggers::commitAsBackend(engine, writes);
        });
    }
}

} // namespace platform
