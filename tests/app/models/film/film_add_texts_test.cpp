/*
 * Pins the exact wording of texts about adding films and recovering video assets. The first tests
 * build film and game records and compare the lines, titles and messages made from them, above all
 * what is shown when a part is unknown. The recovery tests split typed asset ids into a list, then
 * read an answer map with RecoveryReport::fromAnswer(); a good answer yields the dialog's lines
 * and the text for applying it, a bad one an error naming the key.
 */
#include <app/models/film/film_add_texts.h>
#include <app/models/film/recovery_report.h>

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Uploader, size, length, date and games keep their defaults, so each test sets just the parts it
// wants to see in a line.
FilmVideo filmOf(const QString& title, const QString& fileName, FilmVideoStatus status)
{
    FilmVideo film;
    film.id = u"v1"_s;
    film.title = title;
    film.fileName = fileName;
    film.status = status;
    film.assetType = u"game"_s;
    return film;
}

Game gameOf(const QString& opponent, const QString& week, const QString& season)
{
    Game game;
    game.id = u"g1"_s;
    game.opponent = opponent;
    game.week = week;
    game.season = season;
    return game;
}

} // namespace

TEST(FilmAddTexts, TheCloudPickerLineNamesUploaderDateLengthStatusAndGames)
{
    FilmVideo full = filmOf(u"Scrimmage"_s, u"a.mp4"_s, FilmVideoStatus::ready);
    // Only an id is set here; the name "Casey" has to come from the members map. The film `named`
    // carries its uploader's name itself and needs no entry there.
    full.uploadedBy = u"u1"_s;
    // A QDateTime given no zone is in local time, so this is noon on 2031-04-05 by the local
    // calendar wherever the test runs.
    full.createdAt = platform::Timestamp::fromMSecs(QDateTime(QDate(2031, 4, 5), QTime(12, 0)).toMSecsSinceEpoch());
    full.durationSeconds = 125;
    full.gameIds = {u"g1"_s};
    FilmVideo named = filmOf(QString(), QString(), FilmVideoStatus::processing);
    named.uploaderName = u"Pat"_s;
    named.gameIds = {u"g1"_s, u"g2"_s};
    // With nothing set, the uploader reads "unknown" and the missing games "no game yet", while
    // date and length drop out together with their separators.
    const FilmVideo bare = filmOf(QString(), QString(), FilmVideoStatus::errored);
    const QHash<QString, QString> members{{u"u1"_s, u"Casey"_s}};

    const struct {
        const char* name;
        FilmVideo film;
        QString line;
    } cases[] = {
        {"every part", full, u"by Casey · 2031-04-05 · 2 min 5 s · ready · in 1 game"_s},
        {"the uploader's own name, two games", named, u"by Pat · processing · in 2 games"_s},
        {"nothing known", bare, u"by unknown · errored · no game yet"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(film_add_texts::cloudFilmLine(c.film, members), c.line);
    }
    // The name is the title if there is one, then the file name, then a fixed text; `full` has
    // both a title and a file name, and the title wins.
    EXPECT_EQ(film_add_texts::filmName(full), u"Scrimmage"_s);
    EXPECT_EQ(film_add_texts::filmName(filmOf(QString(), u"a.mp4"_s, FilmVideoStatus::ready)), u"a.mp4"_s);
    EXPECT_EQ(film_add_texts::filmName(bare), u"Game film"_s);
}

TEST(FilmAddTexts, PendingUploadTexts)
{
    FilmVideo film = filmOf(u"Week 2 scrimmage"_s, QString(), FilmVideoStatus::ready);
    film.uploaderName = u"Jordan"_s;
    // 1536 / 1024 = 1.5, shown as "1.5 KB"; the film without a size has no size part in its line.
    film.sizeBytes = 1536;
    const FilmVideo nameless = filmOf(QString(), QString(), FilmVideoStatus::uploading);

    EXPECT_EQ(film_add_texts::pendingHeading(2), u"Pending — uploaded via link (2)"_s);
    EXPECT_EQ(film_add_texts::pendingLine(film), u"from Jordan · ready · 1.5 KB"_s);
    EXPECT_EQ(film_add_texts::pendingLine(nameless), u"from unknown · uploading"_s);
    EXPECT_EQ(film_add_texts::newGameChoice(film), u"New game — \"Week 2 scrimmage\""_s);
    EXPECT_EQ(film_add_texts::newGameChoice(nameless), u"New game"_s);
    EXPECT_EQ(film_add_texts::filedGameOpponent(film), u"Week 2 scrimmage"_s);
    // Without a title the two texts part ways: the choice shrinks to "New game", but the opponent
    // filed is "Uploaded via link" rather than empty.
    EXPECT_EQ(film_add_texts::filedGameOpponent(nameless), u"Uploaded via link"_s);
    EXPECT_EQ(film_add_texts::deleteUploadMessage(film),
              u"Remove the film from Jordan? This frees its storage and can't be undone."_s);
    // A missing uploader reads "the link" in this sentence, not "unknown" as in pendingLine().
    EXPECT_EQ(film_add_texts::deleteUploadMessage(nameless),
              u"Remove the film from the link? This frees its storage and can't be undone."_s);
}

TEST(FilmAddTexts, GamePickersShowTheWeekLabel)
{
    // A week that is a number gets "Week " before it, while "Bye" stands as it is. Empty parts
    // leave no stray separator, and a game with neither week nor season gives an empty line.
    const struct {
        Game game;
        QString line;
    } cases[] = {
        {gameOf(u"Eagles"_s, u"3"_s, u"2031"_s), u"Week 3 · 2031"_s},
        {gameOf(u"Eagles"_s, u"Bye"_s, QString()), u"Bye"_s},
        {gameOf(QString(), QString(), u"2031"_s), u"2031"_s},
        {gameOf(QString(), QString(), QString()), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(film_add_texts::gamePickLine(c.game), c.line);
    }
    EXPECT_EQ(film_add_texts::teachTapeTitle(gameOf(QString(), QString(), QString())), u"Game · teach tape"_s);
}

TEST(FilmAddTexts, TheTagCleanUpMessageCountsTagsAndPlays)
{
    // Tags and plays take their singular or plural separately, and zero plays is plural. No
    // removed tags means no message at all, but a removed tag is reported even when no play was
    // rewritten.
    const struct {
        QStringList removed;
        qint64 rewritten;
        QString message;
    } cases[] = {
        {{}, 0, QString()},
        {{u"a"_s}, 1, u"Cleaned up 1 legacy tag — 1 play moved to the new down / Red Zone tags."_s},
        {{u"a"_s, u"b"_s}, 2, u"Cleaned up 2 legacy tags — 2 plays moved to the new down / Red Zone tags."_s},
        {{u"a"_s}, 0, u"Cleaned up 1 legacy tag — 0 plays moved to the new down / Red Zone tags."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(film_add_texts::tagMigrationMessage(TagMigrationResult{c.removed, c.rewritten, std::nullopt}),
                  c.message);
    }
}

TEST(RecoveryReport, AssetIdsAreSplitAtWhiteSpaceAndCommasInTypedOrder)
{
    EXPECT_EQ(recoveryAssetIds(QString()), QStringList());
    // Separators alone give no ids, not a list of empty ones.
    EXPECT_EQ(recoveryAssetIds(u"  ,  "_s), QStringList());
    EXPECT_EQ(recoveryAssetIds(u"a1,a2  a3"_s), (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));
    // A line break separates like a space, and a run of mixed separators counts as one. An id
    // typed twice stays twice.
    EXPECT_EQ(recoveryAssetIds(u"a1\na1, ,b"_s), (QStringList{u"a1"_s, u"a1"_s, u"b"_s}));
}

TEST(RecoveryReport, TheSecondDialogsLines)
{
    // `forced` is what adds "by id" to an asset's line.
    auto entry = [](const QString& id, double seconds, bool forced) {
        return QVariantMap{{u"assetId"_s, id}, {u"type"_s, u"game"_s}, {u"durationSeconds"_s, seconds},
                           {u"status"_s, u"ready"_s}, {u"forced"_s, forced}};
    };
    // Asset lines show minutes to one decimal, the heading whole minutes. So 95 s is 1.58 min,
    // shown as 1.6 and as 2; 45 s is 0.75 min, shown as 0.8; and 60 s with 45 s make 1.75 min,
    // shown as 2. Without a "recreate" list there is nothing to apply, and the apply text is
    // empty.
    const struct {
        const char* name;
        QVariantMap answer;
        QStringList lines;
        QString apply;
    } cases[] = {
        {"nothing to recover",
         {{u"teamAssets"_s, 1}, {u"scanned"_s, 1}, {u"ok"_s, 1}},
         {u"The video service has 1 asset for this team (1 scanned); 1 already have a record."_s,
          u"Nothing to recover."_s},
         QString()},
        {"one of 95 seconds, by id, one skipped",
         {{u"teamAssets"_s, 2}, {u"scanned"_s, 2}, {u"ok"_s, 0}, {u"recreate"_s, QVariantList{entry(u"x"_s, 95, true)}},
          {u"skipped"_s, QVariantList{QVariantMap()}}},
         {u"The video service has 2 assets for this team (2 scanned); 0 already have a record."_s,
          u"1 asset would come back under \"Not in any game\" (2 min added to storage):"_s,
          u"• x · game · by id · 1.6 min · ready"_s, u"1 skipped (errored at the video service)."_s},
         u"Recover 1"_s},
        {"two of 60 and 45 seconds",
         {{u"teamAssets"_s, 3}, {u"scanned"_s, 3}, {u"ok"_s, 1},
          {u"recreate"_s, QVariantList{entry(u"a1"_s, 60, false), entry(u"a2"_s, 45, false)}}},
         {u"The video service has 3 assets for this team (3 scanned); 1 already have a record."_s,
          u"2 assets would come back under \"Not in any game\" (2 min added to storage):"_s,
          u"• a1 · game · 1.0 min · ready"_s, u"• a2 · game · 0.8 min · ready"_s},
         u"Recover 2"_s},
        {"halves round away from zero",
         {{u"teamAssets"_s, 1}, {u"scanned"_s, 1}, {u"ok"_s, 0}, {u"recreate"_s, QVariantList{entry(u"h"_s, 90, false)}}},
         {u"The video service has 1 asset for this team (1 scanned); 0 already have a record."_s,
          u"1 asset would come back under \"Not in any game\" (2 min added to storage):"_s,
          u"• h · game · 1.5 min · ready"_s},
         u"Recover 1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentReadResult<RecoveryReport> report = RecoveryReport::fromAnswer(c.answer);
        // The assertion ends the test on a refused answer before value() is called; the streamed
        // error message is evaluated only when the assertion fails.
        ASSERT_TRUE(report.ok()) << report.error().message().toStdString();
        EXPECT_EQ(report.value().dialogLines(), c.lines);
        EXPECT_EQ(report.value().applyText(), c.apply);
    }
}

TEST(RecoveryReport, AnAnswerWithMissingOrMistypedKeysIsRefused)
{
    // A complete answer by itself: the three counts are required, while "recreate" and "skipped"
    // may be absent. Each case below spoils one key, so the message must come from that key.
    const QVariantMap counts{{u"teamAssets"_s, 1}, {u"scanned"_s, 1}, {u"ok"_s, 1}};
    auto with = [&counts](const QString& key, const QVariant& value) {
        QVariantMap answer = counts;
        // An invalid QVariant stands for "take the key out"; the change is made to a copy, so
        // `counts` serves every case unchanged.
        if (value.isValid()) {
            answer.insert(key, value);
        } else {
            answer.remove(key);
        }
        return answer;
    };
    // The entry with a text length shows that an error inside a list names the place and the
    // field, as in "recreate[0].durationSeconds". No document id is involved, so the messages
    // begin with the key.
    const struct {
        QVariantMap answer;
        QString message;
    } cases[] = {
        {with(u"ok"_s, QVariant()), u"\"ok\" is missing"_s},
        {with(u"scanned"_s, u"1"_s), u"\"scanned\" holds text, not a number"_s},
        {with(u"recreate"_s, u"none"_s), u"\"recreate\" holds text, not a list"_s},
        {with(u"recreate"_s, QVariantList{QVariantMap{{u"assetId"_s, u"a"_s}, {u"type"_s, u"game"_s},
                                                      {u"status"_s, u"ready"_s}, {u"durationSeconds"_s, u"60"_s}}}),
         u"\"recreate[0].durationSeconds\" holds text, not a number"_s},
        {with(u"skipped"_s, 3), u"\"skipped\" holds an integer, not a list"_s},
    };
    for (const auto& c : cases) {
        const DocumentReadResult<RecoveryReport> report = RecoveryReport::fromAnswer(c.answer);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().message().toStdString(), c.message.toStdString());
    }
}
