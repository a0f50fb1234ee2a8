/*
 * Pins down how a Content-Range field is read: as a chunk with its first byte, last byte and
 * total, as a question about an upload's progress, or not at all. One table compares whole parsed
 * values, and a second test checks what is derived from them.
 */
#include <platform/video/upload_content_range.h>

#include <gtest/gtest.h>

using platform::UploadContentRange;

namespace {

struct RangeCase {
    const char* field;
    std::optional<UploadContentRange> expected;
};

TEST(UploadContentRangeTest, ReadsChunksAndStatusQuestionsAndRefusesEverythingElse)
{
    // A status question has no first byte and a last of -1, and it alone may leave the total open.
    // The 20-digit total is refused because it does not fit in 64 bits.
    const RangeCase cases[] = {
        {"bytes 0-8388607/20000000", UploadContentRange{0, 8388607, 20000000}},
        {"bytes 16777216-19999999/20000000", UploadContentRange{16777216, 19999999, 20000000}},
        {"  bytes 0-0/1 ", UploadContentRange{0, 0, 1}},
        {"bytes */20000000", UploadContentRange{std::nullopt, -1, 20000000}},
        {"bytes */*", UploadContentRange{std::nullopt, -1, std::nullopt}},
        {"bytes 0-9/*", std::nullopt},        // a chunk must name the total
        {"bytes 5-4/10", std::nullopt},       // first after last
        {"bytes 0-10/10", std::nullopt},      // last byte past the end
        {"bytes -1-4/10", std::nullopt},
        {"bytes 0-4/+10", std::nullopt},
        {"bytes 0 - 4/10", std::nullopt},
        {"bytes=0-4/10", std::nullopt},
        {"items 0-4/10", std::nullopt},
        {"bytes 0-4", std::nullopt},
        {"bytes 0-4/10/10", std::nullopt},
        {"bytes 0-4/99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(UploadContentRange::parse(c.field), c.expected) << c.field;
    }
}

TEST(UploadContentRangeTest, AChunkCountsItsBytesInclusively)
{
    // Both ends count: 16777215 - 8388608 + 1 = 8388608.
    EXPECT_EQ(UploadContentRange::parse("bytes 8388608-16777215/20000000")->length(), 8388608);
    EXPECT_TRUE(UploadContentRange::parse("bytes */5")->isStatusQuery());
    EXPECT_EQ(UploadContentRange::parse("bytes */5")->length(), 0);
}

} // namespace
