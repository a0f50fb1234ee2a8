#include <platform/video/http_body_cache.h>

#include <gtest/gtest.h>

using platform::HttpBodyCache;

namespace {

// Bodies are kept up to the capacity, the least recently used (kept or found) going first; a
// body over a quarter of the capacity is never kept, and keeping an address again replaces it.
TEST(HttpBodyCacheTest, KeepsTheMostRecentlyUsedBodiesWithinItsCapacity)
{
    HttpBodyCache cache(100);
    cache.keep("a", QByteArray(25, 'a'));
    cache.keep("b", QByteArray(25, 'b'));
    cache.keep("c", QByteArray(25, 'c'));
    cache.keep("d", QByteArray(25, 'd'));
    EXPECT_EQ(cache.sizeBytes(), 100u);
    // "a" is used, so "b" is the least recently used when "e" comes.
    EXPECT_EQ(cache.find("a"), QByteArray(25, 'a'));
    cache.keep("e", QByteArray(20, 'e'));
    EXPECT_TRUE(cache.find("b").isNull());
    EXPECT_EQ(cache.find("c"), QByteArray(25, 'c'));
    EXPECT_EQ(cache.sizeBytes(), 95u);

    cache.keep("big", QByteArray(26, 'x'));
    EXPECT_TRUE(cache.find("big").isNull());
    cache.keep("e", QByteArray(5, 'E'));
    EXPECT_EQ(cache.find("e"), QByteArray(5, 'E'));
    EXPECT_EQ(cache.sizeBytes(), 80u);
    EXPECT_TRUE(cache.find("nothing").isNull());
}

} // namespace
