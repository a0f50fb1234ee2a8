#pragma once

#include "document_snapshot.h"

#include <QList>

#include <functional>
#include <memory>

namespace platform {

// The documents a query returned, in the query's order. A cheap value: copies share one block
// holding the documents.
class QuerySnapshot {
public:
    // Takes the documents when the last copy of a snapshot ends, to free them where they were
    // made (the database's thread) rather than on the thread that read them.
    using Release = std::function<void(QList<DocumentSnapshot>&& documents)>;

    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<DocumentSnapshot> documents) : QuerySnapshot(std::move(documents), {}) {}
    QuerySnapshot(QList<DocumentSnapshot> documents, Release release)
        : m_block(std::make_shared<const Block>(std::move(documents), std::move(release)))
    {
    }

    const QList<DocumentSnapshot>& documents() const { return m_block ? m_block->documents : empty(); }
    qsizetype size() const { return documents().size(); }
    bool isEmpty() const { return documents().isEmpty(); }
    const DocumentSnapshot& at(qsizetype index) const { return documents().at(index); }
    auto begin() const { return documents().cbegin(); }
    auto end() const { return documents().cend(); }

private:
    struct Block {
        Block(QList<DocumentSnapshot> documents, Release release)
            : documents(std::move(documents)), release(std::move(release))
        {
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block()
        {
            if (release) {
                try {
                    release(std::move(documents));
                } catch (...) {
                    // Could not be handed over: freed here, as they would be without a release.
                }
            }
        }

        QList<DocumentSnapshot> documents;
        Release release;
    };

    static const QList<DocumentSnapshot>& empty()
    {
        static const QList<DocumentSnapshot> none;
        return none;
    }

    std::shared_ptr<const Block> m_block;
};

} // namespace platform
