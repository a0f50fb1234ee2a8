#pragma once

#include <cstddef>

namespace host {

// Makes memory present before it is first written. The system hands out fresh memory a page at a
// time, on the first write to each 4 KB page, and every such page fault costs the writing thread
// a trip through the kernel (on virtual machines some ten microseconds, so that a few megabytes
// written for the first time cost tens of milliseconds). populate() asks for a whole range in one
// call.
class PagePrefault {
public:
    // Makes every page holding a byte of [begin, begin + size) present and writable, in one call
    // that leaves their contents as they are (so it may cover memory in use by another thread).
    // False where the system cannot (Linux before 5.14); nothing has changed then.
    static bool populate(void* begin, std::size_t size);
};

} // namespace host
