/*
 * Compares the flag and tackle flavours text by text. A table pairs a text member with the two
 * strings expected of it, and one loop reads that member from both objects. The empty-state text
 * takes an argument, so it is checked apart from the table.
 */
#include <app/models/playbook_flavor.h>

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PlaybookFlavorTest, TheTwoPlaybooksDifferOnlyWhereTheirFlavoursSay)
{
    const PlaybookFlavor flag = PlaybookFlavor::flag();
    const PlaybookFlavor tackle = PlaybookFlavor::tackle();
    EXPECT_EQ(PlaybookFlavor::forMode(AppMode::tackle).mode, AppMode::tackle);
    EXPECT_EQ(PlaybookFlavor::forMode(AppMode::flag).mode, AppMode::flag);
    const struct {
        // A pointer to a data member, which the loop applies to either object with .*; only a
        // plain QString member fits, not a function.
        QString PlaybookFlavor::*text;
        QString flagText;
        QString tackleText;
    } texts[] = {
        {&PlaybookFlavor::addTooltip, u"New Play or Formation"_s, u"New Tackle Play"_s},
        {&PlaybookFlavor::modeSwitchTooltip, u"Switch to Tackle Mode"_s, u"Switch to Flag Mode"_s},
        {&PlaybookFlavor::modeSwitchNotice, u"Switched to Tackle Mode"_s, u"Switched to Flag Mode"_s},
        {&PlaybookFlavor::searchHint, u"Search plays..."_s, u"Search tackle plays..."_s},
        {&PlaybookFlavor::emptyButtonText, u"Create New"_s, u"New Tackle Play"_s},
        {&PlaybookFlavor::contextEditText, u"Edit"_s, u"Edit Tackle Play"_s},
        {&PlaybookFlavor::optionsEditText, u"Edit Play"_s, u"Edit Tackle Play"_s},
        {&PlaybookFlavor::sportText, u"flag"_s, u"tackle"_s},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(flag.*t.text, t.flagText);
        EXPECT_EQ(tackle.*t.text, t.tackleText);
    }
    // Tackle gives the same words for both values, while flag changes its wording once a folder is
    // shown.
    for (const bool folderShown : {false, true}) {
        EXPECT_EQ(tackle.emptyStateText(folderShown), u"No tackle plays yet"_s);
    }
    EXPECT_EQ(flag.emptyStateText(false), u"No plays yet"_s);
    EXPECT_EQ(flag.emptyStateText(true), u"No plays in this folder"_s);
}
