/*
 * Checks that the active team falls back to the user's own team unless a joined one is preferred,
 * and that the role decides editing.
 */
#include <app/models/film/resolved_team.h>
#include <app/models/film/team_context.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamContext, APreferenceCountsOnlyWhenItIsAJoinedTeam)
{
    const QStringList joined{u"J1"_s, u"J2"_s};
    // "X9" is not among the joined teams, so the preference is ignored, as an empty one is.
    const struct {
        std::optional<QString> preferred;
        QString active;
    } cases[] = {
        {std::nullopt, u"OWN"_s}, {u""_s, u"OWN"_s}, {u"OWN"_s, u"OWN"_s}, {u"J2"_s, u"J2"_s}, {u"X9"_s, u"OWN"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveActiveTeamId(joined, u"OWN"_s, c.preferred), c.active) << c.preferred.value_or(u"-"_s).toStdString();
    }
    ResolvedTeam resolved;
    resolved.role = u"player"_s;
    EXPECT_FALSE(resolved.canEdit());
    resolved.role = u"owner"_s;
    EXPECT_TRUE(resolved.canEdit());
}
