/*
 * Checks the life of an upload link: its token is read from a route, its address is built from the
 * token, and its expiry is described and enforced. A route has to match as a whole before a token
 * comes out. Expiry is judged against a time passed in, and a link is usable while it is active
 * and not yet expired.
 */
#include <app/models/film/team_upload_link.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kToken = u"abcDEF0123456789abcDEF0123456789"_s; // 32 letters and digits

} // namespace

TEST(TeamUploadLink, TokenOfAWholeUploadRoute)
{
    // After the token one slash and then a query may follow. A line break fails even at the very
    // end, where a plain "$" in a regular expression could let it through. The rows ending in "-"
    // and "é" keep the length at 32, so it is the character that fails them.
    const struct {
        QString name;
        bool matches;
    } cases[] = {
        {u"/upload/"_s + kToken, true},
        {u"/upload/"_s + kToken + u"/"_s, true},
        {u"/upload/"_s + kToken + u"?a=b"_s, true},
        {u"/upload/"_s + kToken + u"/?a=b"_s, true},
        {u"/upload/"_s + kToken + u"/?"_s, true},
        {u"/upload/"_s + kToken.left(31), false},
        {u"/upload/"_s + kToken + u"X"_s, false},
        {u"/upload/"_s + kToken + u"\n"_s, false},
        {u"/upload/"_s + kToken + u"?a=b\n"_s, false},
        {u"/upload/"_s + kToken + u"?a\rb"_s, false},
        {u"/upload/"_s + kToken + u"//"_s, false},
        {u"/upload/"_s + kToken.left(31) + u"-"_s, false},
        {u"/upload/"_s + kToken.left(31) + u"é"_s, false},
        {u"/Upload/"_s + kToken, false},
        {u"x/upload/"_s + kToken, false},
        {u"/playbook"_s, false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        const std::optional<QString> token = uploadTokenFromRoute(c.name);
        EXPECT_EQ(token.has_value(), c.matches) << c.name.toStdString();
        // The second check keeps a failed match from being dereferenced, since EXPECT_EQ above
        // does not stop the test.
        if (c.matches && token) {
            EXPECT_EQ(*token, kToken);
        }
    }
    EXPECT_EQ(uploadTokenFromRoute(std::nullopt), std::nullopt);
}

TEST(TeamUploadLink, AddressOfALink)
{
    // The route sits behind the "#", and that part is what the token is read from again.
    EXPECT_EQ(uploadLinkUrl(u"https://app.example.com"_s, kToken), u"https://app.example.com/#/upload/"_s + kToken);
    EXPECT_EQ(uploadTokenFromRoute(u"/upload/"_s + kToken), kToken);
}

TEST(TeamUploadLink, ExpiryInDaysToTheNearestOrWholeHours)
{
    const platform::Timestamp now = platform::Timestamp::fromMSecs(1'700'000'000'000);
    const auto ahead = [&now](qint64 minutes) { return platform::Timestamp::fromMSecs(now.toMSecsSinceEpoch() + minutes * 60'000); };
    // Below 24 hours whole hours count, so 23 hours 59 minutes reads as 23. From 24 hours on, days
    // are rounded to the nearest: 2159 minutes is 1 day, but 2160, exactly a day and a half, is 2.
    const struct {
        qint64 minutesAhead;
        const char* text;
    } cases[] = {
        {59, "expires in under an hour"}, {60, "expires in 1 hour"},  {119, "expires in 1 hour"},
        {120, "expires in 2 hours"},      {23 * 60 + 59, "expires in 23 hours"}, {25 * 60, "expires in 1 day"},
        {48 * 60, "expires in 2 days"},   {0, "expires in under an hour"}, {-1, "expired"},
        // A link made a moment ago to last 7 days, and the same a day less an hour later.
        {7 * 24 * 60 - 1, "expires in 7 days"}, {6 * 24 * 60 + 23 * 60, "expires in 7 days"},
        {36 * 60 - 1, "expires in 1 day"}, {36 * 60, "expires in 2 days"}, {24 * 60, "expires in 1 day"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeLinkExpiry(ahead(c.minutesAhead), now), QString::fromLatin1(c.text)) << c.minutesAhead;
    }
    EXPECT_EQ(describeLinkExpiry(std::nullopt, now), u"expired"_s);
}

TEST(TeamUploadLink, ExpiredFromItsVeryMomentAndUsableOnlyWhileActive)
{
    const platform::Timestamp now = platform::Timestamp::fromMSecs(1'700'000'000'000);
    const auto at = [](qint64 ms) { return QVariant::fromValue(platform::Timestamp::fromMSecs(ms)); };
    // A link without an expiry counts as expired, and so does one that expires at this very
    // millisecond. Revoking does not make a link expired, just unusable, and an absent "active"
    // works like false.
    const struct {
        const char* name;
        QVariantMap data;
        bool expired;
        bool usable;
    } cases[] = {
        {"no expiry", {{u"active"_s, true}}, true, false},
        {"expiry now", {{u"active"_s, true}, {u"expiresAt"_s, at(now.toMSecsSinceEpoch())}}, true, false},
        {"a millisecond ahead", {{u"active"_s, true}, {u"expiresAt"_s, at(now.toMSecsSinceEpoch() + 1)}}, false, true},
        {"revoked", {{u"active"_s, false}, {u"expiresAt"_s, at(now.toMSecsSinceEpoch() + 1)}}, false, false},
        {"active absent", {{u"expiresAt"_s, at(now.toMSecsSinceEpoch() + 1)}}, false, false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, including one from the ASSERT below, which ends the whole
        // test.
        SCOPED_TRACE(c.name);
        const DocumentReadResult<TeamUploadLink> link = TeamUploadLink::fromDoc(kToken, c.data);
        ASSERT_TRUE(link.ok());
        EXPECT_EQ(link.value().isExpired(now), c.expired);
        EXPECT_EQ(link.value().isUsable(now), c.usable);
    }
    // An expiry given as a plain number fails the read instead of counting as absent.
    EXPECT_FALSE(TeamUploadLink::fromDoc(kToken, {{u"expiresAt"_s, 5}}).ok());
    EXPECT_FALSE(TeamUploadLink::fromDoc(kToken, {{u"teamName"_s, 5}}).ok());
}
