/*
 * Checks how a tape, its cuts and its takes are flattened into one list of playable rows. Sections
 * are walked in tape order, and a section may give a title row, an intro row and a row per play. A
 * play of a recorded tape uses its latest take if that is ready and otherwise falls back to the
 * raw cut. The helpers build a tape from sections and turn the rows into short strings, so a whole
 * timeline is compared at once.
 */
#include <app/models/film/tape_timeline.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;
using film_test::take;

namespace {

// "kind section/count id video" per row.
QStringList rowsOf(const QList<TapeTimelineItem>& items)
{
    // Indexed by the numeric value of the item's kind, so the order must follow that enum.
    static const char* const kinds[] = {"title", "intro", "raw", "take"};
    QStringList rows;
    for (const TapeTimelineItem& item : items) {
        // The cut comes first, so a take row shows the id of its play. An intro has no cut and
        // shows its take id, and a title row shows its title.
        const QString what = item.cut ? item.cut->id : (item.take ? item.take->id : item.title);
        rows.append(QString::fromLatin1(kinds[int(item.kind)]) + u' ' + QString::number(item.sectionIndex) + u'/'
                    + QString::number(item.sectionCount) + u' ' + what + u' ' + item.videoId().value_or(u"-"_s));
    }
    return rows;
}

FilmTape tapeWith(const QList<TapeSection>& sections, const QString& mode)
{
    FilmTape tape = film_test::tape({}, mode).copyWithSections(sections);
    return tape;
}

} // namespace

TEST(TapeTimeline, CutsTapePlaysEveryFoundCutRaw)
{
    // The blank title gives no title row and the unknown play "missing" is skipped, yet both
    // sections count in "0/2" and "1/2".
    const FilmTape tape = tapeWith({{u"s1"_s, u"  "_s, {u"a"_s, u"missing"_s}}, {u"s2"_s, u"Goal line"_s, {u"b"_s}}}, u"cuts"_s);
    // Listed in reverse to show that the rows follow the tape, not this list.
    const QList<FilmCut> cuts{cut(u"b"_s, 0, 1), cut(u"a"_s, 0, 1)};
    // Takes are ignored on a tape of cuts.
    const QList<FilmTapeTake> takes{take(u"k"_s, u"a"_s, u"ready"_s, 1)};
    EXPECT_EQ(rowsOf(tapeTimeline(tape, cuts, takes)),
              (QStringList{u"raw 0/2 a v1"_s, u"title 1/2 Goal line -"_s, u"raw 1/2 b v1"_s}));
}

TEST(TapeTimeline, RecordedTapePlaysReadyTakesAndIntros)
{
    // "Empty" gets no title row because its one play is not found, while "Intro only" keeps its
    // title thanks to a ready intro. The last section has no title but still plays its intro.
    const FilmTape tape = tapeWith({{u"s1"_s, u"Empty"_s, {u"gone"_s}},
                                    {u"s2"_s, u"Intro only"_s, {}},
                                    {u"s3"_s, u"Plays"_s, {u"a"_s, u"b"_s, u"c"_s}},
                                    {u"s4"_s, QString(), {}}},
                                   u"recorded"_s);
    // A later cut with the same id replaces the earlier one.
    FilmCut later = cut(u"b"_s, 5, 6);
    later.videoId = u"v2"_s;
    const QList<FilmCut> cuts{cut(u"a"_s, 0, 1), cut(u"b"_s, 0, 1), cut(u"c"_s, 0, 1), later};
    // The failed "kb2" is newer than the ready "kb1", so "b" plays raw, from the later cut's "v2".
    // The intro of "s3" is still processing and is left out.
    const QList<FilmTapeTake> takes{take(u"ka"_s, u"a"_s, u"ready"_s, 1),
                                    take(u"kb1"_s, u"b"_s, u"ready"_s, 1),
                                    take(u"kb2"_s, u"b"_s, u"failed"_s, 2),
                                    take(u"i2"_s, std::nullopt, u"ready"_s, 1, u"s2"_s),
                                    take(u"i3"_s, std::nullopt, u"processing"_s, 1, u"s3"_s),
                                    take(u"i4"_s, std::nullopt, u"ready"_s, 1, u"s4"_s)};
    EXPECT_EQ(rowsOf(tapeTimeline(tape, cuts, takes)),
              (QStringList{u"title 1/4 Intro only -"_s, u"intro 1/4 i2 video-i2"_s, u"title 2/4 Plays -"_s,
                           u"take 2/4 a video-ka"_s, u"raw 2/4 b v2"_s, u"raw 2/4 c v1"_s, u"intro 3/4 i4 video-i4"_s}));
}

TEST(TapeTimelineItem, LabelsCountEverySection)
{
    // Sections without rows still count, so zero-based index 1 reads as "Section 2 of 3". The
    // label trims the title, while the item keeps it as stored.
    const FilmTape tape = tapeWith({{u"s1"_s, u"Nothing"_s, {}}, {u"s2"_s, u" Red zone "_s, {u"a"_s}}, {u"s3"_s, QString(), {}}}, u"cuts"_s);
    const QList<TapeTimelineItem> items = tapeTimeline(tape, {cut(u"a"_s, 0, 1)}, {});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).sectionLabelText(), u"Section 2 of 3 · Red zone"_s);
    EXPECT_EQ(items.at(0).title, u" Red zone "_s);
    EXPECT_EQ(items.at(0).videoId(), std::nullopt);
    EXPECT_EQ(items.at(1).videoId(), u"v1"_s);
}
