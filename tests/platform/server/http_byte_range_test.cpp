/*
 * Checks how a requested byte range and a file size become one span to send. Each row of the table
 * goes through HttpByteRange::select, which yields a Part with its offsets, Unsatisfiable when the
 * range covers no byte of the file, or Whole when the field is empty, malformed or lists several
 * ranges.
 */
#include <platform/server/http_byte_range.h>

#include <QByteArray>

#include <gtest/gtest.h>

using platform::HttpByteRange;
using Kind = HttpByteRange::Kind;

TEST(HttpByteRange, PicksOneRangeOrTheWholeFile)
{
    struct Case {
        QByteArray field;
        qint64 size;
        Kind kind;
        qint64 first;
        qint64 last;
    };
    // A suffix counts back from the end: with size 100, "bytes=-10" starts at 100 - 10 = 90, while
    // "-1000" is cut to start at 0.
    const Case cases[] = {
        {"", 100, Kind::Whole, 0, -1},
        {"bytes=0-9", 100, Kind::Part, 0, 9},
        {"bytes=10-", 100, Kind::Part, 10, 99},
        {"bytes=-10", 100, Kind::Part, 90, 99},
        {"bytes=-1000", 100, Kind::Part, 0, 99},
        {"bytes=90-1000", 100, Kind::Part, 90, 99},
        {"bytes=99-99", 100, Kind::Part, 99, 99},
        {"Bytes = 5-6 ", 100, Kind::Part, 5, 6},
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, -1},
        {"bytes=100-200", 100, Kind::Unsatisfiable, 0, -1},
        {"bytes=-0", 100, Kind::Unsatisfiable, 0, -1},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, -1},
        {"bytes=-5", 0, Kind::Unsatisfiable, 0, -1},
        {"bytes=0-1,5-6", 100, Kind::Whole, 0, -1},   // several ranges: the whole file
        {"bytes=9-3", 100, Kind::Whole, 0, -1},       // malformed: ignored
        {"bytes=a-3", 100, Kind::Whole, 0, -1},
        {"bytes=-", 100, Kind::Whole, 0, -1},
        {"bytes=3", 100, Kind::Whole, 0, -1},
        {"bytes=+3-4", 100, Kind::Whole, 0, -1},
        {"items=0-9", 100, Kind::Whole, 0, -1},
        {"bytes=0-99999999999999999999", 100, Kind::Whole, 0, -1},
    };
    for (const Case& c : cases) {
        const HttpByteRange range = HttpByteRange::select(c.field, c.size);
        EXPECT_EQ(range.kind, c.kind) << c.field.constData();
        // Offsets matter only for a Part; the 0 and -1 in other rows are not compared.
        if (c.kind == Kind::Part) {
            EXPECT_EQ(range.first, c.first) << c.field.constData();
            EXPECT_EQ(range.last, c.last) << c.field.constData();
            // Both ends are inclusive, so 90 to 99 is 99 - 90 + 1 = 10 bytes.
            EXPECT_EQ(range.lengthBytes(), c.last - c.first + 1) << c.field.constData();
        }
    }
}
