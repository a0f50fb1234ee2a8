/*
 * Checks how team members are named, read from stored documents and given rights by role. A
 * document read fills absent keys with defaults but fails when a key holds a value of the wrong
 * kind. Rights follow from the role text, so the default role also decides what a member without a
 * stored role may do.
 */
#include <app/models/film/team.h>
#include <app/models/film/team_member.h>
#include <app/models/film/team_role.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamMember, NameOrFallbackAndInitials)
{
    TeamMember member;
    member.uid = u"abcdefgh"_s;
    // A name of spaces counts as missing, so the fallback takes the first six characters of the
    // uid, or all of a shorter one.
    member.displayName = u"   "_s;
    EXPECT_EQ(member.nameOrFallback(), u"Coach abcdef"_s);
    member.uid = u"abc"_s;
    EXPECT_EQ(member.nameOrFallback(), u"Coach abc"_s);
    member.displayName = u"  Ann Lee "_s;
    EXPECT_EQ(member.nameOrFallback(), u"Ann Lee"_s);

    // Initials come from the first and last word, so "ann lee smith" gives "AS". Tabs separate
    // words just as spaces do, and a blank name gives "?".
    const struct {
        QString name;
        QString initials;
    } cases[] = {
        {u"ann lee smith"_s, u"AS"_s}, {u"ann"_s, u"A"_s},       {QString(), u"?"_s},
        {u" \t "_s, u"?"_s},           {u"  bo\t  jo "_s, u"BJ"_s},
    };
    for (const auto& c : cases) {
        member.displayName = c.name;
        EXPECT_EQ(member.initials(), c.initials) << c.name.toStdString();
    }
    EXPECT_EQ(shortUid(u"abcdefgh"_s), u"abcdef"_s);
}

TEST(TeamMember, ReadsDefaultsAndRefusesKeysOfAnotherKind)
{
    // With no stored keys the uid comes from the document id and the role is "coach", which may
    // edit.
    const DocumentReadResult<TeamMember> bare = TeamMember::fromDoc(u"u1"_s, {}, u"T1"_s);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value().uid, u"u1"_s);
    EXPECT_EQ(bare.value().teamId, u"T1"_s);
    EXPECT_EQ(bare.value().role, u"coach"_s);
    EXPECT_TRUE(bare.value().canEdit());
    EXPECT_FALSE(bare.value().isOwner());
    EXPECT_EQ(bare.value().photoUrl, std::nullopt);
    EXPECT_EQ(bare.value().joinedAt, std::nullopt);

    // The stored uid "u2" takes precedence over the document id "u1".
    const QVariantMap stored{{u"uid"_s, u"u2"_s},
                             {u"role"_s, u"player"_s},
                             {u"displayName"_s, u"Ann"_s},
                             {u"photoUrl"_s, u"http://x/p.png"_s},
                             {u"joinedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(5))}};
    const DocumentReadResult<TeamMember> full = TeamMember::fromDoc(u"u1"_s, stored);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value().uid, u"u2"_s);
    EXPECT_FALSE(full.value().canEdit());
    EXPECT_EQ(full.value().photoUrl, std::optional<QString>(u"http://x/p.png"_s));
    EXPECT_EQ(full.value().joinedAt, std::optional<platform::Timestamp>(platform::Timestamp::fromMSecs(5)));

    // Reading a wrong kind as a default would hide it; a bad role, for instance, would turn into
    // "coach".
    EXPECT_FALSE(TeamMember::fromDoc(u"u1"_s, {{u"role"_s, 3}}).ok());
    EXPECT_FALSE(TeamMember::fromDoc(u"u1"_s, {{u"joinedAt"_s, u"yesterday"_s}}).ok());
    EXPECT_FALSE(Team::fromDoc(u"T1"_s, {{u"name"_s, true}}).ok());
    EXPECT_FALSE(Team::fromDoc(u"T1"_s, {{u"filmStorageHours"_s, u"ten"_s}}).ok());
    EXPECT_EQ(Team::fromDoc(u"T1"_s, {}).value().name, QString());
}

TEST(TeamMember, TeamOfAMemberPath)
{
    EXPECT_EQ(TeamMember::teamIdOfPath(u"teams/T1/members/u1"_s), u"T1"_s);
    EXPECT_EQ(TeamMember::teamIdOfPath(u"clubs/T1/members/u1"_s), QString());
    // The path has to be exactly a team's member, so one nested under a game gives no team.
    EXPECT_EQ(TeamMember::teamIdOfPath(u"teams/T1/games/g1/members/u1"_s), QString());
}

TEST(TeamRole, OwnersAndCoachesEditAndOnlyCoachAndPlayerAreAssignable)
{
    // An owner may edit, but the role cannot be handed out. Matching is case-sensitive, so "Coach"
    // has no rights.
    const struct {
        QString role;
        bool edits;
        bool assignable;
    } cases[] = {
        {u"owner"_s, true, false}, {u"coach"_s, true, true}, {u"player"_s, false, true}, {u"Coach"_s, false, false},
        {QString(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TeamRole::canEdit(c.role), c.edits) << c.role.toStdString();
        EXPECT_EQ(TeamRole::isAssignable(c.role), c.assignable) << c.role.toStdString();
    }
}
