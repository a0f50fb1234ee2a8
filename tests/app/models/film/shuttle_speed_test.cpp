/*
 * Checks the step to the next speed, which stays at 8 once that is reached or passed.
 */
#include <app/models/film/shuttle_speed.h>

#include <gtest/gtest.h>

TEST(NextShuttleSpeed, FirstOfTwoFourEightAboveTheCurrent)
{
    // A value a hair below 2 counts as 2 and goes on to 4, while 1.99 still goes to 2.
    const struct {
        double current;
        double next;
    } cases[] = {{0, 2}, {0.5, 2}, {1, 2}, {1.99, 2}, {1.9999999995, 4}, {2, 4}, {4, 8}, {8, 8}, {12, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(nextShuttleSpeed(c.current), c.next) << c.current;
    }
}
