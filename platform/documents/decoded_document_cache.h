#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCache>
#include <QString>
#include <QVariantMap>

#include <utility>

namespace platform {

// The fields of documents read lately, each kept under its path with the stored bytes it was
// decoded from, so that reading an unchanged document again shares the fields (and the path's
// text) made before instead of decoding them anew: nothing is allocated, and a reader of the
// results finds the same memory from one query to the next. An entry answers only for bytes
// equal to its own, so a document that changed is decoded again, and nothing has to be dropped
// when documents change or go.
//
// A QCache whose cost is a document's stored bytes, but at least maxBytes / maxDocuments, so that
// it holds at most maxDocuments documents and maxBytes stored bytes; the documents used longest
// ago go first. A document of more than maxDocumentBytes is never kept. What the cache drops is
// not freed then, inside the read that made room, but set aside until freeDropped frees it (the
// database's thread does so between calls), up to kMaxDroppedDocuments. Not thread-safe: the
// document engine uses it on its own thread. The fields it hands out are implicitly shared and
// never changed, so results that share them may be read on any thread.
class DecodedDocumentCache {
public:
    struct Document {
        QString path;
        QByteArray bytes;
        QVariantMap fields;
    };

    static constexpr qsizetype kMaxDocuments = 4096;
    static constexpr qsizetype kMaxBytes = 2 * 1024 * 1024;
    static constexpr qsizetype kMaxDocumentBytes = 16 * 1024;
    // Dropped documents set aside beyond this many are freed at once.
    static constexpr qsizetype kMaxDroppedDocuments = 2 * kMaxDocuments;

    explicit DecodedDocumentCache(qsizetype maxDocuments = kMaxDocuments, qsizetype maxBytes = kMaxBytes,
                                  qsizetype maxDocumentBytes = kMaxDocumentBytes);

    // The document kept under this path (UTF-8) when it was decoded from exactly `bytes`; null
    // otherwise. Valid until the next keep or clear.
    const Document* find(QByteArrayView pathUtf8, QByteArrayView bytes) const;
    // Keeps what `bytes` decoded to under the path (replacing what the path had), unless the
    // document is too large; then makes room by dropping the entries used longest ago.
    void keep(QByteArrayView pathUtf8, QByteArrayView bytes, const QString& path, const QVariantMap& fields);
    void clear()
    {
        m_documents.clear();
        m_dropped.clear();
    }
    // Frees up to `maxDocuments` of the documents dropped, oldest first; true while some remain.
    bool freeDropped(qsizetype maxDocuments);

    qsizetype size() const { return m_documents.size(); }
    // Documents dropped and not yet freed.
    qsizetype droppedCount() const { return m_dropped.size(); }
    // The stored bytes of the documents kept.
    qsizetype bytes() const { return m_bytes; }

private:
    // Counts its bytes in and out of the cache's total and, whenever the cache drops it, sets its
    // document aside.
    struct Kept {
        Kept(Document document, DecodedDocumentCache& cache) : document(std::move(document)), cache(cache)
        {
            cache.m_bytes += this->document.bytes.size();
        }
        ~Kept() { cache.setAside(std::move(document)); }
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;

        Document document;
        DecodedDocumentCache& cache;
    };

    void setAside(Document&& document);

    qsizetype m_maxDocumentBytes;
    qsizetype m_leastCost;
    qsizetype m_bytes = 0;
    // Declared before the cache, so that it outlives the entries the cache drops when it goes.
    QList<Document> m_dropped;
    mutable QCache<QByteArray, Kept> m_documents;
};

} // namespace platform
