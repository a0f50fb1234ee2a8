#pragma once

#include <app/models/film/read_documents.h>

#include <platform/documents/document_snapshot.h>

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// Reads the results of one live query again and again, decoding only what changed: a document
// that comes back with the version it was last read at gives the value read then, and every
// other document is read afresh (readDocument). The database gives each commit its own version,
// so a path and a version name one content for good. Snapshots without a version (made by hand,
// not by the database) are always read. Answers what readDocuments would answer for the same
// documents: the values in result order, or the first failure; a failed read keeps what was
// cached before it.
template <typename T>
class DocumentListCache {
public:
    DocumentReadResult<QList<T>> read(const QList<platform::DocumentSnapshot>& documents)
    {
        QList<T> items;
        items.reserve(documents.size());
        QList<Entry> next;
        next.reserve(documents.size());
        Finder finder(m_entries);
        for (const platform::DocumentSnapshot& document : documents) {
            const Entry* cached = document.version() != 0 ? finder.find(document.path()) : nullptr;
            if (cached != nullptr && cached->version == document.version()) {
                next.append(Entry{cached->path, cached->version, items.size()});
                items.append(m_items.at(cached->item));
                continue;
            }
            DocumentReadResult<T> read = readDocument<T>(document);
            if (!read.ok()) {
                return read.error();
            }
            if (document.version() != 0) {
                next.append(Entry{document.path(), document.version(), items.size()});
            }
            items.append(std::move(read).value());
        }
        m_entries = std::move(next);
        // Shared with the answer, not copied.
        m_items = items;
        return items;
    }

    // How many documents the last read kept (for tests).
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QString path;
        qint64 version = 0;
        // Its value's place in m_items.
        qsizetype item = 0;
    };

    // Finds the entries of the last read by path. The documents mostly come back in the same
    // order, a few of them new or gone: each is looked for a few entries after the last one
    // found, then along all of them; the entries are hashed by path only once several were not
    // where the order put them.
    class Finder {
    public:
        explicit Finder(const QList<Entry>& entries) : m_entries(entries) {}

        const Entry* find(const QString& path)
        {
            const qsizetype near = std::min(m_entries.size(), m_next + kLookAhead);
            for (qsizetype at = m_next; at < near; ++at) {
                if (m_entries.at(at).path == path) {
                    m_next = at + 1;
                    return &m_entries.at(at);
                }
            }
            if (++m_misses <= kMaxScans) {
                for (qsizetype at = 0; at < m_entries.size(); ++at) {
                    if (m_entries.at(at).path == path) {
                        m_next = at + 1;
                        return &m_entries.at(at);
                    }
                }
                return nullptr;
            }
            if (m_byPath.isEmpty()) {
                m_byPath.reserve(m_entries.size());
                for (qsizetype at = 0; at < m_entries.size(); ++at) {
                    m_byPath.insert(m_entries.at(at).path, at);
                }
            }
            const auto found = m_byPath.constFind(path);
            if (found == m_byPath.cend()) {
                return nullptr;
            }
            m_next = found.value() + 1;
            return &m_entries.at(found.value());
        }

    private:
        static constexpr qsizetype kLookAhead = 4;
        static constexpr int kMaxScans = 4;
        const QList<Entry>& m_entries;
        qsizetype m_next = 0;
        int m_misses = 0;
        QHash<QString, qsizetype> m_byPath;
    };

    // The documents of the last read that had a version, in its order, and all its values.
    QList<Entry> m_entries;
    QList<T> m_items;
};
