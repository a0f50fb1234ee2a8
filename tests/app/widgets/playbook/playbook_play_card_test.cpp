// The play card as a coach meets it: what its header shows, how taps, long presses and right
// clicks reach its owner in and out of edit mode, and its look when checked.

#include <app/widgets/playbook/playbook_play_card.h>

#include <app/render/box_shadow_cache.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/tag_pill.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Play cardPlay(const QStringList& tagNames)
{
    Play play(u"card-play"_s, LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
    play.name = u"Slant Left"_s;
    for (const QString& name : tagNames) {
        play.tags.append(PlayTag{name, TagColor::yellow});
    }
    return play;
}

class PlaybookPlayCardTest : public ::testing::Test {
protected:
    PlaybookPlayCard* makeCard(const QStringList& tags)
    {
        auto* card = new PlaybookPlayCard(cardPlay(tags), &shadows, window.window());
        card->setGeometry(20, 20, 220, 220);
        card->show();
        card->onTap = [this] { ++taps; };
        card->onLongPress = [this] { ++longPresses; };
        card->onSecondaryTap = [this](QPoint at) { secondaryAt.append(at); };
        testing_support::runUntilIdle();
        return card;
    }

    // Declared before the window, so that it outlives the cards.
    BoxShadowCache shadows;
    KitTestWindow window{Brightness::light, {500, 300}};
    int taps = 0;
    int longPresses = 0;
    QList<QPoint> secondaryAt;
};

} // namespace

TEST_F(PlaybookPlayCardTest, ThePillShowsTheFirstOwnTagOnly)
{
    PlaybookPlayCard* untagged = makeCard({});
    EXPECT_TRUE(untagged->pillRect().isNull());
    EXPECT_EQ(untagged->nameRect().right(), untagged->width() - 3);
    PlaybookPlayCard* tagged = makeCard({u"Pass"_s, u"Run"_s});
    ASSERT_FALSE(tagged->pillRect().isNull());
    EXPECT_EQ(tagged->pillRect().size(), TagPill::pillSize(u"Pass"_s));
    EXPECT_LT(tagged->nameRect().right(), tagged->pillRect().left());
    // The preview sits 4 below the 24-pixel header, the thumbnail inside its 1-pixel border.
    EXPECT_EQ(tagged->previewRect().top(), PlaybookPlayCard::kHeaderHeight + PlaybookPlayCard::kHeaderGap);
    EXPECT_EQ(tagged->thumbnailRect(), tagged->previewRect().adjusted(1, 1, -1, -1));
    tagged->setSelected(true);
    EXPECT_EQ(tagged->thumbnailRect(), tagged->previewRect().adjusted(2, 2, -2, -2));
}

TEST_F(PlaybookPlayCardTest, GesturesReachTheOwnerOnlyWhereTheyMayOpenSomething)
{
    PlaybookPlayCard* card = makeCard({});
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(card, Qt::RightButton, {}, QPoint(30, 60));
    ASSERT_EQ(secondaryAt.size(), 1);
    EXPECT_EQ(secondaryAt.first(), card->mapToGlobal(QPoint(30, 60)));
    // A press held past the platform's interval is a long press, and its release is no tap.
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(testing_support::waitUntil([&] { return longPresses == 1; }));
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(taps, 1);

    card->setEditMode(true);
    QTest::mouseClick(card, Qt::RightButton, {}, QPoint(30, 60));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(secondaryAt.size(), 1);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 2);
}

TEST_F(PlaybookPlayCardTest, CheckedCardsInEditModeLookChecked)
{
    PlaybookPlayCard* plain = makeCard({u"Pass"_s});
    PlaybookPlayCard* checked = makeCard({u"Run"_s});
    checked->move(260, 20);
    plain->setEditMode(true);
    checked->setEditMode(true);
    checked->setSelected(true);
    testing_support::runUntilIdle();
    const QImage image = window.window()->grab().toImage();
    image.save(render_test::galleryDir() + u"/playbook_cards_edit_mode.png"_s);
    const QColor primary = AppTheme::light().colors.primary;
    // The checked card's border is the primary colour; the plain card's is light grey.
    const QRect preview = checked->previewRect().translated(checked->pos());
    EXPECT_EQ(image.pixelColor(preview.center().x(), preview.top()).name(), primary.name());
    const QRect plainPreview = plain->previewRect().translated(plain->pos());
    EXPECT_EQ(image.pixelColor(plainPreview.center().x(), plainPreview.top()).name(), QColor::fromRgba(0xFFE0E0E0).name());
}
