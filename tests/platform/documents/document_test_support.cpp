#include "document_test_support.h"

#include <platform/documents/document_reference.h>

using namespace Qt::StringLiterals;
using platform::DocumentStore;

namespace document_testing {

bool succeeds(QCoro::Task<void> task, int timeoutMs)
{
    const auto outcome = documentOutcomeOf(std::move(task), timeoutMs);
    EXPECT_TRUE(outcome.done) << "the task did not finish";
    EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    return outcome.done && outcome.failure.isEmpty();
}

TestDatabase::TestDatabase() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_filePath = m_dir->filePath(u"documents.db"_s);
    reopen();
}

void TestDatabase::reopen()
{
    m_admin = DocumentStore();
    m_database.reset();
    QString error;
    m_database = platform::DocumentDatabase::open(m_filePath, &error);
    EXPECT_TRUE(m_database) << error.toStdString();
    m_admin = DocumentStore(m_database, {}, DocumentStore::Access::Privileged);
}

std::shared_ptr<platform::DocumentDatabase> TestDatabase::openAnother() const
{
    QString error;
    auto database = platform::DocumentDatabase::open(m_filePath, &error);
    EXPECT_TRUE(database) << error.toStdString();
    return database;
}

DocumentStore TestDatabase::storeFor(const QString& uid) const
{
    platform::Caller caller;
    caller.uid = uid;
    return DocumentStore(m_database, [caller] { return caller; });
}

QVariantMap TestDatabase::read(const QString& path) const
{
    return valueOf(m_admin.doc(path).get()).data();
}

bool TestDatabase::exists(const QString& path) const
{
    return valueOf(m_admin.doc(path).get()).exists();
}

void TestDatabase::seed(const QString& path, const QVariantMap& data) const
{
    ASSERT_TRUE(succeeds(m_admin.doc(path).set(data)));
}

} // namespace document_testing
