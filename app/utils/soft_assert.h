#pragma once

// A programmer error that the application survives: GW_SOFT_ASSERT answers the condition; when it
// is false it logs the condition, the message, file and line to standard error, tells the
// soft-assertion hook, and the caller recovers.
#define GW_SOFT_ASSERT(condition, message) \
    ((condition) ? true : softAssertFailed(#condition, message, __FILE__, __LINE__))

// Reports a failed soft assertion; answers false.
bool softAssertFailed(const char* condition, const char* message, const char* file, int line);

// Told of every failed soft assertion after its log line, on the thread that hit it. The
// application installs none; the test programs install one that fails the running test. Like
// Qt's message handler it is one per process; null removes it.
using SoftAssertHook = void (*)(const char* condition, const char* message, const char* file, int line);
void setSoftAssertHook(SoftAssertHook hook);
