/*
 * Checks the strip that offers a newer build above the application's content: its wording, its
 * line breaking, when it shows and what its buttons do. A fixed feed supplies the manifest to a
 * real update check service, whose result decides whether the strip appears. The fake preferences
 * and the list of opened addresses belong to the fixture, so banners made one after another in a
 * test share them, as successive starts of the application would. The check runs asynchronously,
 * so tests wait for the strip before they touch it.
 */
#include <app/services/update_check_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/update_banner.h>

#include <platform/update/update_feed.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Answers one manifest text with status 200.
class FixedUpdateFeed final : public platform::UpdateFeed {
public:
    explicit FixedUpdateFeed(QByteArray body) : m_body(std::move(body)) {}
    QCoro::Task<platform::UpdateFeedAnswer> fetchManifest() override { co_return platform::UpdateFeedAnswer{200, m_body}; }

private:
    QByteArray m_body;
};

class UpdateBannerTest : public ::testing::Test {
protected:
    std::unique_ptr<UpdateBanner> makeBanner(QByteArray manifest, QString installed = u"41"_s)
    {
        UpdateBanner::Services services;
        // The factory gets its own copies of the manifest and the build, since it can run after
        // this method's arguments are gone. The store is passed by address because a dismissal
        // must be written to the shared one.
        platform::FakePreferencesStore* store = &preferences;
        services.makeService = [store, manifest, installed] {
            return std::make_unique<UpdateCheckService>(std::make_unique<FixedUpdateFeed>(manifest), *store, installed,
                                                        u"downloads.example.com"_s);
        };
        // Records the address in place of opening a browser and reports success.
        services.openUrl = [this](const QUrl& address) {
            opened.append(address);
            return true;
        };
        auto banner = std::make_unique<UpdateBanner>(new QLabel(u"screen"_s), std::move(services));
        banner->resize(900, 600);
        banner->show();
        return banner;
    }

    // Outlives the banners, which are local to each test body and hold a service that refers to
    // this store.
    platform::FakePreferencesStore preferences;
    QList<QUrl> opened;
};

} // namespace

TEST(UpdateBannerText, VersionAndNotes)
{
    EXPECT_EQ(UpdateBanner::stripText({u"2.1"_s, 42, u"https://h/x"_s, u"Faster sync."_s}),
              u"Gridwright 2.1 is available. Faster sync."_s);
    EXPECT_EQ(UpdateBanner::stripText({u"2.1"_s, 42, u"https://h/x"_s, QString()}), u"Gridwright 2.1 is available."_s);
    // An empty version is put in as it stands, which leaves two spaces in a row; empty notes, in
    // the case above, add no trailing space.
    EXPECT_EQ(UpdateBanner::stripText({QString(), 42, u"https://h/x"_s, QString()}), u"Gridwright  is available."_s);
}

TEST(UpdateBannerText, AtMostTwoLinesTheSecondCutWithAnEllipsis)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(14);
    const QString notes = u"Faster cloud sync and a new wristband layout for call sheets, with many small fixes across "
                          u"the playbook and the film room."_s;
    const QString text = UpdateBanner::stripText({u"2.1"_s, 42, u"https://h/x"_s, notes});
    const QFontMetrics metrics(font);
    // The text is too long for two lines at each of these widths, so the second line has to be cut
    // every time.
    for (const int width : {200, 320, 450}) {
        const QStringList lines = UpdateBanner::stripLines(text, font, width);
        ASSERT_EQ(lines.size(), 2) << width;
        // The first line is an unchanged beginning of the text; the ellipsis belongs to the last
        // line and must fit within the width too.
        EXPECT_TRUE(text.startsWith(lines.first())) << width;
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << width;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        }
    }
    // A text that fits is shown whole.
    EXPECT_EQ(UpdateBanner::stripLines(u"Gridwright 2.1 is available."_s, font, 600),
              QStringList{u"Gridwright 2.1 is available."_s});
}

TEST_F(UpdateBannerTest, WithoutAnOfferOnlyTheChildShows)
{
    // The manifest names the build that is already installed.
    std::unique_ptr<UpdateBanner> banner = makeBanner(R"({"build": 41, "url": "https://downloads.example.com/x"})");
    // Something that must not appear cannot be waited for, so pending work is run to its end
    // before looking.
    runUntilIdle();
    EXPECT_FALSE(banner->strip()->isVisible());
    // A hidden strip takes no room: the child fills the whole banner.
    EXPECT_EQ(banner->child()->geometry(), banner->rect());
}

TEST_F(UpdateBannerTest, LaterHidesTheStripAndRemembersTheBuild)
{
    std::unique_ptr<UpdateBanner> banner =
        makeBanner(R"({"build": 42, "url": "https://downloads.example.com/x.dmg", "version": "2.1", "notes": "Faster."})");
    ASSERT_TRUE(waitUntil([&] { return banner->strip()->isVisible(); }));
    EXPECT_EQ(banner->stripLabel()->text(), u"Gridwright 2.1 is available. Faster."_s);
    EXPECT_EQ(banner->stripLabel()->toolTip(), u"Gridwright 2.1 is available. Faster."_s);
    EXPECT_EQ(banner->strip()->objectName(), u"update-banner"_s);
    // The strip pushes the child down and does not cover it.
    EXPECT_LT(banner->strip()->geometry().bottom(), banner->child()->geometry().top());

    QTest::mouseClick(banner->downloadButton(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://downloads.example.com/x.dmg"_s)});
    // Opening the download does not count as dismissing, so the offer stays until Later is
    // pressed.
    EXPECT_TRUE(banner->strip()->isVisible());

    QTest::mouseClick(banner->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banner->strip()->isVisible(); }));
    // The dismissed build is stored as a 64-bit integer; the type matters for the comparison as
    // well as the number.
    EXPECT_EQ(preferences.contents().value(u"update_dismissed_build"_s), platform::PreferenceValue(qint64(42)));

    // The next start offers neither this build nor an older one, but a newer one.
    std::unique_ptr<UpdateBanner> again = makeBanner(R"({"build": 42, "url": "https://downloads.example.com/x"})");
    runUntilIdle();
    EXPECT_FALSE(again->strip()->isVisible());
    // Only builds up to the remembered one are held back: 43 is above the stored 42 and is offered
    // again.
    std::unique_ptr<UpdateBanner> newer = makeBanner(R"({"build": 43, "url": "https://downloads.example.com/y"})");
    EXPECT_TRUE(waitUntil([&] { return newer->strip()->isVisible(); }));
}

TEST_F(UpdateBannerTest, DownloadOpensNothingButAnHttpsAddressOnTheManifestHost)
{
    std::unique_ptr<UpdateBanner> banner = makeBanner(R"({"build": 42, "url": "https://downloads.example.com/x"})");
    ASSERT_TRUE(waitUntil([&] { return banner->strip()->isVisible(); }));
    // In turn: the right host without encryption, another host, a local file and text that is no
    // address. Each offer is handed straight to the controller, so the check made at download is
    // tested apart from the reading of the manifest.
    for (const QString& url : {u"http://downloads.example.com/x"_s, u"https://evil.example.net/x"_s,
                               u"file:///etc/passwd"_s, u"not an address"_s}) {
        EXPECT_TRUE(testing_support::runTask(banner->controller()->download({u"2.1"_s, 42, url, QString()})));
    }
    EXPECT_TRUE(opened.isEmpty());
}
