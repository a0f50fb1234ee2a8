/*
 * Checks that a client area is moved or shrunk so that the window with its frame fits the free
 * part of the screen, but never below a least size.
 */
#include <host/window_placement.h>

#include <gtest/gtest.h>

namespace {

// A 1280 x 800 screen whose window manager puts a 30-pixel title bar and 1-pixel edges round
// every window, as the first start meets it.
const QRect kScreen(0, 0, 1280, 800);
const QMargins kFrame(1, 30, 1, 1);
const QSize kMinimum(720, 520);

TEST(WindowPlacementTest, TheWholeWindowLiesWithinTheFreeArea)
{
    // Worked case: 1280 x 800 less the frame leaves 1278 x 769 at (1, 30). A 1000 x 600 client is
    // 1002 pixels wide framed, so centring puts x at 278 / 2 + 1 = 140.
    const struct {
        const char* name;
        QRect client;
        QRect available;
        QRect expected;
    } cases[] = {
        {"a window that fits stays as it is", QRect(100, 100, 1000, 600), kScreen, QRect(100, 100, 1000, 600)},
        {"the first window, as large as the screen, makes room for its frame", QRect(0, 0, 1280, 800), kScreen,
         QRect(1, 30, 1278, 769)},
        {"a panel at the top takes its part too", QRect(0, 0, 1280, 800), QRect(0, 24, 1280, 776),
         QRect(1, 54, 1278, 745)},
        {"a window that fits but lies too low is centred at its size", QRect(100, 300, 1000, 600), kScreen,
         QRect(140, 114, 1000, 600)},
        {"a screen smaller than the least size keeps the least size, its title bar on screen",
         QRect(0, 0, 800, 600), QRect(0, 0, 640, 480), QRect(1, 30, 720, 520)},
    };
    for (const auto& c : cases) {
        const QRect placed = host::clientGeometryWithin(c.client, kFrame, c.available, kMinimum);
        EXPECT_EQ(placed, c.expected) << c.name;
        // A 640-pixel screen is narrower than the least framed width, 722, so containment cannot
        // hold there.
        if (c.available.width() >= kMinimum.width() + 2) {
            EXPECT_TRUE(c.available.contains(placed.marginsAdded(kFrame))) << c.name;
        }
    }
}

} // namespace
