#include <app/controllers/playbook/playbook_controller.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/models/json_codec.h>
#include <app/models/playbook_flavor.h>
#include <app/providers/play_provider.h>
#include <app/providers/playbook_store.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <memory>

using namespace Qt::StringLiterals;

// A big book opens with its first plays on screen while the rest is read, and nothing that changes
// plays starts from the part read so far.
namespace {
namespace first_plays_test {

// The SQLite store with its whole reads of lists held until the test opens them; the head of a
// list reads through at once.
class HeldWholeReads final : public platform::PreferencesStore {
public:
    explicit HeldWholeReads(const QString& path) : m_inner(path), m_gate(std::make_shared<QPromise<void>>())
    {
        m_gate->start();
    }
    ~HeldWholeReads() override
    {
        if (m_holding) {
            // A test that failed before opening: the held read must never resume into this
            // store once it is gone, so its gate is left closed for good.
            new std::shared_ptr<QPromise<void>>(m_gate);
        }
    }

    QCoro::Task<std::optional<platform::PreferenceValue>> value(QString key) override
    {
        return m_inner.value(std::move(key));
    }
    QCoro::Task<void> setValue(QString key, platform::PreferenceValue value) override
    {
        return m_inner.setValue(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return m_inner.remove(std::move(key)); }
    QCoro::Task<void> writeBatch(QList<platform::PreferenceChange> changes) override
    {
        return m_inner.writeBatch(std::move(changes));
    }
    QCoro::Task<QStringList> keys() override { return m_inner.keys(); }
    QCoro::Task<bool> replaceListElement(QString key, platform::ListElementChange change) override
    {
        return m_inner.replaceListElement(std::move(key), std::move(change));
    }
    QCoro::Task<platform::TextRead> readJsonList(QString key, platform::TextReader read,
                                                 platform::ElementsReader readElements) override
    {
        if (m_holding) {
            QFuture<void> opened = m_gate->future();
            co_await opened;
        }
        co_return co_await m_inner.readJsonList(std::move(key), std::move(read), std::move(readElements));
    }
    QCoro::Task<bool> readJsonListHead(QString key, qsizetype count, platform::ElementsReader readHead) override
    {
        return m_inner.readJsonListHead(std::move(key), count, std::move(readHead));
    }

    void open()
    {
        m_holding = false;
        m_gate->finish();
    }

private:
    platform::SqlitePreferencesStore m_inner;
    std::shared_ptr<QPromise<void>> m_gate;
    bool m_holding = true;
};

constexpr int kBook = 300;

QString idOf(int index)
{
    return u"play-%1"_s.arg(index, 4, 10, QChar(u'0'));
}

// The plays among the items known so far, as the playbook grid lists them.
QList<Play> playsSoFar(const ModePlaybook& library)
{
    QList<Play> plays;
    for (const Play& item : library.itemsSoFar()) {
        if (item.type == PlayType::play) {
            plays.append(item);
        }
    }
    return plays;
}

class PlaybookFirstPlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const LocalDateTime now = LocalDateTime::now(m_clock);
        platform::JsonListElements elements;
        for (int i = 0; i < kBook; ++i) {
            Play play(idOf(i), now);
            play.name = u"Play %1"_s.arg(i);
            // Every tenth item is a formation, which the grid's list leaves out.
            play.type = i % 10 == 9 ? PlayType::formation : PlayType::play;
            elements.append(encodeJson(play));
        }
        platform::SqlitePreferencesStore writer(path());
        QList<platform::PreferenceChange> changes;
        changes.append(platform::PreferenceChange::ofList(u"plays"_s, elements));
        ASSERT_TRUE(testing_support::runTask(writer.writeBatch(std::move(changes))));
    }

    QString path() const { return m_dir.filePath(u"preferences.sqlite"_s); }

