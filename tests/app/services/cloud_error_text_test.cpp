/*
 * Checks how cloud failures become text: the message keeps its wording, while the log form gains
 * the code and has e-mail addresses masked.
 */
#include <app/services/cloud_error_text.h>

#include <platform/backend_error.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

TEST(CloudErrorText, AddressesAreMaskedWherever)
{
    EXPECT_EQ(cloud_error_text::maskEmail(u"coach@example.com"_s), u"c***@example.com"_s);
    EXPECT_EQ(cloud_error_text::maskEmail(u"no-address"_s), u"***"_s);
    // The brackets around the second address survive, and a one-letter name still gets three
    // stars, so the mask does not show the name's length.
    EXPECT_EQ(cloud_error_text::redactEmails(u"user coach.k@example.com (and a@b.org) failed"_s),
              u"user c***@example.com (and a***@b.org) failed"_s);
    EXPECT_EQ(cloud_error_text::redactEmails(u"nothing personal"_s), u"nothing personal"_s);
}

TEST(CloudErrorText, BackendFailuresReadWithoutTheirCodeAndLogWithIt)
{
    const platform::BackendError timeout(u"deadline-exceeded"_s, u"Too slow for coach@example.com."_s);
    EXPECT_EQ(cloud_error_text::messageOf(timeout), u"Too slow for coach@example.com."_s);
    EXPECT_EQ(cloud_error_text::loggable(timeout), u"deadline-exceeded: Too slow for c***@example.com."_s);
    EXPECT_TRUE(cloud_error_text::isTimeout(timeout));
    // An exception that is not a BackendError gives its what() text and never counts as this
    // time-out.
    const std::runtime_error other("plain");
    EXPECT_EQ(cloud_error_text::messageOf(other), u"plain"_s);
    EXPECT_FALSE(cloud_error_text::isTimeout(other));
}

} // namespace
