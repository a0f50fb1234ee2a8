/*
 * Reads ISO texts into LocalDateTime values and checks the text written back, the ordering of
 * instants and the handling of daylight-saving changes. Text goes in through fromIsoText, which
 * returns an empty optional for input it refuses, and comes out through toIsoText. Tests that
 * depend on a zone hold a LocalZone for their whole body, because the TZ variable it changes
 * belongs to the entire process.
 */
#include <app/models/local_date_time.h>

#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

#include <QByteArray>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Runs a test in another local time zone and restores the process's own afterwards.
class LocalZone {
public:
    // Both members are initialised before the body runs, so they capture TZ as it was before
    // qputenv replaces it. tzset then makes the C library take up the new value.
    explicit LocalZone(const char* zone) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // the separate flag decides whether TZ is put back or removed.
        if (m_wasSet) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore TZ a second time when it went out of scope, perhaps in the middle of
    // another zone's use.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_wasSet;
    QByteArray m_previous;
};

TEST(LocalDateTime, LocalTextRoundTripsExactly)
{
    // Three decimals are written when nothing lies below the millisecond, six otherwise: .120
    // stays .120, while .000001 needs all six. A trailing Z survives, so a UTC time is not turned
    // into a local one.
    for (const QString& text : {u"2024-03-05T14:07:09.120"_s, u"2024-03-05T14:07:09.120045"_s, u"2024-03-05T14:07:09.000001"_s,
                               u"1999-12-31T23:59:59.999999"_s, u"2024-03-05T14:07:09.120Z"_s}) {
        const std::optional<LocalDateTime> parsed = LocalDateTime::fromIsoText(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(parsed->toIsoText(), text);
    }
}

TEST(LocalDateTime, ReadsTheOtherIsoForms)
{
    struct Case {
        QString text;
        QString written;
    };
    // Missing parts become zero and digits past the sixth are cut, not rounded: .1234567 gives
    // .123456. An offset is converted to UTC, so 23:30 at -01:30 becomes 01:00 on the next day,
    // written with Z.
    const Case cases[] = {
        {u"2024-03-05"_s, u"2024-03-05T00:00:00.000"_s},
        {u"2024-03-05 14:07"_s, u"2024-03-05T14:07:00.000"_s},
        {u"20240305T140709"_s, u"2024-03-05T14:07:09.000"_s},
        {u"2024-03-05T14:07:09.1234567"_s, u"2024-03-05T14:07:09.123456"_s},
        {u"2024-03-05T14:07:09.5"_s, u"2024-03-05T14:07:09.500"_s},
        {u"2024-03-05T14:07:09+02:00"_s, u"2024-03-05T12:07:09.000Z"_s},
        {u"2024-03-05T23:30:00-0130"_s, u"2024-03-06T01:00:00.000Z"_s},
    };
    for (const Case& c : cases) {
        const std::optional<LocalDateTime> parsed = LocalDateTime::fromIsoText(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
        EXPECT_EQ(parsed->toIsoText(), c.written) << c.text.toStdString();
    }
}

TEST(LocalDateTime, RefusesTextThatIsNoDateTime)
{
    // 2024 is a leap year, yet its February ends on the 29th, so the 30th is refused and not
    // carried into March. A valid start does not excuse trailing text.
    for (const QString& text : {u""_s, u"yesterday"_s, u"2024-13-01T00:00:00"_s, u"2024-02-30"_s, u"2024-03-05T25:00:00"_s,
                               u"2024-03-05T14:07:09.123 trailing"_s}) {
        EXPECT_FALSE(LocalDateTime::fromIsoText(text).has_value()) << text.toStdString();
    }
}

TEST(LocalDateTime, AWallClockTimeSkippedHereReadsAsTheTimeAfterTheChange)
{
    // Written by a device in a zone without this daylight-saving change: the hour from 02:00 on
    // 8 March 2026 does not exist in New York.
    const LocalZone zone("America/New_York");
    // The reading moves forward by the skipped hour, 02:30 to 03:30, and keeps its .250 fraction.
    const std::optional<LocalDateTime> skipped = LocalDateTime::fromIsoText(u"2026-03-08T02:30:00.250"_s);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->toIsoText(), u"2026-03-08T03:30:00.250"_s);
    // Times on either side of the change read as written.
    for (const QString& text : {u"2026-03-08T01:59:59.999"_s, u"2026-03-08T03:00:00.000"_s}) {
        const std::optional<LocalDateTime> parsed = LocalDateTime::fromIsoText(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(parsed->toIsoText(), text);
    }
}

TEST(LocalDateTime, ComparesInstantsToTheMicrosecond)
{
    // Both texts share the millisecond .120 and differ only by one microsecond, 45 against 46, so
    // a comparison in milliseconds would call them equal.
    const auto earlier = *LocalDateTime::fromIsoText(u"2024-03-05T14:07:09.120045"_s);
    const auto later = *LocalDateTime::fromIsoText(u"2024-03-05T14:07:09.120046"_s);
    EXPECT_LT(earlier, later);
    EXPECT_EQ(later.toMicrosSinceEpoch() - earlier.toMicrosSinceEpoch(), 1);
    EXPECT_EQ(earlier, *LocalDateTime::fromIsoText(u"2024-03-05T14:07:09.120045"_s));
}

TEST(LocalDateTime, TheSameReadingOnEitherSideOfAFallBackIsTwoInstants)
{
    // 01:30 on 2 November 2025 happens twice in New York: in daylight-saving time (05:30 UTC)
    // and an hour later in standard time (06:30 UTC).
    const LocalZone zone("America/New_York");
    const auto inDaylight = *LocalDateTime::fromIsoText(u"2025-11-02T05:30:00.000250Z"_s);
    const auto inStandard = *LocalDateTime::fromIsoText(u"2025-11-02T06:30:00.000250Z"_s);
    // QDateTime holds whole milliseconds, so the 250 microseconds travel as a separate argument.
    // Coming from UTC through toLocalTime keeps which of the two 01:30 readings is meant, which
    // the local text alone cannot say.
    const auto first = LocalDateTime::fromDateTime(inDaylight.toDateTime().toLocalTime(), 250);
    const auto second = LocalDateTime::fromDateTime(inStandard.toDateTime().toLocalTime(), 250);
    ASSERT_EQ(first.toIsoText(), u"2025-11-02T01:30:00.000250"_s);
    // The texts must match here, otherwise the inequality below would not show that instants are
    // compared and not readings.
    ASSERT_EQ(second.toIsoText(), first.toIsoText());

    EXPECT_NE(first, second);
    EXPECT_LT(first, second);
    EXPECT_EQ(first, inDaylight);
    EXPECT_EQ(second, inStandard);
    EXPECT_NE(second, inDaylight);
    // A reading outside the change is one instant however it was made.
    EXPECT_EQ(*LocalDateTime::fromIsoText(u"2025-11-02T03:30:00.000250"_s),
              LocalDateTime::fromLocal(QDate(2025, 11, 2), QTime(3, 30), 250));
}

TEST(LocalDateTime, NowComesFromTheClock)
{
    platform::FakeClock clock(QDateTime(QDate(2025, 6, 1), QTime(8, 30, 15, 250)));
    EXPECT_EQ(LocalDateTime::now(clock).toIsoText(), u"2025-06-01T08:30:15.250"_s);
}

} // namespace
