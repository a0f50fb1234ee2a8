#pragma once

#include <app/models/film/read_documents.h>

#include <platform/documents/document_snapshot.h>

#include <QHash>
#include <QList>
#include <QString>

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
        QHash<QString, Entry> next;
        next.reserve(documents.size());
        for (const platform::DocumentSnapshot& document : documents) {
            const auto cached = m_entries.constFind(document.path());
            if (document.version() != 0 && cached != m_entries.cend() && cached->version == document.version()) {
                items.append(cached->value);
                next.insert(document.path(), *cached);
                continue;
            }
            DocumentReadResult<T> read = readDocument<T>(document);
            if (!read.ok()) {
                return read.error();
            }
            items.append(std::move(read).value());
            if (document.version() != 0) {
                next.insert(document.path(), Entry{document.version(), items.constLast()});
            }
        }
        m_entries = std::move(next);
        return items;
    }

    // How many documents the last read kept (for tests).
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        qint64 version = 0;
        T value;
    };

    QHash<QString, Entry> m_entries;
};
