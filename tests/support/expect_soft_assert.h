#pragma once

#include <string>

namespace testing_support {

// Makes every soft assertion of the code under test (GW_SOFT_ASSERT) a failure of the running
// test, at the assertion's file and line, unless an ExpectSoftAssert that matches it is alive.
// The main of the app tests calls it once.
void failTestsOnSoftAsserts();

// Says that the code under test hits a soft assertion on purpose while the guard lives (the test
// checks how it recovers). Soft assertions whose message contains `messagePart` are counted
// instead of failing the test; when none was hit by the time the guard goes, the test fails.
class ExpectSoftAssert {
public:
    explicit ExpectSoftAssert(std::string messagePart);
    ~ExpectSoftAssert();
    ExpectSoftAssert(const ExpectSoftAssert&) = delete;
    ExpectSoftAssert& operator=(const ExpectSoftAssert&) = delete;

    // How many matching soft assertions were hit so far.
    int count() const;

private:
    friend struct SoftAssertRecorder;

    std::string m_messagePart;
    int m_count = 0;
};

} // namespace testing_support
