// FilmService: a team's film tags, the system tags and the one-time migration of legacy tags.

#include "film_service.h"

#include <app/models/film/system_film_tags.h>
#include <app/models/film/tag_migration.h>
#include <app/services/film_service_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/log.h>

#include <QSet>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

constexpr int kMigrationVersion = 1;

// Only a numeric version of at least kMigrationVersion counts: 1 or 1.0 is migrated, 0 is not. An
// invalid variant or text such as "1" also means not migrated, so the migration would run.
bool isMigrated(const QVariant& version)
{
    const int type = version.typeId();
    const bool isNumber = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
    return isNumber && version.toDouble() >= kMigrationVersion;
}

} // namespace

// The database does the ordering by label, so the reader hands the tags on in the order they
// arrive.
FilmSubscription FilmService::filmTagsStream(QString teamId, QObject* context, OnValue<QList<FilmTag>> onValue,
                                             OnError onError)
{
    const platform::Query query = filmTagsRef(teamId).orderBy(u"label"_s);
    return film_stream::listen<QList<FilmTag>>(query, context, &readDocuments<FilmTag>, std::move(onValue),
                                               std::move(onError));
}

// The document reference is made before the write, which is how the id is known without reading
// anything back. It is returned only once the write has succeeded; a failure throws instead.
QCoro::Task<QString> FilmService::addCustomTag(QString teamId, QString label)
{
    const platform::DocumentReference tag = filmTagsRef(teamId).doc();
    QVariantMap fields;
    fields.insert(u"label"_s, label.trimmed());
    fields.insert(u"isDefault"_s, false);
    fields.insert(u"createdAt"_s, serverTime());
    co_await fromDatabase(tag.set(fields));
    co_return tag.id();
}

// Safe to repeat: each system tag has a fixed document id and is merged, so another run writes the
// same three fields again and leaves other fields of the document alone. The tags go in one batch.
QCoro::Task<void> FilmService::ensureSystemTags(QString teamId)
{
    platform::WriteBatch batch = m_firestore.batch();
    for (const SystemFilmTag& tag : systemTagLabels) {
        QVariantMap fields;
        fields.insert(u"label"_s, QString(tag.label));
        fields.insert(u"isDefault"_s, true);
        fields.insert(u"system"_s, true);
        batch.set(filmTagsRef(teamId).doc(QString(tag.id)), fields, platform::SetMode::Merge);
    }
    co_await fromDatabase(batch.commit());
}

