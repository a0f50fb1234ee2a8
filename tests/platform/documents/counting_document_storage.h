#pragma once

#include <platform/documents/document_storage.h>

#include <atomic>
#include <memory>

namespace document_testing {

// A storage that counts what the engine reads from the storage under it, for tests that check
// how often a piece of work reads: documents loaded one by one and query reads (each a read of
// stored documents), and reads begun. Counters may be read from any thread.
class CountingDocumentStorage final : public platform::DocumentStorage {
public:
    struct Counts {
        std::atomic<int> documentReads = 0;
        std::atomic<int> readsBegun = 0;
    };

    CountingDocumentStorage(std::unique_ptr<platform::DocumentStorage> storage, std::shared_ptr<Counts> counts)
        : m_storage(std::move(storage)), m_counts(std::move(counts))
    {
    }

    void beginRead() override
    {
        ++m_counts->readsBegun;
        m_storage->beginRead();
    }
    void endRead() override { m_storage->endRead(); }
    std::optional<StoredRow> loadRow(const QString& path) override
    {
        ++m_counts->documentReads;
        return m_storage->loadRow(path);
    }
    void chooseAmongEqualities(platform::QueryPlanner::Plan& plan) override { m_storage->chooseAmongEqualities(plan); }
    void readCandidates(const platform::QueryPlanner::Plan& plan, const RowVisitor& visit) override
    {
        ++m_counts->documentReads;
        m_storage->readCandidates(plan, visit);
    }
    LastCommit beginCommit() override { return m_storage->beginCommit(); }
    void writeDocument(const Stored& document, qint64 commitMicros, qint64 sequence) override
    {
        m_storage->writeDocument(document, commitMicros, sequence);
    }
    void deleteDocument(const QString& path, const StoredRow& original,
                        const std::optional<QVariantMap>& originalFields) override
    {
        m_storage->deleteDocument(path, original, originalFields);
    }
    void recordChange(qint64 sequence, qint64 commitMicros, const QString& path) override
    {
        m_storage->recordChange(sequence, commitMicros, path);
    }
    void finishCommit(qint64 sequence, qint64 commitMicros, bool changed) override
    {
        m_storage->finishCommit(sequence, commitMicros, changed);
    }
    void abandonCommit() noexcept override { m_storage->abandonCommit(); }
    LastCommit lastCommit() override { return m_storage->lastCommit(); }
    ChangedPaths changesSince(qint64 sequence) override { return m_storage->changesSince(sequence); }
    bool externalDataChanged() override { return m_storage->externalDataChanged(); }
    bool wakeOnExternalChanges(std::function<void()> wake) override
    {
        return m_storage->wakeOnExternalChanges(std::move(wake));
    }

private:
    std::unique_ptr<platform::DocumentStorage> m_storage;
    std::shared_ptr<Counts> m_counts;
};

} // namespace document_testing
