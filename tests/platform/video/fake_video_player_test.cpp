/*
 * Checks how the scripted player answers seeks that are held back. Each test opens a player, holds
 * its seeks and starts coroutines that store their answer in an optional, then lands the seeks by
 * hand or deletes the player. An empty optional means that no answer has come yet, which keeps
 * waiting apart from a false answer.
 */
#include <tests/support/doubles/fake_video_player.h>

#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Writes through the pointer only when the seek finishes, so the optional has to outlive the wait.
QCoro::Task<void> recordSeek(platform::VideoPlayer* player, double seconds, std::optional<bool>* answer)
{
    *answer = co_await player->seek(seconds);
}

// The scripted player coalesces held seeks like the real one: one out at a time, the latest
// waiting target next, and only the latest request answered true.
TEST(FakeVideoPlayerTest, HeldSeeksCoalesceAndOnlyTheLatestAnswersTrue)
{
    platform::FakeVideoPlayer player;
    ASSERT_EQ(testing_support::runTask(player.open(QUrl(QStringLiteral("http://127.0.0.1/a.m3u8")))), true);
    player.setSeeksHeld(true);
    std::optional<bool> first;
    std::optional<bool> second;
    std::optional<bool> third;
    auto a = recordSeek(&player, 2.0, &first);
    auto b = recordSeek(&player, 3.0, &second);
    auto c = recordSeek(&player, 4.0, &third);
    EXPECT_EQ(player.seeksIssued(), (QList<double>{2.0}));
    // The position already reports the latest target, though only the seek to 2.0 is out.
    EXPECT_DOUBLE_EQ(player.position(), 4.0);
    player.landSeek();
    // Landing 2.0 sends out 4.0; 3.0 was replaced while it waited and is never issued.
    EXPECT_EQ(player.seeksIssued(), (QList<double>{2.0, 4.0}));
    player.landSeek();
    testing_support::runUntilIdle();
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, false);
    EXPECT_EQ(third, true);
    EXPECT_FALSE(player.isSeeking());
}

TEST(FakeVideoPlayerTest, AWaitingSeekHearsNoWhenThePlayerIsDeleted)
{
    auto player = std::make_unique<platform::FakeVideoPlayer>();
    ASSERT_EQ(testing_support::runTask(player->open(QUrl(QStringLiteral("http://127.0.0.1/a.m3u8")))), true);
    player->setSeeksHeld(true);
    std::optional<bool> answer;
    auto waiting = recordSeek(player.get(), 2.0, &answer);
    player.reset();
    EXPECT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
}

} // namespace
