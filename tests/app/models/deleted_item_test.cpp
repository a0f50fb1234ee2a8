/*
 * Checks deleted items: how many days they have left, which name they show, and how they are read
 * from and written to JSON. Time comes from a fake clock passed into the calls, so ages and
 * default times are exact and do not depend on the machine. An item has a type and optional
 * payloads, and the tests cover both matching and mismatched pairs. The last test sends an item
 * through the writer, the reader and the writer again.
 */
#include <app/models/deleted_item.h>
#include <app/models/json_codec.h>

#include <tests/support/doubles/fake_clock.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDayMs = 24 * kHourMs;

// No payload is set, because the age tests look only at the deletion time.
DeletedItem entryDeletedAt(const platform::Clock& clock)
{
    return DeletedItem{.id = u"e1"_s, .type = DeletedItemType::play, .deletedAt = LocalDateTime::now(clock)};
}

TEST(DeletedItem, DaysRemainingCountsWholeDays)
{
    struct Case {
        qint64 elapsedMs;
        int remaining;
        bool expired;
    };
    // Days left are 30 minus the whole days passed, never below 0. After 29 days and 23 hours, 29
    // whole days have passed, so 1 is left. Expiry starts at exactly 30 days; one millisecond
    // earlier the item still has a day.
    const Case cases[] = {
        {0, 30, false},
        {kDayMs - 1, 30, false},
        {kDayMs, 29, false},
        {29 * kDayMs + 23 * kHourMs, 1, false},
        {30 * kDayMs - 1, 1, false},
        {30 * kDayMs, 0, true},
        {45 * kDayMs, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh clock for each case keeps the advances from adding up, and the entry has to be
        // made before the clock moves.
        platform::FakeClock clock;
        const DeletedItem entry = entryDeletedAt(clock);
        clock.advanceMs(c.elapsedMs);
        EXPECT_EQ(entry.daysRemaining(clock), c.remaining) << c.elapsedMs;
        EXPECT_EQ(entry.isExpired(LocalDateTime::now(clock)), c.expired) << c.elapsedMs;
    }
}

TEST(DeletedItem, DisplayNameOfEveryType)
{
    const LocalDateTime now = LocalDateTime::fromLocal(QDate(2026, 1, 1), QTime(9, 0));
    Play play(u"p1"_s, now);
    play.name = u"Blast"_s;
    const PlayGroup folder(u"g1"_s, u"Red zone"_s, now);
    const DefenseTemplate saved(u"t1"_s, u"Cover 2 shell"_s, {}, now);

    struct Case {
        DeletedItem entry;
        QString name;
    };
    // The type decides which payload supplies the name, and both play and defense use the play. A
    // folder type holding only a play gives "Unknown" rather than borrowing the play's name, and a
    // formation shows its fixed text even when a play is present.
    const Case cases[] = {
        {{.type = DeletedItemType::play, .play = play}, u"Blast"_s},
        {{.type = DeletedItemType::defense, .play = play}, u"Blast"_s},
        {{.type = DeletedItemType::folder, .folder = folder}, u"Red zone"_s},
        {{.type = DeletedItemType::defenseTemplate, .defenseTemplate = saved}, u"Cover 2 shell"_s},
        {{.type = DeletedItemType::formation, .play = play}, u"Formation (legacy item)"_s},
        {{.type = DeletedItemType::play}, u"Unknown"_s},
        {{.type = DeletedItemType::folder, .play = play}, u"Unknown"_s},
        {{.type = DeletedItemType::defenseTemplate}, u"Unknown"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.displayName(), c.name) << enumIndex(c.entry.type);
    }
}

TEST(DeletedItem, ReaderCases)
{
    struct Case {
        const char* json;
        bool reads;
    };
    // An id, a known numeric type and a valid deletion time are required. A payload may be null or
    // absent, but one that is present and unreadable fails the whole item, such as a play without
    // an id or a defense template without createdAt.
    const Case cases[] = {
        {R"({"id":"e","type":0,"deletedAt":"2025-01-01T00:00:00.000","play":{"id":"p"},"folder":null})", true},
        {R"({"id":"e","type":2,"deletedAt":"2025-01-01T00:00:00.000"})", true},
        {R"({"id":"e","type":1,"deletedAt":"2025-01-01T00:00:00.000","folder":{"id":"g","name":"F"}})", true},
        {R"({"id":"e","deletedAt":"2025-01-01T00:00:00.000"})", false},
        {R"({"id":"e","type":5,"deletedAt":"2025-01-01T00:00:00.000"})", false},
        {R"({"id":"e","type":"play","deletedAt":"2025-01-01T00:00:00.000"})", false},
        {R"({"id":"e","type":0})", false},
        {R"({"id":"e","type":0,"deletedAt":"soon"})", false},
        {R"({"type":0,"deletedAt":"2025-01-01T00:00:00.000"})", false},
        {R"({"id":"e","type":0,"deletedAt":"2025-01-01T00:00:00.000","play":{"name":"no id"}})", false},
        {R"({"id":"e","type":1,"deletedAt":"2025-01-01T00:00:00.000","folder":{"id":"g"}})", false},
        {R"({"id":"e","type":3,"deletedAt":"2025-01-01T00:00:00.000","defenseTemplate":{"id":"t","name":"T","shapes":[]}})", false},
        {R"({"id":"e","type":3,"deletedAt":"2025-01-01T00:00:00.000","defenseTemplate":{"id":"t","name":"T","shapes":[],"createdAt":"2025-01-01T00:00:00.000"}})", true},
    };
    const platform::FakeClock clock;
    for (const Case& c : cases) {
        // Text that does not parse would give an empty object, which is refused for lack of an id.
        // The JSON of the refused cases must therefore stay well formed for them to test the
        // intended rule.
        const JsonReadResult<DeletedItem> read = DeletedItem::fromJson(QJsonDocument::fromJson(QByteArray(c.json)).object(), clock);
        EXPECT_EQ(read.ok(), c.reads) << c.json << " " << read.error().toStdString();
    }
}

// The reader's clock is handed on to the payload's reader: a payload stored without times reads
// them as that clock's time, whatever the machine's clock says.
TEST(DeletedItem, APayloadWithoutTimesReadsThemFromTheReadersClock)
{
    const platform::FakeClock clock(QDateTime(QDate(2031, 3, 4), QTime(5, 6, 7)));
    const LocalDateTime now = LocalDateTime::now(clock);
    const auto read = [&clock](const char* json) {
        return DeletedItem::fromJson(QJsonDocument::fromJson(QByteArray(json)).object(), clock).value();
    };
    EXPECT_EQ(read(R"({"id":"e","type":0,"deletedAt":"2025-01-01T00:00:00.000","play":{"id":"p"}})").play->updatedAt, now);
    const DeletedItem folder = read(R"({"id":"e","type":1,"deletedAt":"2025-01-01T00:00:00.000","folder":{"id":"g","name":"F"}})");
    EXPECT_EQ(folder.folder->createdAt, now);
    EXPECT_EQ(folder.folder->updatedAt, now);
    // createdAt is supplied because a template is refused without it; only updatedAt is left for
    // the clock to fill.
    EXPECT_EQ(read(R"({"id":"e","type":3,"deletedAt":"2025-01-01T00:00:00.000",)"
                   R"("defenseTemplate":{"id":"t","name":"T","shapes":[],"createdAt":"2025-01-01T00:00:00.000"}})")
                  .defenseTemplate->updatedAt,
              now);
}

TEST(DeletedItem, WrittenEntryReadsBackToTheSameText)
{
    platform::FakeClock clock;
    const LocalDateTime now = LocalDateTime::now(clock);
    DefenseShape shape{.id = u"s1"_s, .position = {0.5, 0.5}, .shapeType = ShapeType::zone, .color = QColor(Qt::red)};
    // The deletion time carries 500 microseconds, so a reader or writer that rounds to
    // milliseconds would change the text.
    DeletedItem entry{.id = u"e1"_s,
                      .type = DeletedItemType::defenseTemplate,
                      .deletedAt = *LocalDateTime::fromIsoText(u"2025-12-24T18:00:00.000500"_s),
                      .defenseTemplate = DefenseTemplate(u"t1"_s, u"Zones"_s, {shape}, now)};
    const QByteArray written = encodeJson(entry);
    const DeletedItem read = DeletedItem::fromJson(QJsonDocument::fromJson(written).object(), clock).value();
    EXPECT_EQ(encodeJson(read), written);
    // Equal texts alone would miss a value that is lost in writing and then stays lost, so the
    // shape type is also compared with the original.
    EXPECT_EQ(read.defenseTemplate->shapes.at(0).shapeType, ShapeType::zone);
}

} // namespace
