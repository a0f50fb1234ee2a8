// The failures a team server's answers stand for: its own {"code", "message", "details"}, or the
// code of the status when something on the way answered in its own words.

#include <remote/remote_error_answer.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(RemoteErrorAnswer, AnAnswerNamingItsCodeKeepsItAndAnyOtherGetsTheCodeOfItsStatus)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString code;
        QString field;
    };
    const Case cases[] = {
        {"the server's own failure", 400,
         R"({"code":"invalid-argument","message":"writes[1].kind: unknown","details":{"field":"writes[1].kind"}})",
         u"invalid-argument"_s, u"writes[1].kind"_s},
        {"an authentication code", 400, R"({"code":"wrong-password","message":"Wrong password","details":{}})",
         u"wrong-password"_s, {}},
        {"a proxy's page when the server is down", 502, "<html>Bad Gateway</html>", u"unavailable"_s, {}},
        {"a time-out on the way", 504, "", u"deadline-exceeded"_s, {}},
        {"a refused token without a body", 401, "", u"unauthenticated"_s, {}},
        {"an unknown status", 418, "teapot", u"internal"_s, {}},
        {"a code that is not text", 403, R"({"code":7})", u"permission-denied"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::BackendError error = remote::remote_error_answer::decode(c.status, c.body);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_EQ(error.details().value(u"field"_s).toString(), c.field);
    }
}

} // namespace