    QTemporaryDir m_dir;
    platform::FakeClock m_clock;
    platform::SequentialUuidSource m_uuids;
};

TEST_F(PlaybookFirstPlaysTest, TheFirstStoredPlaysShowWhileTheWholeBookIsReadThenTheWholeBook)
{
    HeldWholeReads store(path());
    PlayProvider provider(store, m_clock, m_uuids);
    ModePlaybook& flag = provider.library(AppMode::flag);
    QCoro::Task<void> loading = provider.init();

    ASSERT_TRUE(testing_support::waitUntil([&] { return !playsSoFar(flag).isEmpty(); }));
    EXPECT_TRUE(flag.isLoadingPlays());
    // The head: the first stored items in stored order, the plays among them shown.
    const QList<Play> shown = playsSoFar(flag);
    ASSERT_EQ(shown.size(), PlaybookStore::kHeadItems - PlaybookStore::kHeadItems / 10);
    EXPECT_EQ(shown.first().id, idOf(0));
    EXPECT_EQ(shown.at(9).id, idOf(10));
    EXPECT_EQ(flag.itemsSoFar().size(), PlaybookStore::kHeadItems);
    // Nothing of the book is known as the book yet: what is counted, printed or exported waits.
    EXPECT_TRUE(flag.plays().isEmpty());
    EXPECT_TRUE(flag.items().isEmpty());
    EXPECT_TRUE(provider.playbook(AppMode::flag).plays.isEmpty());
    // The screen's grid shows them, and no count until the whole book is in: the head is not
    // the book.
    PlaybookController::Dependencies dependencies;
    dependencies.library = &flag;
    PlaybookController controller(PlaybookFlavor::forMode(AppMode::flag), std::move(dependencies));
    EXPECT_EQ(controller.plays()->rowCount(), shown.size());
    EXPECT_EQ(controller.countText(), QString());
    EXPECT_EQ(controller.allPlaysCountText(), QString());
    EXPECT_FALSE(controller.showsEmptyState());

    store.open();
    ASSERT_TRUE(testing_support::runTask(std::move(loading)));
    EXPECT_FALSE(flag.isLoadingPlays());
    EXPECT_EQ(flag.items().size(), kBook);
    EXPECT_EQ(flag.itemsSoFar().size(), kBook);
    EXPECT_EQ(flag.plays().size(), kBook - kBook / 10);
    EXPECT_EQ(playsSoFar(flag).size(), kBook - kBook / 10);
    EXPECT_TRUE(provider.playbook(AppMode::tackle).plays.isEmpty());
    EXPECT_EQ(controller.plays()->rowCount(), kBook - kBook / 10);
    EXPECT_EQ(controller.countText(), u"270 items"_s);
    EXPECT_EQ(controller.allPlaysCountText(), u"270"_s);
}

TEST_F(PlaybookFirstPlaysTest, APlayOpenedFromTheFirstPlaysIsSavedIntoTheWholeBook)
{
    HeldWholeReads store(path());
    {
        PlayProvider provider(store, m_clock, m_uuids);
        ModePlaybook& flag = provider.library(AppMode::flag);
        QCoro::Task<void> loading = provider.init();
        ASSERT_TRUE(testing_support::waitUntil([&] { return !playsSoFar(flag).isEmpty(); }));

        // The coach opens the fourth play at once and saves a new name while the book is read.
        flag.open(playsSoFar(flag).at(3));
        provider.setPlayName(u"Renamed"_s);
        QCoro::Task<void> saving = provider.saveCurrentPlay();
        // The save has had its chance to run ahead of the book.
        EXPECT_FALSE(testing_support::waitUntil([] { return false; }, 50));

        store.open();
        ASSERT_TRUE(testing_support::runTask(std::move(loading)));
        ASSERT_TRUE(testing_support::runTask(std::move(saving)));
        ASSERT_EQ(flag.items().size(), kBook);
        EXPECT_EQ(flag.items().at(3).name, u"Renamed"_s);
    }
    // What is stored is the whole book with the one change.
    platform::SqlitePreferencesStore reader(path());
    PlayProvider reopened(reader, m_clock, m_uuids);
    ASSERT_TRUE(testing_support::runTask(reopened.init()));
    const QList<Play> items = reopened.library(AppMode::flag).items();
    ASSERT_EQ(items.size(), kBook);
    EXPECT_EQ(items.at(3).id, idOf(3));
    EXPECT_EQ(items.at(3).name, u"Renamed"_s);
    EXPECT_EQ(items.at(4).name, u"Play 4"_s);
}

} // namespace first_plays_test
} // namespace
