#include <host/page_prefault.h>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Mapping {
    explicit Mapping(std::size_t bytes) : size(bytes)
    {
        base = static_cast<unsigned char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Mapping()
    {
        if (base != MAP_FAILED) {
            munmap(base, size);
        }
    }
    // How many of the pages are present.
    std::size_t presentPages() const
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> present(size / page);
        if (mincore(base, size, present.data()) != 0) {
            return 0;
        }
        std::size_t count = 0;
        for (unsigned char flags : present) {
            count += flags & 1;
        }
        return count;
    }

    unsigned char* base;
    std::size_t size;
};

// The pages holding any byte of the range become present, the ones outside stay as they were,
// and what was written stays.
TEST(PagePrefault, MakesThePagesOfARangePresentAndKeepsTheirContents)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Mapping mapping(64 * page);
    ASSERT_NE(mapping.base, MAP_FAILED);
    std::memcpy(mapping.base + 3 * page + 100, "play", 4);
    ASSERT_EQ(mapping.presentPages(), 1u);

    // From the middle of page 3 to the first byte of page 20: pages 3 to 20.
    if (!host::PagePrefault::populate(mapping.base + 3 * page + 50, 17 * page - 49)) {
        GTEST_SKIP() << "this system cannot populate memory in one call";
    }
    EXPECT_EQ(mapping.presentPages(), 18u);
    EXPECT_EQ(std::memcmp(mapping.base + 3 * page + 100, "play", 4), 0);
    EXPECT_EQ(mapping.base[20 * page], 0);
}

// Memory that may not be written is refused, not touched.
TEST(PagePrefault, RefusesMemoryThatMayNotBeWritten)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* readOnly = mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    EXPECT_FALSE(host::PagePrefault::populate(readOnly, 4 * page));
    munmap(readOnly, 4 * page);
    EXPECT_TRUE(host::PagePrefault::populate(nullptr, 0));
}

} // namespace
