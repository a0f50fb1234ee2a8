/*
 * Reports a failure to standard error first and to the installed hook second.
 */
#include "soft_assert.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<SoftAssertHook> g_hook{nullptr};

} // namespace

bool softAssertFailed(const char* condition, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "[assert] %s: %s (%s:%d)\n", condition, message, file, line);
    // Loaded once into a local, so a hook removed meanwhile by another thread cannot turn null
    // between test and call.
    if (const SoftAssertHook hook = g_hook.load()) {
        hook(condition, message, file, line);
    }
    return false;
}

void setSoftAssertHook(SoftAssertHook hook)
{
    g_hook.store(hook);
}
