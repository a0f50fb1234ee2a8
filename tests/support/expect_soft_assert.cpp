/*
 * Sends soft assertions through a hook to one recorder, which counts them on a matching guard or
 * reports a test failure. A guard registers itself while it lives and checks its count when it
 * goes. One mutex covers both the guard list and the counts.
 */
#include "expect_soft_assert.h"

#include <app/utils/soft_assert.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace testing_support {

// The guards alive, innermost last; soft assertions may come from any thread.
struct SoftAssertRecorder {
    std::mutex mutex;
    std::vector<ExpectSoftAssert*> guards;

    static SoftAssertRecorder& instance()
    {
        static SoftAssertRecorder recorder;
        return recorder;
    }

    // Counts the assertion on the innermost guard that expects it; false when none does.
    bool expected(const char* message)
    {
        const std::lock_guard lock(mutex);
        // Only the innermost match is credited: of two nested guards that both fit a message, the
        // outer one stays at 0 and fails unless something else reaches it.
        for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
            if (std::string(message).find((*it)->m_messagePart) != std::string::npos) {
                ++(*it)->m_count;
                return true;
            }
        }
        return false;
    }

    static void onSoftAssert(const char* condition, const char* message, const char* file, int line)
    {
        if (!instance().expected(message)) {
            ADD_FAILURE_AT(file, line) << "Soft assertion failed: " << condition << ": " << message;
        }
    }
};

void failTestsOnSoftAsserts()
{
    setSoftAssertHook(&SoftAssertRecorder::onSoftAssert);
}

ExpectSoftAssert::ExpectSoftAssert(std::string messagePart) : m_messagePart(std::move(messagePart))
{
    SoftAssertRecorder& recorder = SoftAssertRecorder::instance();
    const std::lock_guard lock(recorder.mutex);
    recorder.guards.push_back(this);
}

ExpectSoftAssert::~ExpectSoftAssert()
{
    SoftAssertRecorder& recorder = SoftAssertRecorder::instance();
    {
        const std::lock_guard lock(recorder.mutex);
        std::erase(recorder.guards, this);
    }
    // Reading the count without the lock works here because the guard has left the list, so no
    // other thread can still raise it.
    EXPECT_GT(m_count, 0) << "Expected a soft assertion about \"" << m_messagePart << "\"; none was hit";
}

int ExpectSoftAssert::count() const
{
    const std::lock_guard lock(SoftAssertRecorder::instance().mutex);
    return m_count;
}

} // namespace testing_support
