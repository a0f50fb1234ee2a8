// The update strip without widgets: the one check and the offer it finds, "later" storing the
// dismissed build and dropping the offer, "download" opening only an address it may open.

#include <app/controllers/update_banner_controller.h>
#include <app/services/update_check_service.h>

#include <platform/update/update_feed.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// Answers one manifest text with status 200, and counts the fetches.
class CountingUpdateFeed final : public platform::UpdateFeed {
public:
    // The count belongs to the caller and must outlive the feed. It can be read even though the
    // feed itself is handed over to the service.
    CountingUpdateFeed(QByteArray body, int* fetches) : m_body(std::move(body)), m_fetches(fetches) {}
    QCoro::Task<platform::UpdateFeedAnswer> fetchManifest() override
    {
        ++*m_fetches;
        co_return platform::UpdateFeedAnswer{200, m_body};
    }

private:
    QByteArray m_body;
    int* m_fetches;
};

// Connects the controller to a real UpdateCheckService, with a scripted feed, fake preferences and
// an opener that only records addresses. The callbacks capture this, so a harness must stay where
// it was built.
class UpdateBannerHarness {
public:
    explicit UpdateBannerHarness(QByteArray manifest)
    {
        UpdateBannerController::Services services;
        // The service is made when the controller asks for it, not here. Its build is 41, so a
        // manifest with build 42 is newer and one with 41 is not; the last argument is the host an
        // offer must point to.
        services.makeService = [this, manifest] {
            return std::make_unique<UpdateCheckService>(std::make_unique<CountingUpdateFeed>(manifest, &fetches),
                                                        preferences, u"41"_s, u"downloads.example.com"_s);
        };
        services.openUrl = [this](const QUrl& address) {
            opened.append(address);
            return true;
        };
        controller = std::make_unique<UpdateBannerController>(std::move(services));
    }

    // True only when both commands are enabled; false means that at least one is not.
    bool commandsEnabled() const
    {
        return controller->command(u"later"_s)->isEnabled() && controller->command(u"download"_s)->isEnabled();
    }

    platform::FakePreferencesStore preferences;
    QList<QUrl> opened;
    int fetches = 0;
    // Declared last and so destroyed first, while the preferences, the address list and the fetch
    // count used by its callbacks still exist.
    std::unique_ptr<UpdateBannerController> controller;
};

const QByteArray kUpdateOffer = R"({"build": 42, "url": "https://downloads.example.com/x.dmg", "version": "2.1"})";

} // namespace

TEST(UpdateBannerController, TheCheckUpdateOffersANewerBuildAndEnablesTheCommands)
{
    // One manifest is offered and three are refused: the same build as the running one, a newer
    // build on another host, and text that cannot be parsed.
    const struct {
        QByteArray manifest;
        bool offered;
    } cases[] = {
        {kUpdateOffer, true},
        {R"({"build": 41, "url": "https://downloads.example.com/x"})", false},
        {R"({"build": 43, "url": "https://elsewhere.example.net/x"})", false},
        {"not a manifest", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest.toStdString());
        UpdateBannerHarness h(c.manifest);
        EXPECT_FALSE(h.commandsEnabled());
        QSignalSpy offers(h.controller.get(), &UpdateBannerController::offerChanged);
        h.controller->start();
        ASSERT_TRUE(testing_support::waitUntil([&] { return h.fetches == 1; }));
        // The fetch is counted before its answer is handled. Without this wait the refused cases
        // could pass merely because nothing had been processed yet.
        runUntilIdle();
        EXPECT_EQ(h.controller->manifest().has_value(), c.offered);
        EXPECT_EQ(h.commandsEnabled(), c.offered);
        // A refused manifest must emit no signal at all, not one announcing an empty offer.
        EXPECT_EQ(offers.count(), c.offered ? 1 : 0);
        EXPECT_EQ(h.fetches, 1);
    }
}

TEST(UpdateBannerController, LaterDropsTheOfferAndStoresTheBuildWhenItCan)
{
    // A dismissal that cannot be stored still drops the offer; it comes back at the next start.
    for (const bool writesFail : {false, true}) {
        SCOPED_TRACE(writesFail ? "writes fail" : "writes succeed");
        UpdateBannerHarness h(kUpdateOffer);
        QStringList shown;
        QObject::connect(h.controller.get(), &ScreenController::messageRequested,
                         [&](const ScreenMessage& message) { shown.append(message.text); });
        h.controller->start();
        // The offer has to be there before the trigger, since a disabled QAction ignores it.
        ASSERT_TRUE(testing_support::waitUntil([&] { return h.controller->manifest().has_value(); }));
        h.preferences.setFailAllWrites(writesFail);
        h.controller->command(u"later"_s)->trigger();
        ASSERT_TRUE(testing_support::waitUntil([&] { return !h.controller->manifest().has_value(); }));
        const auto stored = h.preferences.contents().find(u"update_dismissed_build"_s);
        EXPECT_EQ(stored != h.preferences.contents().end(), !writesFail);
        // The check for the end is repeated because the expectation above does not stop the test,
        // and the iterator is dereferenced next.
        if (!writesFail && stored != h.preferences.contents().end()) {
            EXPECT_EQ(*stored, platform::PreferenceValue(qint64(42)));
        }
        EXPECT_FALSE(h.commandsEnabled());
        EXPECT_TRUE(h.opened.isEmpty());
        // Even a failed store stays silent: the strip goes away without a message.
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    }
}

TEST(UpdateBannerController, DownloadOpensOnlyAnHttpsAddressOnTheManifestHostAndKeepsTheOffer)
{
    UpdateBannerHarness h(kUpdateOffer);
    h.controller->start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return h.controller->manifest().has_value(); }));
    h.controller->command(u"download"_s)->trigger();
    runUntilIdle();
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl(u"https://downloads.example.com/x.dmg"_s)});
    EXPECT_TRUE(h.controller->manifest().has_value());

    h.opened.clear();
    // The first address has the right host but not https, the second https but another host; the
    // last two have neither. They are passed straight to download(), because the check would not
    // offer a manifest on a foreign host. The task still completes when nothing is opened.
    for (const QString& url : {u"http://downloads.example.com/x"_s, u"https://evil.example.net/x"_s,
                               u"file:///etc/passwd"_s, u"not an address"_s}) {
        EXPECT_TRUE(runTask(h.controller->download({u"2.1"_s, 42, url, QString()})));
    }
    EXPECT_TRUE(h.opened.isEmpty());
}

TEST(UpdateBannerController, WithoutAServiceNothingIsAsked)
{
    // Neither callback is set, so start() has nothing to make a service with and must return
    // without an offer.
    UpdateBannerController controller(UpdateBannerController::Services{});
    controller.start();
    runUntilIdle();
    EXPECT_FALSE(controller.manifest().has_value());
    EXPECT_FALSE(controller.command(u"later"_s)->isEnabled());
}
