/*
 * Keeps decoded documents by path and answers a lookup only when the stored bytes match. Entries
 * that leave the QCache pass through setAside() into a list, which freeDropped() empties in
 * batches.
 */
#include "decoded_document_cache.h"

#include <algorithm>

namespace platform {

// With the defaults the least cost is 2 MiB / 4096 = 512 bytes, so a 100-byte document is charged
// 512. A maxDocuments of 0 sets the size limit to -1, which refuses even empty bytes.
DecodedDocumentCache::DecodedDocumentCache(qsizetype maxDocuments, qsizetype maxBytes, qsizetype maxDocumentBytes)
    : m_maxDocumentBytes(maxDocuments > 0 ? maxDocumentBytes : -1),
      m_leastCost(maxDocuments > 0 ? std::max<qsizetype>(maxBytes / maxDocuments, 1) : 1),
      m_documents(maxBytes)
{
}

const DecodedDocumentCache::Document* DecodedDocumentCache::find(QByteArrayView pathUtf8, QByteArrayView bytes) const
{
    // Wraps the caller's bytes without copying them; the key serves this lookup only.
    const Kept* kept = m_documents.object(QByteArray::fromRawData(pathUtf8.data(), pathUtf8.size()));
    if (kept == nullptr || QByteArrayView(kept->document.bytes) != bytes) {
        return nullptr;
    }
    return &kept->document;
}

void DecodedDocumentCache::keep(QByteArrayView pathUtf8, QByteArrayView bytes, const QString& path,
                                const QVariantMap& fields)
{
    if (bytes.size() > m_maxDocumentBytes) {
        return;
    }
    const qsizetype cost = std::max(bytes.size(), m_leastCost);
    m_documents.insert(pathUtf8.toByteArray(), new Kept(Document{path, bytes.toByteArray(), fields}, *this), cost);
}

void DecodedDocumentCache::setAside(Document&& document)
{
    // Subtracted before the early return, so the total stays right when the list is full.
    m_bytes -= document.bytes.size();
    if (m_dropped.size() >= kMaxDroppedDocuments) {
        return; // freed here, with the document given
    }
    m_dropped.append(std::move(document));
}

bool DecodedDocumentCache::freeDropped(qsizetype maxDocuments)
{
    const qsizetype count = std::min(maxDocuments, m_dropped.size());
    m_dropped.remove(0, count);
    return !m_dropped.isEmpty();
}

} // namespace platform
