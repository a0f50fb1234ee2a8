#include "decoded_document_cache.h"

#include <algorithm>

namespace platform {

namespace {

constexpr qsizetype kSparePlaces = 64;

std::string_view viewOf(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

} // namespace

DecodedDocumentCache::DecodedDocumentCache(qsizetype maxDocuments, qsizetype maxBytes, qsizetype maxDocumentBytes)
    : m_maxDocuments(maxDocuments), m_maxBytes(maxBytes), m_maxDocumentBytes(maxDocumentBytes)
{
}

const DecodedDocumentCache::Document* DecodedDocumentCache::find(QByteArrayView pathUtf8, QByteArrayView bytes) const
{
    const auto it = m_entries.find(viewOf(pathUtf8));
    if (it == m_entries.end() || QByteArrayView(it->second.document.bytes) != bytes) {
        return nullptr;
    }
    return &it->second.document;
}

void DecodedDocumentCache::keep(QByteArrayView pathUtf8, QByteArrayView bytes, const QString& path,
                                const QVariantMap& fields)
{
    if (bytes.size() > m_maxDocumentBytes || m_maxDocuments <= 0) {
        return;
    }
    std::string key(viewOf(pathUtf8));
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        it = m_entries.emplace(key, Entry()).first;
    } else {
        m_bytes -= it->second.document.bytes.size();
    }
    Entry& entry = it->second;
    entry.document = Document{path, bytes.toByteArray(), fields};
    entry.serial = m_nextSerial++;
    m_bytes += bytes.size();
    m_order.emplace_back(std::move(key), entry.serial);
    while (size() > m_maxDocuments || m_bytes > m_maxBytes) {
        dropOldest();
    }
    // A path kept again leaves its earlier place in the order behind: those go now and then.
    if (static_cast<qsizetype>(m_order.size()) > 2 * size() + kSparePlaces) {
        std::erase_if(m_order, [this](const std::pair<std::string, quint64>& place) {
            const auto kept = m_entries.find(place.first);
            return kept == m_entries.end() || kept->second.serial != place.second;
        });
    }
}

void DecodedDocumentCache::dropOldest()
{
    if (m_order.empty()) {
        return;
    }
    const auto [key, serial] = std::move(m_order.front());
    m_order.pop_front();
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.serial == serial) {
        m_bytes -= it->second.document.bytes.size();
        m_entries.erase(it);
    }
}

void DecodedDocumentCache::clear()
{
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

} // namespace platform
