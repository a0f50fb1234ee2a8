// What the recently-deleted screen shows for each trash entry, and what a restore of it does.

#include <app/models/recently_deleted.h>

#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kTrashHourMs = 3'600'000;
// Must stay 64-bit: the 30-day case is 2,592,000,000 ms, more than a 32-bit int can hold.
constexpr qint64 kTrashDayMs = 24 * kTrashHourMs;

// The play gets an id of its own, so "e" becomes "e-play" and a row that reported the play's id
// instead of the entry's would be noticed. Play and entry are stamped with the same time.
DeletedItem trashPlayAt(const QString& id, const QString& name, const QDateTime& deletedAt)
{
    Play play(id + u"-play"_s, LocalDateTime::fromDateTime(deletedAt));
    play.name = name;
    return DeletedItem{.id = id, .type = DeletedItemType::play, .deletedAt = LocalDateTime::fromDateTime(deletedAt), .play = play};
}

TEST(RecentlyDeleted, DaysLeftTextAndColourAtTheirBoundaries)
{
    // Full days elapsed are taken off 30, so a part of a day costs nothing: 1 ms short of a day
    // still reads 30, and 29 days 23 hours leaves 1. Urgent starts at 7 days left, exactly 23 days
    // after the deletion; 1 ms earlier it is 8 and not urgent. From 30 days on the text has no
    // number.
    const struct {
        qint64 elapsedMs;
        QString text;
        bool urgent;
    } cases[] = {
        {0, u"30 days remaining"_s, false},
        {kTrashDayMs - 1, u"30 days remaining"_s, false},
        {22 * kTrashDayMs, u"8 days remaining"_s, false},
        {23 * kTrashDayMs - 1, u"8 days remaining"_s, false},
        {23 * kTrashDayMs, u"7 days remaining"_s, true},
        {28 * kTrashDayMs, u"2 days remaining"_s, true},
        {29 * kTrashDayMs, u"1 day remaining"_s, true},
        {29 * kTrashDayMs + 23 * kTrashHourMs, u"1 day remaining"_s, true},
        {30 * kTrashDayMs - 1, u"1 day remaining"_s, true},
        {30 * kTrashDayMs, u"Will be deleted soon"_s, true},
        {90 * kTrashDayMs, u"Will be deleted soon"_s, true},
    };
    for (const auto& c : cases) {
        // A new clock for each case, so the advances do not add up across rows.
        platform::FakeClock clock;
        // The entry is stamped before the clock moves, which puts exactly elapsedMs between
        // deletion and now. Built after the advance, it would have no age in any row.
        const QList<DeletedItem> trash{trashPlayAt(u"e"_s, u"Blast"_s, clock.now())};
        clock.advanceMs(c.elapsedMs);
        const QList<recently_deleted::Row> rows = recently_deleted::rows(trash, LocalDateTime::now(clock));
        // ASSERT ends the test here on a wrong size, before at(0) could reach into an empty list.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.at(0).subtitle, c.text) << c.elapsedMs;
        EXPECT_EQ(rows.at(0).urgent, c.urgent) << c.elapsedMs;
    }
}

TEST(RecentlyDeleted, DaysAreCountedFromTheDeletionTimeNotByCalendarDate)
{
    // Deleted a minute before midnight: the next calendar day is not a day used up.
    const QDateTime deletedAt(QDate(2026, 3, 1), QTime(23, 59));
    const QList<DeletedItem> trash{trashPlayAt(u"e"_s, u"Blast"_s, deletedAt)};
    // The count drops at 23:59, the time of deletion, not at midnight. 2 March 23:58 is 23 h 59
    // min later and still reads 30; one minute on it reads 29. On 31 March at 23:59 the 30 days
    // are full, while one second before that 1 day is left.
    const struct {
        QDateTime now;
        QString text;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(0, 1)), u"30 days remaining"_s},
        {QDateTime(QDate(2026, 3, 2), QTime(23, 58)), u"30 days remaining"_s},
        {QDateTime(QDate(2026, 3, 2), QTime(23, 59)), u"29 days remaining"_s},
        {QDateTime(QDate(2026, 3, 31), QTime(0, 1)), u"1 day remaining"_s},
        {QDateTime(QDate(2026, 3, 31), QTime(23, 58, 59)), u"1 day remaining"_s},
        {QDateTime(QDate(2026, 3, 31), QTime(23, 59)), u"Will be deleted soon"_s},
    };
    for (const auto& c : cases) {
        // The clock starts at the row's moment instead of being advanced, because these cases are
        // given as dates and not as spans.
        platform::FakeClock clock(c.now);
        EXPECT_EQ(recently_deleted::rows(trash, LocalDateTime::now(clock)).at(0).subtitle, c.text)
            << c.now.toString(Qt::ISODate).toStdString();
    }
}