// Rewrites the team's cuts from legacy tag ids to their replacements, then removes the legacy
// tags, then records the run in the marker document. That order matters, since the map of
// replacements is built from the tag documents themselves. Being signed out or already migrated is
// not thrown but returned as a reason, with nothing written; database and reading failures are
// thrown.
QCoro::Task<TagMigrationResult> FilmService::migrateLegacyTags(QString teamId)
{
    const std::optional<QString> uid = _uid();
    if (!uid) {
        co_return TagMigrationResult{{}, 0, u"not signed in"_s};
    }
    const platform::DocumentReference marker = teamDoc(teamId).collection(u"filmMeta"_s).doc(u"tagMigration"_s);
    const platform::DocumentSnapshot stored = co_await fromDatabase(marker.get());
    if (isMigrated(stored.get(u"version"_s))) {
        co_return TagMigrationResult{{}, 0, u"already migrated"_s};
    }

    const platform::QuerySnapshot tagDocuments = co_await fromDatabase(filmTagsRef(teamId).get());
    const QList<FilmTag> tags = readAll<FilmTag>(tagDocuments.documents());
    const QHash<QString, QString> legacy = legacyTagMap(tags);
    // In the order the tags were read, so that runs over equal data log equal lines.
    QStringList legacyIds;
    for (const FilmTag& tag : tags) {
        if (legacy.contains(tag.id)) {
            legacyIds.append(tag.id);
        }
    }

    qint64 rewritten = 0;
    if (!legacyIds.isEmpty()) {
        // A cut carrying legacy tags from two different chunks is found by both queries. Its first
        // visit already applies the whole legacy map, so later visits are skipped and the cut is
        // neither rewritten nor counted twice.
        QSet<QString> handled;
        platform::WriteBatch batch = m_firestore.batch();
        int pending = 0;
        // The query takes at most kAnyQueryLimit values, so 23 legacy ids run as three queries, of
        // 10, 10 and 3 ids.
        for (qsizetype start = 0; start < legacyIds.size(); start += kAnyQueryLimit) {
            QVariantList chunk;
            for (const QString& id : legacyIds.mid(start, kAnyQueryLimit)) {
                chunk.append(id);
            }
            const platform::Query query = cutsRef()
                                              .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                              .where(u"tags"_s, QueryOperator::ArrayContainsAny, chunk);
            const platform::QuerySnapshot found = co_await fromDatabase(query.get());
            for (const FilmCut& cut : readAll<FilmCut>(found.documents())) {
                if (handled.contains(cut.id)) {
                    continue;
                }
                handled.insert(cut.id);
                const std::optional<CutTagMigration> migrated = migrateCutTags(cut.tags, legacy, cut.downPinned);
                // No result means the cut needs no change; it is not written and does not count as
                // rewritten.
                if (!migrated) {
                    continue;
                }
                QList<FieldUpdate> fields;
                fields.append({FieldPath{u"tags"_s}, migrated->tags});
                // The pinned down is written only when the migration yields one, so otherwise the
                // stored value stays untouched.
                if (migrated->downPinned) {
                    fields.append({FieldPath{u"downPinned"_s}, qint64(*migrated->downPinned)});
                }
                fields.append({FieldPath{u"updatedBy"_s}, *uid});
                fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
                batch.update(cutsRef().doc(cut.id), fields);
                ++rewritten;
                // A full batch is committed at once and replaced by a fresh one. With 950 cuts to
                // rewrite from one query, 400 and 400 are committed here and the last 150 after
                // the loop.
                if (++pending == kBatchLimit) {
                    co_await fromDatabase(batch.commit());
                    batch = m_firestore.batch();
                    pending = 0;
                }
            }
            // Commits the remainder before the next chunk is queried. After the last chunk this
            // also guarantees that no rewrite is still waiting when the removal of the tags
            // begins.
            if (pending > 0) {
                co_await fromDatabase(batch.commit());
                batch = m_firestore.batch();
                pending = 0;
            }
        }
        // Reached only after every cut rewrite has been committed. If a rewrite fails, the legacy
        // tags are still stored and the next run can build its map from them again.
        for (qsizetype start = 0; start < legacyIds.size(); start += kBatchLimit) {
            platform::WriteBatch removal = m_firestore.batch();
            for (const QString& id : legacyIds.mid(start, kBatchLimit)) {
                removal.remove(filmTagsRef(teamId).doc(id));
            }
            co_await fromDatabase(removal.commit());
        }
    }

    // Written last: a run that failed part-way runs again in full.
    QVariantMap record;
    // Also reached when the team has no legacy tags: the marker is then written with an empty list
    // and zero cuts, so that the next run stops at the version check.
    record.insert(u"version"_s, kMigrationVersion);
    record.insert(u"at"_s, serverTime());
    record.insert(u"by"_s, *uid);
    record.insert(u"tagsRemoved"_s, legacyIds);
    record.insert(u"cutsRewritten"_s, rewritten);
    co_await fromDatabase(marker.set(record, platform::SetMode::Merge));

    platform::logLine(u"[FilmService] tag migration v%1 team=%2 removed=[%3] rewrote=%4 plays"_s.arg(kMigrationVersion)
                          .arg(teamId, legacyIds.join(u", "_s))
                          .arg(rewritten));
    co_return TagMigrationResult{legacyIds, rewritten, std::nullopt};
}
