/*
 * Checks the choices behind the formations and defenses tabs as plain function calls: columns,
 * card names, delete wording, what the star does and the fixed tab texts. Where an answer depends
 * on PlaybookTabKind, both kinds are asked and their differing results are set side by side.
 */
#include <app/models/playbook_tabs.h>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

TEST(PlaybookTabsTest, DecisionsWithoutAWindow)
{
    EXPECT_EQ(playbook_tabs::columnCount(600), 2);
    EXPECT_EQ(playbook_tabs::columnCount(601), 4);
    EXPECT_EQ(playbook_tabs::columnCount(320), 2);
    EXPECT_EQ(playbook_tabs::cardName(QString()), u"Untitled"_s);
    EXPECT_EQ(playbook_tabs::cardName(u"Trips"_s), u"Trips"_s);
    // The wording follows the kind: deleting a formation is announced as final, deleting a defense
    // as a move to Recently Deleted.
    EXPECT_EQ(playbook_tabs::deleteMessage(PlaybookTabKind::formations, u"Trips"_s),
              u"Delete \"Trips\"? This cannot be undone."_s);
    EXPECT_EQ(playbook_tabs::deleteMessage(PlaybookTabKind::formations, QString()),
              u"Delete \"\"? This cannot be undone."_s);
    EXPECT_EQ(playbook_tabs::deleteMessage(PlaybookTabKind::defenses, u"Cover 2"_s),
              u"Delete \"Cover 2\"? It will be moved to Recently Deleted."_s);

    using playbook_tabs::StarAction;
    // The star works as a toggle on the default: it clears when the play already is the default,
    // and sets when another play is or when there is none.
    const struct {
        std::optional<QString> defaultId;
        QString playId;
        StarAction star;
        bool formationDeletionClears;
    } cases[] = {
        {std::nullopt, u"a"_s, StarAction::setDefault, false},
        {u"a"_s, u"a"_s, StarAction::clearDefault, true},
        {u"b"_s, u"a"_s, StarAction::setDefault, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playbook_tabs::starAction(c.defaultId, c.playId), c.star) << c.playId.toStdString();
        EXPECT_EQ(playbook_tabs::deletionClearsDefault(PlaybookTabKind::formations, c.defaultId, c.playId),
                  c.formationDeletionClears);
        // For defenses the answer stays false even in the row where the deleted id equals the
        // default id.
        EXPECT_FALSE(playbook_tabs::deletionClearsDefault(PlaybookTabKind::defenses, c.defaultId, c.playId));
    }

    const playbook_tabs::TabTexts formations = playbook_tabs::textsFor(PlaybookTabKind::formations);
    const playbook_tabs::TabTexts defenses = playbook_tabs::textsFor(PlaybookTabKind::defenses);
    // The members must be listed in the same order as the expected strings, since the lists are
    // compared position by position.
    EXPECT_EQ(QStringList({formations.title, formations.addTooltip, formations.emptyTitle, formations.emptyHint,
                           formations.deleteTitle}),
              QStringList({u"Formations"_s, u"New Formation"_s, u"No formations yet"_s,
                           u"Tap + to create your first formation"_s, u"Delete Formation"_s}));
    EXPECT_EQ(QStringList({defenses.title, defenses.addTooltip, defenses.emptyTitle, defenses.emptyHint,
                           defenses.deleteTitle}),
              QStringList({u"Defenses"_s, u"New Defense"_s, u"No defenses yet"_s,
                           u"Tap + to create your first defense"_s, u"Delete Defense"_s}));
}
