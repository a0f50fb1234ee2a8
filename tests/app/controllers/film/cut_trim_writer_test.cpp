#include <app/controllers/film/cut_trim_writer.h>
#include <app/services/film_service_exception.h>

#include <tests/support/test_support.h>

#include <QList>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Holds every write until the test releases it.
class HeldWrites {
public:
    CutTrimWriter::Write write()
    {
        return [this](QString cutId, TimeSpan range) -> QCoro::Task<void> {
            written.append({cutId, range});
            auto gate = std::make_shared<QTimer>();
            gate->setSingleShot(true);
            gates.append(gate);
            co_await qCoro(gate.get(), &QTimer::timeout);
            if (!failure.isEmpty()) {
                throw FilmServiceException::state(failure);
            }
        };
    }
    // A write still held when the test ends fails, as one would whose backend goes away, so that
    // no write stays waiting past its test.
    ~HeldWrites()
    {
        failure = u"the backend went away"_s;
        while (!gates.isEmpty()) {
            release();
        }
        testing_support::runUntilIdle();
    }
    // Lets the oldest write still held finish.
    void release() { gates.takeFirst()->start(0); }

    QList<QPair<QString, TimeSpan>> written;
    QList<std::shared_ptr<QTimer>> gates;
    QString failure;
};

FilmCut storedCut(double start, double end)
{
    FilmCut cut;
    cut.id = u"c1"_s;
    cut.startSec = start;
    cut.endSec = end;
    return cut;
}

} // namespace

TEST(CutTrimWriterTest, PressesWhileAWriteIsOutCountFromThePendingRangeAndTheLatestIsWrittenAfter)
{
    HeldWrites held;
    CutTrimWriter writer(held.write());
    QStringList settled;
    QObject::connect(&writer, &CutTrimWriter::settled, [&](const QString& id) { settled.append(id); });
    const FilmCut stored = storedCut(12.0, 22.0);

    // Eight presses of Right on [12, 22] in a 90 s film while the stream still holds [12, 22].
    std::optional<TimeSpan> last;
    for (int i = 0; i < 8; ++i) {
        last = writer.press(stored, 90.0, 0.0, 0.5);
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, (TimeSpan{12.0, 26.0}));
    ASSERT_EQ(held.written.size(), 1);
    EXPECT_EQ(held.written.first().second, (TimeSpan{12.0, 22.5}));

    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return held.written.size() == 2; }));
    EXPECT_EQ(held.written.last().second, (TimeSpan{12.0, 26.0}));
    EXPECT_TRUE(settled.isEmpty());
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return settled.size() == 1; }));
    EXPECT_EQ(held.written.size(), 2);
    EXPECT_FALSE(writer.isWriting());

    // Until the stream delivers, the next press still counts from what was written.
    EXPECT_EQ(writer.press(stored, 90.0, 0.0, 0.5), (TimeSpan{12.0, 26.5}));
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return settled.size() == 2; }));
    writer.cutsDelivered({storedCut(12.0, 26.5)});
    EXPECT_FALSE(writer.pending(u"c1"_s).has_value());

    // The stream may bring a write's range before the write is acknowledged: once it is, nothing
    // stays pending, and a later press counts from what is stored (here moved by another coach).
    EXPECT_EQ(writer.press(storedCut(12.0, 26.5), 90.0, 0.0, 0.5), (TimeSpan{12.0, 27.0}));
    writer.cutsDelivered({storedCut(12.0, 27.0)});
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return settled.size() == 3; }));
    EXPECT_FALSE(writer.pending(u"c1"_s).has_value());
    EXPECT_EQ(writer.press(storedCut(30.0, 40.0), 90.0, 0.0, 0.5), (TimeSpan{30.0, 40.5}));
}

TEST(CutTrimWriterTest, APressThatChangesNothingWritesNothingAndAFailureDropsThePendingRange)
{
    HeldWrites held;
    CutTrimWriter writer(held.write());
    QStringList failures;
    QObject::connect(&writer, &CutTrimWriter::failed,
                     [&](const QString& id, const QString& error) { failures.append(id + u": "_s + error); });

    struct Case {
        const char* name;
        FilmCut cut;
        double startDelta;
        double endDelta;
    };
    const QList<Case> held_back{
        {"the minimum length", storedCut(40.0, 40.5), 0.0, -0.5},
        {"the minimum length from the start", storedCut(40.0, 40.5), 0.5, 0.0},
        {"the film's end", storedCut(80.0, 90.0), 0.0, 0.5},
        {"the film's start", storedCut(0.0, 10.0), -0.5, 0.0},
    };
    for (const Case& c : held_back) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writer.press(c.cut, 90.0, c.startDelta, c.endDelta).has_value());
    }
    EXPECT_TRUE(held.written.isEmpty());

    // Ends are written to the millisecond, as the trim sheet writes them.
    EXPECT_EQ(writer.press(storedCut(1.00049, 5.0), 90.0, 0.0, 0.5), (TimeSpan{1.0, 5.5}));
    held.failure = u"refused"_s;
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures.first(), u"c1: refused"_s);
    EXPECT_FALSE(writer.pending(u"c1"_s).has_value());
}

