#pragma once

#include <app/models/film/list_update.h>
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
        DocumentReadResult<ListUpdate<T>> update = readUpdate(documents);
        if (!update.ok()) {
            return update.error();
        }
        return std::move(update).value().items;
    }

    // The same read, with what changed since the last read that succeeded: its head and tail are
    // the documents at the same version at the start and at the end of both results, whose values
    // are the last read's.
    DocumentReadResult<ListUpdate<T>> readUpdate(const QList<platform::DocumentSnapshot>& documents)
    {
        // A commit mostly changes a run of the results: the documents before and after it are
        // the last read's first and last ones, and their values are taken over in one pass.
        const qsizetype common = std::min(m_documents.size(), documents.size());
        qsizetype head = 0;
        while (head < common && sameContent(m_documents.at(head), documents.at(head))) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < common - head
               && sameContent(m_documents.at(m_documents.size() - 1 - tail), documents.at(documents.size() - 1 - tail))) {
            ++tail;
        }
        QList<T> items;
        items.reserve(documents.size());
        for (qsizetype at = 0; at < head; ++at) {
            items.append(m_items.at(at));
        }
        Finder finder(m_documents, head, m_documents.size() - tail);
        for (qsizetype at = head; at < documents.size() - tail; ++at) {
            const platform::DocumentSnapshot& document = documents.at(at);
            const qsizetype cached = document.version() != 0 ? finder.find(document.path()) : -1;
            if (cached >= 0 && m_documents.at(cached).version() == document.version()) {
                items.append(m_items.at(cached));
                continue;
            }
            DocumentReadResult<T> read = readDocument<T>(document);
            if (!read.ok()) {
                return read.error();
            }
            items.append(std::move(read).value());
        }
        for (qsizetype at = m_documents.size() - tail; at < m_documents.size(); ++at) {
            items.append(m_items.at(at));
        }
        m_documents = documents;
        // Shared with the answer, not copied.
        m_items = items;
        return ListUpdate<T>{std::move(items), head, tail};
    }

    // How many documents the last read kept (for tests).
    qsizetype size() const
    {
        return std::count_if(m_documents.cbegin(), m_documents.cend(),
                             [](const platform::DocumentSnapshot& document) { return document.version() != 0; });
    }

private:
    static bool sameContent(const platform::DocumentSnapshot& a, const platform::DocumentSnapshot& b)
    {
        return a.version() != 0 && a.version() == b.version() && a.path() == b.path();
    }

    // Finds documents of the last read by path among those from `begin` to `end`. The documents
    // mostly come back in the same order, a few of them new or gone: each is looked for a few
    // places after the last one found, then along all of them; they are hashed by path only once
    // several were not where the order put them.
    class Finder {
    public:
        Finder(const QList<platform::DocumentSnapshot>& documents, qsizetype begin, qsizetype end)
            : m_documents(documents), m_begin(begin), m_end(end), m_next(begin)
        {
        }

        // The place of the document with `path`, or -1.
        qsizetype find(const QString& path)
        {
            const qsizetype near = std::min(m_end, m_next + kLookAhead);
            for (qsizetype at = m_next; at < near; ++at) {
                if (m_documents.at(at).path() == path) {
                    m_next = at + 1;
                    return at;
                }
            }
            if (++m_misses <= kMaxScans) {
                for (qsizetype at = m_begin; at < m_end; ++at) {
                    if (m_documents.at(at).path() == path) {
                        m_next = at + 1;
                        return at;
                    }
                }
                return -1;
            }
            if (m_byPath.isEmpty()) {
                m_byPath.reserve(m_end - m_begin);
                for (qsizetype at = m_begin; at < m_end; ++at) {
                    m_byPath.insert(m_documents.at(at).path(), at);
                }
            }
            const auto found = m_byPath.constFind(path);
            if (found == m_byPath.cend()) {
                return -1;
            }
            m_next = found.value() + 1;
            return found.value();
        }

    private:
        static constexpr qsizetype kLookAhead = 4;
        static constexpr int kMaxScans = 4;
        const QList<platform::DocumentSnapshot>& m_documents;
        qsizetype m_begin = 0;
        qsizetype m_end = 0;
        qsizetype m_next = 0;
        int m_misses = 0;
        QHash<QString, qsizetype> m_byPath;
    };

    // The documents of the last read and their values, place for place.
    QList<platform::DocumentSnapshot> m_documents;
    QList<T> m_items;
};
