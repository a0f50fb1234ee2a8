#pragma once

#include <app/models/film/list_update.h>
#include <app/models/film/read_documents.h>

#include <platform/documents/document_snapshot.h>

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <iterator>

// What a DocumentListCache read at one place: the document's path and version (0: a snapshot made
// by hand, always read again).
struct DocumentListRead {
    QString path;
    qint64 version = 0;

    // Whether `document` is this one at the same version. A document the database hands out again
    // mostly shares its path's characters with the one read before: those are equal at once.
    bool holds(const platform::DocumentSnapshot& document) const
    {
        if (version == 0 || version != document.version()) {
            return false;
        }
        const QString& other = document.path();
        return path.size() == other.size() && (path.constData() == other.constData() || path == other);
    }
};
// A text and a number: moved as memory when a change of the results makes or closes room.
Q_DECLARE_TYPEINFO(DocumentListRead, Q_RELOCATABLE_TYPE);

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
        const qsizetype common = std::min(m_read.size(), documents.size());
        qsizetype head = 0;
        while (head < common && m_read.at(head).holds(documents.at(head))) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < common - head && m_read.at(m_read.size() - 1 - tail).holds(documents.at(documents.size() - 1 - tail))) {
            ++tail;
        }
        const qsizetype runEnd = documents.size() - tail;
        // The run is read first, so that a failed read leaves the cache as it was; then it takes
        // the place of the last read's run in the kept values, which are not copied (unless an
        // answer still shares them).
        QList<T> values;
        values.reserve(runEnd - head);
        Finder finder(m_read, head, m_read.size() - tail);
        for (qsizetype at = head; at < runEnd; ++at) {
            const platform::DocumentSnapshot& document = documents.at(at);
            const qsizetype cached = document.version() != 0 ? finder.find(document.path()) : -1;
            if (cached >= 0 && m_read.at(cached).version == document.version()) {
                values.append(m_items.at(cached));
                continue;
            }
            DocumentReadResult<T> read = readDocument<T>(document);
            if (!read.ok()) {
                return read.error();
            }
            values.append(std::move(read).value());
        }
        ::replaceRun(m_items, head, tail, std::make_move_iterator(values.begin()), values.size());
        // So is what was read there. The documents themselves are not kept: the listener that
        // delivered them stays their only holder.
        QList<Read> run;
        run.reserve(runEnd - head);
        for (qsizetype at = head; at < runEnd; ++at) {
            run.append(Read{documents.at(at).path(), documents.at(at).version()});
        }
        ::replaceRun(m_read, head, tail, std::make_move_iterator(run.begin()), run.size());
        // Shared with the answer, not copied: once the answer is gone the next read changes the
        // values in place again.
        return ListUpdate<T>{m_items, head, tail};
    }

    // How many documents the last read kept (for tests).
    qsizetype size() const
    {
        return std::count_if(m_read.cbegin(), m_read.cend(), [](const Read& read) { return read.version != 0; });
    }

private:
    using Read = DocumentListRead;

    // Finds documents of the last read by path among those from `begin` to `end`. The documents
    // mostly come back in the same order, a few of them new or gone: each is looked for a few
    // places after the last one found, then along all of them; they are hashed by path only once
    // several were not where the order put them.
    class Finder {
    public:
        Finder(const QList<Read>& read, qsizetype begin, qsizetype end)
            : m_read(read), m_begin(begin), m_end(end), m_next(begin)
        {
        }

        // The place of the document with `path`, or -1.
        qsizetype find(const QString& path)
        {
            const qsizetype near = std::min(m_end, m_next + kLookAhead);
            for (qsizetype at = m_next; at < near; ++at) {
                if (m_read.at(at).path == path) {
                    m_next = at + 1;
                    return at;
                }
            }
            if (++m_misses <= kMaxScans) {
                for (qsizetype at = m_begin; at < m_end; ++at) {
                    if (m_read.at(at).path == path) {
                        m_next = at + 1;
                        return at;
                    }
                }
                return -1;
            }
            if (m_byPath.isEmpty()) {
                m_byPath.reserve(m_end - m_begin);
                for (qsizetype at = m_begin; at < m_end; ++at) {
                    m_byPath.insert(m_read.at(at).path, at);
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
        const QList<Read>& m_read;
        qsizetype m_begin = 0;
        qsizetype m_end = 0;
        qsizetype m_next = 0;
        int m_misses = 0;
        QHash<QString, qsizetype> m_byPath;
    };

    // What the last read read and the values, place for place.
    QList<Read> m_read;
    QList<T> m_items;
};
