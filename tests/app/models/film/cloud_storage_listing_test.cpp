/*
 * Checks the wording, colours, icons and grouping that the cloud_storage functions derive from
 * films and a storage ledger. Most tests run a table of inputs against the exact text or look
 * expected. film builds the input and the test then sets the fields its rule reads. Names flow
 * through two steps: memberNames turns team members into a lookup by uid, and detailLine uses that
 * lookup to name the uploader.
 */
#include <app/models/film/cloud_storage_listing.h>

#include <platform/documents/timestamp.h>

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cloud_storage;

namespace {

// Films start out ready, so a test about another status has to set it after this call.
FilmVideo film(const QString& id, const QString& assetType, QStringList gameIds = {})
{
    FilmVideo video;
    video.id = id;
    video.assetType = assetType;
    video.gameIds = std::move(gameIds);
    video.status = FilmVideoStatus::ready;
    return video;
}

} // namespace

TEST(CloudStorageListing, TheBarFollowsTheLedger)
{
    const QString full = u"Storage full — delete clips or footage to free space"_s;
    const struct {
        double used;
        double cap;
        const char* summary;
        double fraction;
        QRgb color;
        const char* icon;
        QString line;
    } cases[] = {
        {12600, 72000, "3.5h of 20h used", 0.175, kGreen, "cloud", {}},
        {57600, 72000, "16.0h of 20h used", 0.8, kAmber, "cloud", u"Running low on storage"_s},
        {72000, 72000, "20.0h of 20h used", 1.0, kRed, "cloud_off", full},
        {80000, 72000, "22.2h of 20h used", 1.0, kRed, "cloud_off", full},
        {5000, 0, "1.4h of 0h used", 0.0, kGreen, "cloud", {}},
        {0, 90000, "0.0h of 25h used", 0.0, kGreen, "cloud", {}},
        {0, 91800, "0.0h of 25.5h used", 0.0, kGreen, "cloud", {}},
    };
    for (const auto& c : cases) {
        // The fraction is used over cap, held at 1: 12600 / 72000 is 0.175, while 80000 / 72000
        // still gives 1. A cap of 0 gives 0 instead of a division by zero. Hours are seconds /
        // 3600; the used part keeps one decimal, the cap shows one only when needed, so 91800
        // reads 25.5h and 90000 reads 25h.
        const BarLook look = barLook(FilmStorageLedger{c.used, c.cap});
        EXPECT_EQ(look.summary, QString::fromUtf8(c.summary));
        EXPECT_DOUBLE_EQ(look.fraction, c.fraction) << c.summary;
        EXPECT_EQ(look.stateColor, QColor::fromRgba(c.color)) << c.summary;
        // Red stands for full in this table, so the flag must be set in exactly the red rows.
        EXPECT_EQ(look.full, c.color == kRed) << c.summary;
        EXPECT_EQ(look.iconName, QString::fromUtf8(c.icon)) << c.summary;
        EXPECT_EQ(look.warningLine, c.line) << c.summary;
    }
}

TEST(CloudStorageListing, AFilmIsNamedByTitleThenFileThenKind)
{
    const struct {
        const char* assetType;
        const char* title;
        const char* fileName;
        const char* name;
    } cases[] = {
        {"game", "Week 3 film", "w3.mp4", "Week 3 film"},
        {"game", "", "w3.mp4", "w3.mp4"},
        {"game", "", "", "Game film"},
        {"legacy", "", "", "Game film"},
        {"take", "", "", "Take"},
        {"take", "", "take.mp4", "take.mp4"},
    };
    // An empty title falls through to the file name, and an empty file name to a text for the
    // kind, where game and legacy share "Game film".
    for (const auto& c : cases) {
        FilmVideo video = film(u"v"_s, QString::fromUtf8(c.assetType));
        video.title = QString::fromUtf8(c.title);
        video.fileName = QString::fromUtf8(c.fileName);
        EXPECT_EQ(nameOf(video), QString::fromUtf8(c.name)) << c.name;
    }
}

TEST(CloudStorageListing, TheDeleteQuestionCountsGamesAndRoundedMinutes)
{
    const struct {
        int games;
        std::optional<qint64> seconds;
        const char* tail;
    } cases[] = {
        {2, 150, "(2) and frees 3 minutes."}, {1, 90, "(1) and frees 2 minutes."}, {0, 30, "(0) and frees 1 minute."},
        {1, 29, "(1) and frees 0 minutes."},  {0, std::nullopt, "(0) and frees 0 minutes."},
        {3, 3600, "(3) and frees 60 minutes."},
    };
    for (const auto& c : cases) {
        FilmVideo video = film(u"v"_s, u"game"_s);
        for (int i = 0; i < c.games; ++i) {
            video.gameIds.append(u"g%1"_s.arg(i));
        }
        // Half minutes round up: 150 s is 2.5 and gives 3, 30 s gives 1, 29 s gives 0. An unknown
        // length counts as 0 minutes. The singular is used for exactly 1.
        video.durationSeconds = c.seconds;
        EXPECT_EQ(deleteConfirmText(video),
                  u"This removes the film from the video service and every game using it "_s + QString::fromUtf8(c.tail));
    }
    FilmVideo named = film(u"v"_s, u"game"_s);
    // The title is still empty, so the question quotes the file name, by the same order of names
    // as nameOf.
    named.fileName = u"hawks.mp4"_s;
    EXPECT_EQ(deleteTitle(named), u"Delete \"hawks.mp4\"?"_s);
    EXPECT_EQ(assetCountText(1), u"1 asset in the cloud"_s);
    EXPECT_EQ(assetCountText(0), u"0 assets in the cloud"_s);
}

