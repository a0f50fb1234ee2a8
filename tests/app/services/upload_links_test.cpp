/*
 * Checks which route strings uploadTokenFromRoute takes as an upload address, and that it hands
 * back the bare token. One table drives the accepted and refused spellings; a route that is absent
 * altogether is checked after it.
 */
#include <app/services/upload_links.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kToken = u"abcDEF0123456789abcDEF0123456789"_s; // 32 letters and digits

} // namespace

TEST(UploadLinks, TokenOfAWholeUploadRoute)
{
    const struct {
        QString name;
        // When true, the answer must also equal kToken, without the slash or query that followed
        // it in the route.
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
        // EXPECT_EQ does not stop the test, so an empty answer must not be dereferenced here; the
        // remaining rows still run.
        if (c.matches && token) {
            EXPECT_EQ(*token, kToken);
        }
    }
    // No route at all is a different input from the empty string in the table's last row.
    EXPECT_EQ(uploadTokenFromRoute(std::nullopt), std::nullopt);
}
