/*
 * Checks that a join failure keeps one of three known reasons and reports any other tested message
 * as "unknown".
 */
#include <app/models/film/join_team_exception.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(JoinTeamException, PassesOnlyTheNamedReasons)
{
    // A null message ends as "unknown" just like "permission-denied" does, so reason() is never
    // empty for a message that carries nothing.
    const struct {
        QString message;
        QString reason;
    } cases[] = {
        {u"invalid-code"_s, u"invalid-code"_s},       {u"code-exhausted"_s, u"code-exhausted"_s},
        {u"own-team"_s, u"own-team"_s},               {u"permission-denied"_s, u"unknown"_s},
        {u"too-many-attempts"_s, u"unknown"_s},       {QString(), u"unknown"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinTeamException::fromMessage(c.message).reason(), c.reason) << c.message.toStdString();
    }
    EXPECT_EQ(JoinTeamException(u"own-team"_s).text(), u"JoinTeamException(own-team)"_s);
    EXPECT_STREQ(JoinTeamException(u"own-team"_s).what(), "JoinTeamException(own-team)");
}