TEST(CloudStorageListing, TheDetailLineNamesUploaderDateLengthSizeStatusAndGames)
{
    TeamMember coach;
    coach.uid = u"coach-uid-1"_s;
    coach.displayName = u"  Pat Lee "_s;
    TeamMember nameless;
    nameless.uid = u"abcdefghij"_s;
    // Display names are trimmed. A member without one becomes "Coach" and the first six characters
    // of the uid.
    const QHash<QString, QString> names = memberNames({coach, nameless});
    EXPECT_EQ(names.value(u"coach-uid-1"_s), u"Pat Lee"_s);
    EXPECT_EQ(names.value(u"abcdefghij"_s), u"Coach abcdef"_s);

    // Noon is far from either midnight, which keeps the expected date 2025-09-06 away from a day
    // boundary.
    const platform::Timestamp noon =
        platform::Timestamp::fromDateTime(QDateTime(QDate(2025, 9, 6), QTime(12, 0), Qt::LocalTime));
    FilmVideo full = film(u"v1"_s, u"game"_s, {u"g1"_s});
    full.uploadedBy = u"coach-uid-1"_s;
    full.createdAt = noon;
    // 3725 s is 1 h 2 min 5 s, and the line drops the seconds; 1536 bytes / 1024 is 1.5 KB.
    full.durationSeconds = 3725;
    full.sizeBytes = 1536;
    FilmVideo named = full;
    // The copy keeps the uploader's uid, so expecting "Visitor" shows that a name stored on the
    // film wins over the member lookup.
    named.uploaderName = u"Visitor"_s;
    named.gameIds = {u"g1"_s, u"g2"_s};
    FilmVideo recovered = film(u"v2"_s, u"game"_s);
    // With no uploader set, the way of upload takes the name's place. Date, length and size are
    // unset too and must vanish together with their separators.
    recovered.uploadedVia = u"recovered"_s;
    recovered.status = FilmVideoStatus::processing;
    FilmVideo stranger = film(u"v3"_s, u"legacy"_s);
    // This uid is not in names, which gives "unknown" and not the raw uid.
    stranger.uploadedBy = u"gone"_s;
    stranger.status = FilmVideoStatus::errored;
    // A take belongs to no game by nature, so its line ends at the status, where a game film
    // without games says "no game".
    FilmVideo take = film(u"v4"_s, u"take"_s);
    take.uploadedBy = u"abcdefghij"_s;
    take.status = FilmVideoStatus::uploading;

    const struct {
        FilmVideo video;
        const char* detail;
    } cases[] = {
        {full, "by Pat Lee · 2025-09-06 · 1 h 2 min · 1.5 KB · ready · in 1 game"},
        {named, "by Visitor · 2025-09-06 · 1 h 2 min · 1.5 KB · ready · in 2 games"},
        {recovered, "by recovered · processing · no game"},
        {stranger, "by unknown · errored · no game"},
        {take, "by Coach abcdef · uploading"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detailLine(c.video, names), QString::fromUtf8(c.detail));
    }
}

TEST(CloudStorageListing, RowIconsShowKindAndStatus)
{
    const struct {
        const char* assetType;
        FilmVideoStatus status;
        const char* icon;
        QRgb color;
    } cases[] = {
        {"game", FilmVideoStatus::ready, "movie", kGreen},
        {"game", FilmVideoStatus::processing, "hourglass_empty", kAmber},
        {"game", FilmVideoStatus::uploading, "hourglass_empty", kAmber},
        {"legacy", FilmVideoStatus::errored, "hourglass_empty", kRed},
        {"take", FilmVideoStatus::ready, "mic", kGreen},
        {"take", FilmVideoStatus::errored, "mic", kRed},
        {"take", FilmVideoStatus::processing, "mic", kAmber},
    };
    // The colour follows the status for every kind. The icon does so only for films, which show
    // the hourglass until ready; a take keeps its microphone.
    for (const auto& c : cases) {
        FilmVideo video = film(u"v"_s, QString::fromUtf8(c.assetType));
        video.status = c.status;
        EXPECT_EQ(rowIcon(video), (RowIcon{QString::fromUtf8(c.icon), QColor::fromRgba(c.color)})) << c.icon;
    }
}

TEST(CloudStorageListing, FilmsFallIntoNonEmptyGroupsInListOrder)
{
    // The input mixes the kinds to show that films are regrouped but keep their input order within
    // a group. d is in two games and must still appear once.
    const QList<FilmVideo> videos{film(u"a"_s, u"take"_s),        film(u"b"_s, u"game"_s, {u"g1"_s}),
                                  film(u"c"_s, u"legacy"_s),      film(u"d"_s, u"game"_s, {u"g1"_s, u"g2"_s}),
                                  film(u"e"_s, u"take"_s)};
    QStringList lines;
    // Flattens the entries to one text each, a heading's title or a film's id, so one comparison
    // covers both order and grouping.
    for (const Entry& entry : entries(videos, {})) {
        lines.append(entry.kind == Entry::Kind::heading ? entry.title : entry.film.id);
    }
    EXPECT_EQ(lines, (QStringList{u"Not in any game (1)"_s, u"c"_s, u"In games (2)"_s, u"b"_s, u"d"_s,
                                  u"Recorded takes (2)"_s, u"a"_s, u"e"_s}));
    // With takes alone the first entry is already their heading, so empty groups leave no heading
    // behind.
    EXPECT_EQ(entries({film(u"t"_s, u"take"_s)}, {}).first().title, u"Recorded takes (1)"_s);
    EXPECT_TRUE(entries({}, {}).isEmpty());
}
