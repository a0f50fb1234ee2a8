/*
 * Checks the text made from a byte count.
 */
#include <app/models/film/format_bytes.h>

#include <gtest/gtest.h>

TEST(FormatBytes, PowersOf1024WithOneDecimalBelowAHundred)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {102400, "100 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {150LL * 1048576, "150 MB"},
        {734LL * 1024 * 1024, "734 MB"},
        {5LL * 1024 * 1024 * 1024, "5.0 GB"},
        {1LL << 50, "1024 TB"},
    };
    // 1048575 bytes is just under 1024 KB and rounds up to it without moving on to MB. TB is the
    // largest unit here, so 2^50 bytes gives 1024 TB.
    for (const auto& c : cases) {
        EXPECT_EQ(formatBytes(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}
