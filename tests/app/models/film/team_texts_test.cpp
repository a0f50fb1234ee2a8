/*
 * Checks what the team page shows: the controls a role opens and the wording around members, codes
 * and links. Access is worked out from the resolved team, while the texts are built from plain
 * values such as a role, a name or a count. Unknown or empty values get a neutral wording instead
 * of failing. The link subtitle depends on a time passed in, which keeps its result repeatable.
 */
#include <app/models/film/join_team_exception.h>
#include <app/models/film/team_page_access.h>
#include <app/models/film/team_texts.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamPageAccessTest, TheOwnerACoachAndAPlayerOfAJoinedTeamSeeWhatTheirRoleAllows)
{
    // The switcher follows the number of joined teams, the last value of each team, and not the
    // role: the owner gets it at 1 but not at 0. A coach sees the code and link cards but cannot
    // manage the code or revoke the link.
    const struct {
        const char* who;
        ResolvedTeam team;
        TeamPageAccess access;
    } cases[] = {
        {"owner, no joined teams", {u"T1"_s, u"T1"_s, u"Hawks"_s, true, u"owner"_s, 0},
         {.rename = true, .switcher = false, .codeCard = true, .manageCode = true, .linkCard = true,
          .revokeLink = true, .memberMenus = true}},
        {"owner with a joined team", {u"T1"_s, u"T1"_s, u"Hawks"_s, true, u"owner"_s, 1},
         {.rename = true, .switcher = true, .codeCard = true, .manageCode = true, .linkCard = true,
          .revokeLink = true, .memberMenus = true}},
        {"coach of a joined team", {u"T2"_s, u"T9"_s, u"Owls"_s, false, u"coach"_s, 1},
         {.rename = false, .switcher = true, .codeCard = true, .manageCode = false, .linkCard = true,
          .revokeLink = false, .memberMenus = false}},
        {"player of a joined team", {u"T2"_s, u"T9"_s, u"Owls"_s, false, u"player"_s, 2},
         {.rename = false, .switcher = true, .codeCard = false, .manageCode = false, .linkCard = false,
          .revokeLink = false, .memberMenus = false}},
        {"unknown role", {u"T2"_s, u"T9"_s, u"Owls"_s, false, u"scout"_s, 1},
         {.switcher = true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(teamPageAccess(c.team), c.access) << c.who;
    }
}

TEST(TeamTextsTest, RoleLabelsNamesAndMenuTexts)
{
    // An unknown role such as "Scout" is shown as it stands, but its removal title says "member".
    // An empty role is labelled "Member". The "(current)" mark appears on the entry that equals
    // the member's role, so for an owner neither entry has it.
    const struct {
        QString role;
        QString label;
        QString removeTitle;
        QString coachEntry;
        QString playerEntry;
    } cases[] = {
        {u"owner"_s, u"Owner"_s, u"Remove owner?"_s, u"Make coach"_s, u"Make player"_s},
        {u"coach"_s, u"Coach"_s, u"Remove coach?"_s, u"Coach (current)"_s, u"Make player"_s},
        {u"player"_s, u"Player"_s, u"Remove player?"_s, u"Make coach"_s, u"Player (current)"_s},
        {QString(), u"Member"_s, u"Remove member?"_s, u"Make coach"_s, u"Make player"_s},
        {u"Scout"_s, u"Scout"_s, u"Remove member?"_s, u"Make coach"_s, u"Make player"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(team_texts::roleLabel(c.role), c.label) << c.role.toStdString();
        EXPECT_EQ(team_texts::removeMemberTitle(c.role), c.removeTitle) << c.role.toStdString();
        EXPECT_EQ(team_texts::memberRoleEntry(u"coach"_s, c.role), c.coachEntry) << c.role.toStdString();
        EXPECT_EQ(team_texts::memberRoleEntry(u"player"_s, c.role), c.playerEntry) << c.role.toStdString();
    }
    EXPECT_EQ(team_texts::roleChangedText(u"Sam"_s, u"player"_s), u"Sam is now a player"_s);

    TeamMember member;
    member.uid = u"abcdefghij"_s;
    // The fallback name starts with "Player" for a player and "Coach" for a coach or an owner,
    // followed by the first six characters of the uid. A real name is trimmed and used without a
    // prefix.
    const struct {
        QString role;
        QString displayName;
        QString listed;
    } names[] = {
        {u"player"_s, QString(), u"Player abcdef"_s},
        {u"coach"_s, u"  "_s, u"Coach abcdef"_s},
        {u"owner"_s, QString(), u"Coach abcdef"_s},
        {u"player"_s, u" Sam Lee "_s, u"Sam Lee"_s},
    };
    for (const auto& c : names) {
        member.role = c.role;
        member.displayName = c.displayName;
        EXPECT_EQ(team_texts::memberName(member), c.listed) << c.role.toStdString();
    }
}

TEST(TeamTextsTest, HeaderSwitcherRowsAndJoinTexts)
{
    EXPECT_EQ(team_texts::teamDisplayName(QString()), u"My Team"_s);
    EXPECT_EQ(team_texts::teamDisplayName(u"Hawks"_s), u"Hawks"_s);
    // The flag tells the user's own team from a joined one, and it matters here because the name
    // is empty.
    EXPECT_EQ(team_texts::teamRowTitle(QString(), true), u"My Team"_s);
    EXPECT_EQ(team_texts::teamRowTitle(QString(), false), u"Team"_s);
    EXPECT_EQ(team_texts::teamRowTitle(u"Owls"_s, false), u"Owls"_s);
    // For the own team the role may be empty, as the subtitle says "Owner" without it.
    EXPECT_EQ(team_texts::teamRowSubtitle(true, QString(), true), u"Your team · Owner"_s);
    EXPECT_EQ(team_texts::teamRowSubtitle(false, u"player"_s, true), u"Player"_s);
    EXPECT_EQ(team_texts::teamRowSubtitle(false, u"coach"_s, true), u"Coach"_s);
    // The last flag is false for a team that can no longer be reached, and this outweighs the
    // role.
    EXPECT_EQ(team_texts::teamRowSubtitle(false, u"coach"_s, false), u"No longer available"_s);

    EXPECT_EQ(team_texts::joinPreviewTitle(QString()), u"Join the team as…"_s);
    EXPECT_EQ(team_texts::joinPreviewTitle(u"Hawks"_s), u"Join Hawks as…"_s);
    // "resource-exhausted" is not the same as "code-exhausted": it gets the general text that
    // "unknown" gets, so a user is not told that the code is used up.
    const struct {
        QString reason;
        QString text;
    } errors[] = {
        {u"invalid-code"_s, u"That code isn't valid. Check it with your head coach."_s},
        {u"code-exhausted"_s, u"This code has been used the maximum number of times."_s},
        {u"own-team"_s, u"That's your own team's code."_s},
        {u"unknown"_s, u"Couldn't join the team. Try again."_s},
        {u"resource-exhausted"_s, u"Couldn't join the team. Try again."_s},
    };
    for (const auto& c : errors) {
        EXPECT_EQ(team_texts::joinErrorText(c.reason), c.text) << c.reason.toStdString();
    }
    // The flag says that the user was already a member, and an empty team name is replaced by "the
    // team" or "that team".
    EXPECT_EQ(team_texts::joinedMessage(QString(), true), u"You're already on that team."_s);
    EXPECT_EQ(team_texts::joinedMessage(u"Owls"_s, true), u"You're already on Owls."_s);
    EXPECT_EQ(team_texts::joinedMessage(QString(), false), u"Joined the team."_s);
    EXPECT_EQ(team_texts::joinedMessage(u"Owls"_s, false), u"Joined Owls."_s);
}

TEST(TeamTextsTest, CodeUsageAndLinkSubtitles)
{
    // The text changes once the uses reach the maximum, so 34 of 35 still shows the count. At 40
    // of 35 it names the maximum and not the higher count.
    const struct {
        qint64 uses;
        qint64 maxUses;
        QString line;
    } usages[] = {
        {3, 35, u"3 of 35 uses · coaches enter it under Join a team."_s},
        {34, 35, u"34 of 35 uses · coaches enter it under Join a team."_s},
        {35, 35, u"All 35 uses spent — regenerate to invite more."_s},
        {40, 35, u"All 35 uses spent — regenerate to invite more."_s},
    };
    for (const auto& c : usages) {
        TeamCode code;
        code.code = u"K7MQ2P"_s;
        code.uses = c.uses;
        code.maxUses = c.maxUses;
        EXPECT_EQ(team_texts::codeUsageLine(code), c.line) << c.uses;
    }

    const platform::Timestamp now = platform::Timestamp::fromMSecs(1'000'000'000'000);
    // The LL suffix makes the product 64-bit, and a day is 86,400,000 milliseconds.
    const qint64 day = 24LL * 3600 * 1000;
    // The extra second puts the expiry just past a whole day or hour, and the text still names the
    // whole number. Upload counts are singular at 1 and plural at 0 and 2.
    const struct {
        std::optional<qint64> expiresInMs;
        qint64 uses;
        QString subtitle;
    } links[] = {
        {2 * day + 1000, 1, u"expires in 2 days · 1 upload"_s},
        {day + 1000, 0, u"expires in 1 day · 0 uploads"_s},
        {3 * 3600 * 1000 + 1000, 2, u"expires in 3 hours · 2 uploads"_s},
        {std::nullopt, 1, u"expired · 1 upload"_s},
    };
    for (const auto& c : links) {
        TeamUploadLink link;
        link.uses = c.uses;
        // A link without a value here keeps its expiry unset, which reads as expired.
        if (c.expiresInMs) {
            link.expiresAt = platform::Timestamp::fromMSecs(now.toMSecsSinceEpoch() + *c.expiresInMs);
        }
        EXPECT_EQ(team_texts::uploadLinkSubtitle(link, now), c.subtitle) << c.subtitle.toStdString();
    }
}
