// The save dialog's rules without a window: its texts, the tag limit, new tag names, the folder
// choice and where a dragged chip lands.

#include <app/models/save_play_dialog_model.h>

#include <tests/app/widgets/designer/tag_test_values.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using designer_test::names;
using designer_test::tag;
using DialogModel = SavePlayDialogModel;

namespace {

TEST(SavePlayDialogModelTest, TextsNameTheKindOfPlay)
{
    const struct {
        bool formation;
        bool defense;
        QString title;
        QString saved;
    } cases[] = {
        {false, false, u"Save Play"_s, u"Play saved successfully"_s},
        {true, false, u"Save Formation"_s, u"Formation saved successfully"_s},
        {false, true, u"Save Defense"_s, u"Play saved successfully"_s},
        {true, true, u"Save Defense"_s, u"Formation saved successfully"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogModel::title(c.formation, c.defense), c.title);
        EXPECT_EQ(DialogModel::savedMessage(c.formation), c.saved);
    }
    Play play(u"p"_s, LocalDateTime());
    play.name = u"Blast"_s;
    EXPECT_EQ(DialogModel::nameLine(false, false, play), u"Play: Blast"_s);
    EXPECT_EQ(DialogModel::nameLine(true, false, std::nullopt), u"Formation: Untitled"_s);
}

TEST(SavePlayDialogModelTest, AtMostFiveTagsAndTogglingRemovesEveryTagOfThatName)
{
    QList<PlayTag> tags;
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s}) {
        tags = DialogModel::toggled(tags, tag(name));
    }
    EXPECT_TRUE(DialogModel::canAddTag(tags));
    EXPECT_EQ(DialogModel::appliedText(tags), u"4/5 applied"_s);
    tags = DialogModel::toggled(tags, tag(u"E"_s));
    EXPECT_FALSE(DialogModel::canAddTag(tags));
    EXPECT_EQ(names(DialogModel::toggled(tags, tag(u"F"_s))), names(tags));
    // Two applied tags of one name go together.
    const QList<PlayTag> twice{tag(u"Run"_s, TagColor::red), tag(u"Pass"_s), tag(u"Run"_s, TagColor::green)};
    EXPECT_EQ(names(DialogModel::toggled(twice, tag(u"Run"_s))), QStringList{u"Pass"_s});
    EXPECT_EQ(DialogModel::appliedText(twice), u"3/5 applied"_s);
    EXPECT_EQ(DialogModel::appliedText({}), QString());
    // Applying takes the tag-order entry's colour.
    EXPECT_EQ(DialogModel::toggled({}, tag(u"RPO"_s, TagColor::purple)).at(0).color, TagColor::purple);
}

TEST(SavePlayDialogModelTest, NewTagNamesAreTrimmedAndBlankNamesMakeNoTag)
{
    EXPECT_EQ(DialogModel::newTag(u"  Trick  "_s, TagColor::orange)->name, u"Trick"_s);
    EXPECT_EQ(DialogModel::newTag(u"  Trick  "_s, TagColor::orange)->color, TagColor::orange);
    EXPECT_FALSE(DialogModel::newTag(u"    "_s, TagColor::yellow).has_value());
    EXPECT_FALSE(DialogModel::newTag(QString(), TagColor::yellow).has_value());
    EXPECT_EQ(DialogModel::newTag(u"12345678901234567890XYZ"_s, TagColor::red)->name.size(), DialogModel::kMaxTagNameLength);
}

TEST(SavePlayDialogModelTest, ChoosingTheChosenFolderAgainClearsTheChoice)
{
    std::optional<QString> chosen = DialogModel::toggledFolder(std::nullopt, u"g1"_s);
    EXPECT_EQ(chosen, u"g1"_s);
    chosen = DialogModel::toggledFolder(chosen, u"g2"_s);
    EXPECT_EQ(chosen, u"g2"_s);
    EXPECT_FALSE(DialogModel::toggledFolder(chosen, u"g2"_s).has_value());
    EXPECT_EQ(DialogModel::playCountText(1), u"1 plays"_s);
    EXPECT_EQ(DialogModel::playCountText(0), u"0 plays"_s);
}

TEST(SavePlayDialogModelTest, ADraggedChipLandsByTheRestingCentresItPassed)
{
    // Chips A, B, C, D resting at centres 10, 30, 50, 70.
    const QList<double> centres{10, 30, 50, 70};
    // A dragged past C: index 3 (A, B, C left of it) gives B, C, A, D.
    EXPECT_EQ(DialogModel::dropIndex(centres, 60), 3);
    EXPECT_TRUE(DialogModel::movesChip(0, 3, 4));
    // D dragged before A: index 0 gives D, A, B, C.
    EXPECT_EQ(DialogModel::dropIndex(centres, 2), 0);
    EXPECT_TRUE(DialogModel::movesChip(3, 0, 4));
    // Dropped on its own place: no move.
    EXPECT_EQ(DialogModel::dropIndex(centres, 35), 2);
    EXPECT_FALSE(DialogModel::movesChip(1, 2, 4));
    EXPECT_FALSE(DialogModel::movesChip(1, 1, 4));
    EXPECT_TRUE(DialogModel::movesChip(1, 4, 4));
    EXPECT_FALSE(DialogModel::movesChip(1, 5, 4));
}

} // namespace
