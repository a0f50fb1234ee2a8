/*
 * Pins the choices DesignerRules makes from plain values: the formation label, the plays listed
 * for a folder, the play selected after a deletion, and the names shown when something is missing.
 * rulesPlay takes a canvas fixture play and sets only its id and name, so a test states just the
 * fields its rule depends on. The tests share no state and can run in any order.
 */
#include <app/models/designer_rules.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Play rulesPlay(const QString& id, const QString& name, PlayType type = PlayType::play)
{
    Play play = canvas_test::play(type);
    play.id = id;
    play.name = name;
    return play;
}

TEST(DesignerRulesTest, FormationLabelNamesTheFirstMatchOrBlank)
{
    // Two formations share the id f1, so expecting "Trips" proves that the first match wins. f2
    // has no name and must read as Untitled, not as an empty label.
    const QList<Play> formations = {rulesPlay(u"f1"_s, u"Trips"_s, PlayType::formation),
                                    rulesPlay(u"f2"_s, QString(), PlayType::formation),
                                    rulesPlay(u"f1"_s, u"Duplicate"_s, PlayType::formation)};
    struct Case {
        std::optional<QString> formationId;
        bool hasPlay;
        QString label;
    };
    const Case cases[] = {
        {u"f1"_s, true, u"Starting from: Trips"_s},  {u"f2"_s, true, u"Starting from: Untitled"_s},
        {u"gone"_s, true, u"Starting from: Blank"_s}, {std::nullopt, true, u"Starting from: Blank"_s},
        {u"f1"_s, false, u"Starting from: Blank"_s},
    };
    for (const Case& c : cases) {
        std::optional<Play> play;
        // In the last case the optional stays empty, so Blank is expected although f1 is a known
        // formation.
        if (c.hasPlay) {
            play = rulesPlay(u"p"_s, u"P"_s);
            play->formationId = c.formationId;
        }
        EXPECT_EQ(DesignerRules::formationLabel(play, formations), c.label);
    }
}

TEST(DesignerRulesTest, PlayListFollowsTheFolderListInPlaybookOrder)
{
    QList<Play> plays = {rulesPlay(u"a"_s, u"A"_s), rulesPlay(u"b"_s, u"B"_s), rulesPlay(u"c"_s, u"C"_s)};
    // The play's own folder field does not decide membership.
    plays[1].groupId = u"g"_s;
    PlayGroup group;
    group.id = u"g"_s;
    // The folder lists c before a, yet the result below is a, c: playIds decides who belongs, the
    // order of plays decides the sequence.
    group.playIds = {u"c"_s, u"a"_s};
    const auto ids = [](const QList<Play>& list) {
        QStringList result;
        for (const Play& p : list) {
            result.append(p.id);
        }
        return result;
    };
    EXPECT_EQ(ids(DesignerRules::playListFor(plays, {group}, std::nullopt)), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(ids(DesignerRules::playListFor(plays, {group}, u"g"_s)), (QStringList{u"a"_s, u"c"_s}));
    // An unknown folder gives an empty list, whereas no folder at all gives every play.
    EXPECT_TRUE(DesignerRules::playListFor(plays, {group}, u"missing"_s).isEmpty());
}

TEST(DesignerRulesTest, SuccessorIsTheNextPlayElseThePreviousElseNone)
{
    const QList<Play> list = {rulesPlay(u"a"_s, u"A"_s), rulesPlay(u"b"_s, u"B"_s), rulesPlay(u"c"_s, u"C"_s)};
    EXPECT_EQ(DesignerRules::successorAfterDeleting(list, u"a"_s)->id, u"b"_s);
    // c is the last entry, so the choice falls back to b before it.
    EXPECT_EQ(DesignerRules::successorAfterDeleting(list, u"c"_s)->id, u"b"_s);
    EXPECT_FALSE(DesignerRules::successorAfterDeleting({rulesPlay(u"a"_s, u"A"_s)}, u"a"_s).has_value());
    EXPECT_FALSE(DesignerRules::successorAfterDeleting(list, u"x"_s).has_value());
}

TEST(DesignerRulesTest, AvatarInitialAndNames)
{
    EXPECT_EQ(DesignerRules::avatarInitial(u"dana"_s, u"x@y.z"_s), u"D"_s);
    EXPECT_EQ(DesignerRules::avatarInitial(QString(), u"kim@y.z"_s), u"K"_s);
    EXPECT_EQ(DesignerRules::avatarInitial(std::nullopt, std::nullopt), u"G"_s);
    EXPECT_EQ(DesignerRules::barName(std::nullopt), u"NAME HERE (OPTIONAL)"_s);
    EXPECT_EQ(DesignerRules::barName(rulesPlay(u"a"_s, QString())), u"NAME HERE (OPTIONAL)"_s);
    // An unnamed play gives an empty portrait title and only a missing play gives the fixed text;
    // barName above treats both alike.
    EXPECT_EQ(DesignerRules::portraitTitle(rulesPlay(u"a"_s, QString())), QString());
    EXPECT_EQ(DesignerRules::portraitTitle(std::nullopt), u"Play Designer"_s);
    EXPECT_EQ(DesignerRules::defenseEntryName(rulesPlay(u"d"_s, QString(), PlayType::defense)), u"Untitled Defense"_s);
}

} // namespace