TEST(RecentlyDeleted, RowsKeepTheTrashOrderWithTheirNamesAndLooks)
{
    platform::FakeClock clock;
    const LocalDateTime now = LocalDateTime::now(clock);
    // The entries differ in what they carry: e3 and e6 have no payload at all, and e5 holds a play
    // whose name was not set.
    const QList<DeletedItem> trash{
        trashPlayAt(u"e1"_s, u"Blast"_s, clock.now()),
        DeletedItem{.id = u"e2"_s, .type = DeletedItemType::folder, .deletedAt = now, .folder = PlayGroup(u"g"_s, u"Red zone"_s, now)},
        DeletedItem{.id = u"e3"_s, .type = DeletedItemType::formation, .deletedAt = now},
        DeletedItem{.id = u"e4"_s, .type = DeletedItemType::defenseTemplate, .deletedAt = now,
                    .defenseTemplate = DefenseTemplate(u"t"_s, u"Zones"_s, {}, now)},
        DeletedItem{.id = u"e5"_s, .type = DeletedItemType::defense, .deletedAt = now, .play = Play(u"d"_s, now)},
        DeletedItem{.id = u"e6"_s, .type = DeletedItemType::play, .deletedAt = now},
    };
    // Titles come from the payload where it has a name; otherwise e5 reads "Untitled Play", e6
    // "Unknown" and e3 the legacy text. The icon follows the entry's type and not its payload: e5
    // carries a Play like e1, yet gets the shield.
    const struct {
        QString id;
        QString title;
        QString icon;
        // QRgb keeps alpha in its top byte, so the leading FF means opaque. The check reads
        // rgba(), which compares the alpha too; rgb() would leave it out.
        QRgb color;
    } expected[] = {
        {u"e1"_s, u"Blast"_s, u"sports_football"_s, 0xFFBDBDBD},
        {u"e2"_s, u"Red zone"_s, u"folder"_s, 0xFFBDBDBD},
        {u"e3"_s, u"Formation (legacy item)"_s, u"grid_on"_s, 0xFFBDBDBD},
        {u"e4"_s, u"Zones"_s, u"shield"_s, 0xFFFFB74D},
        {u"e5"_s, u"Untitled Play"_s, u"shield"_s, 0xFFEF5350},
        {u"e6"_s, u"Unknown"_s, u"sports_football"_s, 0xFFBDBDBD},
    };
    const QList<recently_deleted::Row> rows = recently_deleted::rows(trash, now);
    // Keeps the loop inside both lists, as expected[i] has no bounds check of its own.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i).entryId, expected[i].id);
        EXPECT_EQ(rows.at(i).title, expected[i].title) << i;
        EXPECT_EQ(rows.at(i).look.iconName, expected[i].icon) << i;
        EXPECT_EQ(rows.at(i).look.color.rgba(), expected[i].color) << i;
    }
}

TEST(RecentlyDeleted, OnlyAnEntryWithItsPayloadHasSomethingToRestore)
{
    const LocalDateTime now = LocalDateTime::fromLocal(QDate(2026, 1, 1), QTime(9, 0));
    const Play play(u"p"_s, now);
    const PlayGroup folder(u"g"_s, u"F"_s, now);
    const DefenseTemplate saved(u"t"_s, u"T"_s, {}, now);
    using recently_deleted::RestoreTarget;
    // An entry can be restored only if it holds the payload its type calls for. A folder entry
    // with just a play gives none, so one payload does not stand in for another, and a formation
    // gives none even with a play. Play and defense entries both use .play and share one target.
    const struct {
        DeletedItem entry;
        RestoreTarget target;
    } cases[] = {
        {{.type = DeletedItemType::play, .play = play}, RestoreTarget::plays},
        {{.type = DeletedItemType::defense, .play = play}, RestoreTarget::plays},
        {{.type = DeletedItemType::folder, .folder = folder}, RestoreTarget::folders},
        {{.type = DeletedItemType::defenseTemplate, .defenseTemplate = saved}, RestoreTarget::defenseTemplates},
        {{.type = DeletedItemType::formation}, RestoreTarget::none},
        {{.type = DeletedItemType::formation, .play = play}, RestoreTarget::none},
        {{.type = DeletedItemType::play}, RestoreTarget::none},
        {{.type = DeletedItemType::folder, .play = play}, RestoreTarget::none},
        {{.type = DeletedItemType::defenseTemplate}, RestoreTarget::none},
    };
    for (const auto& c : cases) {
        // The type's index is printed on failure, as the rows have no name; two rows of the same
        // type print the same number.
        EXPECT_EQ(recently_deleted::restoreTarget(c.entry), c.target) << enumIndex(c.entry.type);
    }
}

TEST(RecentlyDeleted, DialogAndMessageTexts)
{
    EXPECT_EQ(recently_deleted::permanentDeleteMessage(u"Blast"_s),
              u"Are you sure you want to permanently delete \"Blast\"? This action cannot be undone."_s);
    EXPECT_EQ(recently_deleted::emptyTrashMessage(1),
              u"Are you sure you want to permanently delete all 1 items? This action cannot be undone."_s);
    EXPECT_EQ(recently_deleted::emptyTrashMessage(12),
              u"Are you sure you want to permanently delete all 12 items? This action cannot be undone."_s);
    // The name stands bare here, without the quotes that the delete question puts around it.
    EXPECT_EQ(recently_deleted::restoredMessage(u"Blast"_s), u"Blast restored"_s);
}

} // namespace
