#pragma once

#include <cstdio>

// A programmer error that the application survives: logs the condition, file and line to standard
// error and lets the caller recover.
#define GW_SOFT_ASSERT(condition, message)                                                              \
    ((condition) ? true                                                                                 \
                 : (std::fprintf(stderr, "[assert] %s: %s (%s:%d)\n", #condition, message, __FILE__, \
                                 __LINE__),                                                              \
                    false))
