#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {

// The fields of documents read lately, each kept under its path with the stored bytes it was
// decoded from, so that reading an unchanged document again shares the fields (and the path's
// text) made before instead of decoding them anew: nothing is allocated, and a reader of the
// results finds the same memory from one query to the next. An entry answers only for bytes
// equal to its own, so a document that changed is decoded again, and nothing has to be dropped
// when documents change or go.
//
// Bounded by a number of documents and by the stored bytes they were decoded from; when either
// is exceeded the entries kept longest go first. A document of more than maxDocumentBytes is
// never kept. Not thread-safe: the document engine uses it on its own thread. The fields it
// hands out are implicitly shared and never changed, so results that share them may be read on
// any thread.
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

    explicit DecodedDocumentCache(qsizetype maxDocuments = kMaxDocuments, qsizetype maxBytes = kMaxBytes,
                                  qsizetype maxDocumentBytes = kMaxDocumentBytes);

    // The document kept under this path (UTF-8) when it was decoded from exactly `bytes`; null
    // otherwise. Valid until the next keep or clear.
    const Document* find(QByteArrayView pathUtf8, QByteArrayView bytes) const;
    // Keeps what `bytes` decoded to under the path (replacing what the path had), unless the
    // document is too large; then makes room by dropping the entries kept longest.
    void keep(QByteArrayView pathUtf8, QByteArrayView bytes, const QString& path, const QVariantMap& fields);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    // The stored bytes of the documents kept.
    qsizetype bytes() const { return m_bytes; }

private:
    struct Entry {
        Document document;
        // Tells this entry from an earlier one of the same path in the order of keeping.
        quint64 serial = 0;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };

    void dropOldest();

    qsizetype m_maxDocuments;
    qsizetype m_maxBytes;
    qsizetype m_maxDocumentBytes;
    std::unordered_map<std::string, Entry, KeyHash, KeyEqual> m_entries;
    // Paths in the order they were kept, oldest first, with the serial of the entry then kept.
    std::deque<std::pair<std::string, quint64>> m_order;
    quint64 m_nextSerial = 1;
    qsizetype m_bytes = 0;
};

} // namespace platform
