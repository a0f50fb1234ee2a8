#include <app/services/local_takes.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"film_local_takes_v1"_s;

class LocalTakesTest : public ::testing::Test {
protected:
    LocalTakes& takes()
    {
        if (!m_takes) {
            m_takes = std::make_unique<LocalTakes>(store, [this](const QString& path) { return files.contains(path); });
        }
        return *m_takes;
    }
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(store.storedString(kKey).value_or(QString()).toUtf8()).object();
    }

    platform::FakePreferencesStore store;
    QSet<QString> files;
    std::unique_ptr<LocalTakes> m_takes;
};

TEST_F(LocalTakesTest, RememberedPathsAreStoredWholeAndForgotten)
{
    files = {u"/takes/a.mp4"_s, u"/takes/b.mp4"_s};
    ASSERT_TRUE(testing_support::runTask(takes().remember(u"k1"_s, u"/takes/a.mp4"_s)));
    ASSERT_TRUE(testing_support::runTask(takes().remember(u"k2"_s, u"/takes/b.mp4"_s)));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/takes/a.mp4"_s}, {u"k2"_s, u"/takes/b.mp4"_s}}));
    EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k2"_s)), std::optional<QString>(u"/takes/b.mp4"_s));

    store.clearWrites();
    ASSERT_TRUE(testing_support::runTask(takes().forget(u"unknown"_s)));
    EXPECT_TRUE(store.writes().isEmpty());
    ASSERT_TRUE(testing_support::runTask(takes().forget(u"k1"_s)));
    EXPECT_EQ(stored(), QJsonObject({{u"k2"_s, u"/takes/b.mp4"_s}}));
}

TEST_F(LocalTakesTest, ATakeWhoseFileIsGoneIsForgottenWhenAskedFor)
{
    store.put(kKey, u"{\"k1\":\"/takes/a.mp4\",\"k2\":\"/takes/b.mp4\",\"k3\":\"/takes/c.mp4\"}"_s);
    files = {u"/takes/a.mp4"_s, u"/takes/c.mp4"_s};
    const auto found = testing_support::runTask(takes().pathsFor({u"k3"_s, u"k2"_s, u"k1"_s, u"k9"_s}));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (QMap<QString, QString>{{u"k1"_s, u"/takes/a.mp4"_s}, {u"k3"_s, u"/takes/c.mp4"_s}}));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/takes/a.mp4"_s}, {u"k3"_s, u"/takes/c.mp4"_s}}));
}

TEST_F(LocalTakesTest, ABadStoredValueReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    for (const QString& bad : {u"[\"/takes/a.mp4\"]"_s, u"{\"k1\": 5}"_s, u"not json"_s}) {
        m_takes.reset();
        store.put(kKey, bad);
        files = {u"/takes/a.mp4"_s};
        EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k1"_s)), std::optional<std::optional<QString>>(std::optional<QString>()));
        ASSERT_TRUE(testing_support::runTask(takes().remember(u"k2"_s, u"/takes/a.mp4"_s)));
        EXPECT_EQ(stored(), QJsonObject({{u"k2"_s, u"/takes/a.mp4"_s}})) << bad.toStdString();
    }
    m_takes.reset();
    store.setFailAllReads(true);
    EXPECT_EQ(testing_support::runTask(takes().pathFor(u"k2"_s)), std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(LocalTakesTest, OperationsStartedTogetherKeepEachOthersChanges)
{
    files = {u"/a"_s, u"/b"_s};
    auto first = takes().remember(u"k1"_s, u"/a"_s);
    auto second = takes().remember(u"k2"_s, u"/b"_s);
    ASSERT_TRUE(testing_support::runTask(std::move(first)));
    ASSERT_TRUE(testing_support::runTask(std::move(second)));
    EXPECT_EQ(stored(), QJsonObject({{u"k1"_s, u"/a"_s}, {u"k2"_s, u"/b"_s}}));
}

} // namespace
