#include <app/widgets/designer/tutorial_overlay.h>

#include <tests/app/widgets/designer/designer_test_fixture.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QAbstractButton>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

class TutorialOverlayTest : public designer_test::WindowFixture {
protected:
    TutorialOverlayTest() : WindowFixture(Brightness::dark, {1000, 700})
    {
        canvas_test::StoreFixture::open(canvas_test::play());
        provider.addPlayer({0.5, 0.5});
        target = new QWidget(page);
        target->setGeometry(100, 100, 60, 40);
        target->show();
        keys.attach(TutorialKeys::Anchor::player, target);
        auto timer = std::make_unique<ManualTimerSource>();
        retries = timer.get();
        overlay = new TutorialOverlay(provider, &keys, [this] { ++finished; },
                                      TutorialOverlay::Options{.retryTimer = std::move(timer), .fadeMs = 10}, page);
        overlay->setGeometry(page->rect());
        overlay->show();
        testing_support::runUntilIdle();
    }

    QString title() const { return overlay->findChild<QLabel*>(u"tutorialTitle"_s)->text(); }
    void pressNamed(const QString& name) { click(overlay->card()->findChild<QWidget*>(name)); }

    TutorialKeys keys;
    QWidget* target = nullptr;
    ManualTimerSource* retries = nullptr;
    TutorialOverlay* overlay = nullptr;
    int finished = 0;
};

TEST_F(TutorialOverlayTest, StepsMoveOnWhenTheStoreShowsTheAction)
{
    EXPECT_EQ(overlay->steps().size(), TutorialOverlay::kStepCount);
    EXPECT_EQ(title(), u"Welcome to Gridwright!"_s);
    EXPECT_EQ(overlay->card()->findChild<QWidget*>(u"tutorialBack"_s), nullptr);
    pressNamed(u"tutorialNext"_s);
    EXPECT_EQ(overlay->currentStep(), 1);
    testing_support::runUntilIdle();
    // The player tool button is measured and spotlit.
    ASSERT_TRUE(overlay->targetRect().has_value());
    EXPECT_EQ(*overlay->targetRect(), QRect(100, 100, 60, 40));
    EXPECT_EQ(overlay->card()->findChild<QWidget*>(u"tutorialNext"_s), nullptr);

    provider.setTool(EditorTool::addPlayer);
    testing_support::runUntilIdle();
    EXPECT_EQ(overlay->currentStep(), 2);
    // The player already on the field does not count.
    EXPECT_EQ(overlay->baseline(TutorialOverlay::Counted::players), 1);
    provider.addPlayer({0.3, 0.3});
    testing_support::runUntilIdle();
    EXPECT_EQ(overlay->currentStep(), 3);
    // Entering the selection step picks the select tool.
    EXPECT_EQ(provider.currentTool(), EditorTool::select);
}

TEST_F(TutorialOverlayTest, AMissingTargetRetriesEvery250ms)
{
    pressNamed(u"tutorialNext"_s);
    keys.attach(TutorialKeys::Anchor::player, nullptr);
    target->hide();
    overlay->prev();
    overlay->next();
    testing_support::runUntilIdle();
    EXPECT_FALSE(overlay->targetRect().has_value());
    EXPECT_EQ(retries->delayMs(), TutorialOverlay::kRetryMs);
    target->show();
    keys.attach(TutorialKeys::Anchor::player, target);
    retries->advanceMs(TutorialOverlay::kRetryMs);
    testing_support::runUntilIdle();
    EXPECT_TRUE(overlay->targetRect().has_value());
}

TEST_F(TutorialOverlayTest, AKeyThatMovesToAControlBuiltAnewIsMeasuredAgain)
{
    pressNamed(u"tutorialNext"_s);
    testing_support::runUntilIdle();
    ASSERT_EQ(overlay->targetRect(), std::optional<QRect>(QRect(100, 100, 60, 40)));
    // As a toolbar builds its controls anew after an edit, elsewhere.
    auto* rebuilt = new QWidget(page);
    rebuilt->setGeometry(300, 200, 80, 30);
    rebuilt->show();
    keys.attach(TutorialKeys::Anchor::player, rebuilt);
    delete target;
    testing_support::runUntilIdle();
    EXPECT_EQ(overlay->targetRect(), std::optional<QRect>(QRect(300, 200, 80, 30)));
}

TEST_F(TutorialOverlayTest, SkipFadesOutAndFinishesOnce)
{
    pressNamed(u"tutorialSkip"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished > 0; }));
    overlay->finish();
    testing_support::runUntilIdle();
    EXPECT_EQ(finished, 1);
}

TEST_F(TutorialOverlayTest, LastStepReadsGetStarted)
{
    for (int i = 0; i < TutorialOverlay::kStepCount - 1; ++i) {
        overlay->next();
    }
    testing_support::runUntilIdle();
    EXPECT_EQ(title(), u"You're Ready!"_s);
    auto* button = overlay->card()->findChild<QAbstractButton*>(u"tutorialNext"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Get Started"_s);
    click(button);
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished == 1; }));
}

struct PlacementCase {
    QSize window;
    std::optional<QRect> target;
    int cardHeight;
    QPoint expected;
};

TEST(TutorialCardPlacementTest, FollowsTheLayoutAndTheTarget)
{
    const PlacementCase cases[] = {
        // No target: centred.
        {{1000, 700}, std::nullopt, 200, {330, 250}},
        // Wide, small target with room at its right.
        {{1000, 700}, QRect(100, 300, 50, 40), 150, {166, 200}},
        // Wide, big target: inside it, near its top left.
        {{1000, 700}, QRect(100, 100, 600, 400), 150, {116, 116}},
        // Landscape: small target at the left edge; big target at the top right.
        {{800, 500}, QRect(300, 200, 40, 40), 150, {8, 160}},
        {{800, 500}, QRect(0, 0, 400, 300), 150, {592, 8}},
        // Portrait: small target, card at the top; big target, card 200 above the bottom.
        {{600, 900}, QRect(10, 10, 40, 40), 150, {190, 8}},
        {{600, 900}, QRect(0, 0, 400, 400), 150, {190, 700}},
        // Wide, small target low in the window: the card beside it rises until its bottom is 4
        // above the window's.
        {{1280, 800}, QRect(1200, 700, 70, 50), 360, {844, 436}},
        // Wide, small target with no room beside it: below it when the card fits there, else above.
        {{1280, 800}, QRect(200, 100, 880, 40), 300, {470, 152}},
        {{1280, 800}, QRect(200, 600, 880, 40), 300, {470, 288}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(TutorialOverlay::cardPosition(c.window, c.target, c.cardHeight), c.expected)
            << c.window.width() << "x" << c.window.height();
    }
}

} // namespace
