/*
 * Runs UpdateCheckService against a scripted manifest feed and a fake preferences store, so no
 * case touches the network. The service gets the feed, the store, the installed build as text and
 * the host that downloads have to come from, and runTask drives its coroutines to an end. A check
 * comes back as two nested optionals: the outer one belongs to runTask, the inner one is the offer
 * itself.
 */
#include <app/services/update_check_service.h>

#include <platform/backend_error.h>
#include <platform/update/update_feed.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// A manifest host that answers what the test gave it, or fails like a dead connection.
class ScriptedUpdateFeed final : public platform::UpdateFeed {
public:
    // The counter belongs to the test because the feed is moved into the service and can't be
    // asked afterwards. It has to outlive the feed, so tests declare it before the service.
    ScriptedUpdateFeed(int status, QByteArray body, int* calls) : m_status(status), m_body(std::move(body)), m_calls(calls) {}

    QCoro::Task<platform::UpdateFeedAnswer> fetchManifest() override
    {
        // Counted before the throw, so that a failed fetch also shows up as one call.
        ++*m_calls;
        // A negative status stands for no connection. As this is a coroutine, the exception
        // reaches the service when it awaits the task.
        if (m_status < 0) {
            throw platform::BackendError(u"unavailable"_s, u"no route to host"_s);
        }
        co_return platform::UpdateFeedAnswer{m_status, m_body};
    }

private:
    int m_status;
    QByteArray m_body;
    int* m_calls;
};

// The build is a double so that a case can send a fraction such as 12.9, while 42 is still written
// without a decimal point. The url is pasted in unescaped, so it must not hold quotes or
// backslashes.
QByteArray manifestJson(double build, const char* url = "https://downloads.example.com/Gridwright-2.1.dmg")
{
    return QByteArray(R"({"build": )") + QByteArray::number(build, 'g', 17) + R"(, "url": ")" + url
           + R"(", "version": "2.1"})";
}

} // namespace

TEST(UpdateCheckService, OfferTable)
{
    // The rows that spoil the status or the url keep installed build 1 against manifest build 42
    // with nothing dismissed, so only the spoiled part can withhold the offer. The two 12.9 rows
    // belong together: it beats 11 but not 12, which a comparison of the raw fraction would let
    // through.
    const struct {
        const char* what;
        QString installed;
        std::optional<qint64> dismissed;
        int status;
        QByteArray body;
        std::optional<int> offered;
    } cases[] = {
        {"newer build", u"41"_s, std::nullopt, 200, manifestJson(42), 42},
        {"same build", u"42"_s, std::nullopt, 200, manifestJson(42), std::nullopt},
        {"older build", u"50"_s, std::nullopt, 200, manifestJson(42), std::nullopt},
        {"12.9 read as 12", u"11"_s, std::nullopt, 200, manifestJson(12.9), 12},
        {"12.9 read as 12, installed 12", u"12"_s, std::nullopt, 200, manifestJson(12.9), std::nullopt},
        {"installed not a number counts as 0", u"1.0.0"_s, std::nullopt, 200, manifestJson(1), 1},
        {"dismissed the same build", u"41"_s, 42, 200, manifestJson(42), std::nullopt},
        {"dismissed an older build", u"41"_s, 42, 200, manifestJson(43), 43},
        {"status other than 200", u"1"_s, std::nullopt, 404, manifestJson(42), std::nullopt},
        {"missing url", u"1"_s, std::nullopt, 200, R"({"build": 42})", std::nullopt},
        {"empty url", u"1"_s, std::nullopt, 200, manifestJson(42, ""), std::nullopt},
        {"http download", u"1"_s, std::nullopt, 200, manifestJson(42, "http://downloads.example.com/x.dmg"),
         std::nullopt},
        {"download on another host", u"1"_s, std::nullopt, 200, manifestJson(42, "https://evil.example.net/x.dmg"),
         std::nullopt},
        {"download on another port", u"1"_s, std::nullopt, 200,
         manifestJson(42, "https://downloads.example.com:8443/x.dmg"), std::nullopt},
        {"download with user info", u"1"_s, std::nullopt, 200,
         manifestJson(42, "https://me@downloads.example.com/x.dmg"), std::nullopt},
        {"host case differs", u"1"_s, std::nullopt, 200, manifestJson(42, "https://Downloads.Example.com/x.dmg"), 42},
        {"no connection", u"1"_s, std::nullopt, -1, QByteArray(), std::nullopt},
        {"not JSON", u"1"_s, std::nullopt, 200, "<html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each row keeps one row's dismissed build from hiding the offer in the
        // next.
        platform::FakePreferencesStore preferences;
        if (c.dismissed) {
            preferences.put(QString::fromLatin1(UpdateCheckService::kDismissedBuildKey), *c.dismissed);
        }
        int calls = 0;
        UpdateCheckService service(std::make_unique<ScriptedUpdateFeed>(c.status, c.body, &calls), preferences,
                                   c.installed, u"downloads.example.com"_s);
        const std::optional<std::optional<UpdateManifest>> offer = runTask(service.check());
        // Leaves the whole test on failure, as the lines below dereference the outer optional.
        ASSERT_TRUE(offer.has_value());
        // One fetch is expected in refused and failed rows too, which rules out a silent retry.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(offer->has_value() ? std::optional<int>((*offer)->build) : std::nullopt, c.offered);
    }
}

TEST(UpdateCheckService, WithoutAFeedNoCheckIsMade)
{
    platform::FakePreferencesStore preferences;
    // With a null feed the check still has to finish, and finishes without an offer.
    UpdateCheckService service(nullptr, preferences, u"1"_s, QString());
    const std::optional<std::optional<UpdateManifest>> offer = runTask(service.check());
    ASSERT_TRUE(offer.has_value());
    EXPECT_FALSE(offer->has_value());
}

TEST(UpdateCheckService, DismissingStoresTheBuildAndAFailedStoreIsIgnored)
{
    platform::FakePreferencesStore preferences;
    int calls = 0;
    UpdateCheckService service(std::make_unique<ScriptedUpdateFeed>(200, manifestJson(42), &calls), preferences, u"1"_s,
                               u"downloads.example.com"_s);
    const std::optional<UpdateManifest> offer = *runTask(service.check());
    ASSERT_TRUE(offer.has_value());
    EXPECT_TRUE(runTask(service.dismiss(*offer)));
    // The key is spelled out instead of taken from the constant, so a changed key fails here;
    // dismissals stored under the old key would no longer be found.
    EXPECT_EQ(preferences.contents().value(u"update_dismissed_build"_s), platform::PreferenceValue(qint64(42)));
    // The feed gives build 42 again, and now the stored dismissal alone holds the offer back.
    EXPECT_FALSE(runTask(service.check())->has_value());

    platform::FakePreferencesStore failing;
    failing.setFailAllWrites(true);
    // Dismissing needs no feed, so this service goes without one.
    UpdateCheckService other(nullptr, failing, u"1"_s, u"downloads.example.com"_s);
    EXPECT_TRUE(runTask(other.dismiss(*offer)));
}

// The whole text has to be a number that fits an int, otherwise the result is 0: a leading space,
// a trailing letter and 99999999999, which is above 2147483647, all end there.
TEST(UpdateCheckService, InstalledBuildNumbers)
{
    const struct {
        QString text;
        int number;
    } cases[] = {{u"41"_s, 41}, {u"0"_s, 0}, {u"1.0.0"_s, 0}, {u""_s, 0}, {u" 41"_s, 0}, {u"41a"_s, 0},
                 {u"99999999999"_s, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCheckService::installedBuildNumber(c.text), c.number) << c.text.toStdString();
    }
}
