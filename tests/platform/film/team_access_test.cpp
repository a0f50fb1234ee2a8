#include <tests/platform/documents/document_test_support.h>

#include <platform/film/team_access.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::TeamAccess;

namespace {

struct CallerRoleCase {
    const char* uid;
    const char* teamId;
    TeamAccess::Role expected;
};

// The backend's functions judge a caller's place in a team by the same rule as the access rules:
// the team's ownerId wins over the member document, a member document without a role is a coach,
// an unknown role only reads, and anyone else (or an identifier that is no path segment) is no one.
class TeamAccessCallerTest : public ::testing::TestWithParam<CallerRoleCase> {};

TEST_P(TeamAccessCallerTest, RoleComesFromTheTeamAndMemberDocuments)
{
    const document_testing::TestDatabase db;
    db.seed(u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}});
    db.seed(u"teams/T1/members/owner"_s, {{u"role"_s, u"player"_s}});
    db.seed(u"teams/T1/members/coach"_s, {{u"role"_s, u"coach"_s}});
    db.seed(u"teams/T1/members/player"_s, {{u"role"_s, u"player"_s}});
    db.seed(u"teams/T1/members/norole"_s, {{u"uid"_s, u"norole"_s}});
    db.seed(u"teams/T1/members/guest"_s, {{u"role"_s, u"scout"_s}});
    db.seed(u"teams/T2/members/player"_s, {{u"role"_s, u"owner"_s}});

    const CallerRoleCase& row = GetParam();
    platform::Caller caller;
    caller.uid = QString::fromUtf8(row.uid);
    const TeamAccess::Role role = document_testing::valueOf(
        TeamAccess::roleOfCaller(db.admin(), caller, QString::fromUtf8(row.teamId)));
    EXPECT_EQ(role, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, TeamAccessCallerTest,
    ::testing::Values(CallerRoleCase{"owner", "T1", TeamAccess::Role::Owner},
                      CallerRoleCase{"coach", "T1", TeamAccess::Role::Coach},
                      CallerRoleCase{"player", "T1", TeamAccess::Role::Player},
                      CallerRoleCase{"norole", "T1", TeamAccess::Role::Coach},
                      CallerRoleCase{"guest", "T1", TeamAccess::Role::Reader},
                      CallerRoleCase{"stranger", "T1", TeamAccess::Role::None},
                      CallerRoleCase{"", "T1", TeamAccess::Role::None},
                      CallerRoleCase{"player", "T2", TeamAccess::Role::Owner},
                      CallerRoleCase{"coach", "T1/members", TeamAccess::Role::None},
                      CallerRoleCase{"coach", "", TeamAccess::Role::None}));

} // namespace
