/*
 * Sends each text of sampleTexts() through the playbook's JSON, the playbook store, call sheets
 * and tapes, the upload jobs file and the list of local takes. The tests that store something seed
 * a value first, try the writes, then compare: a well-formed text must be accepted and read back
 * the same, and after a refusal the stored state must be what it was. failureOf turns a task's
 * failure into text, empty when it succeeded, and a fallback of "?" marks a task that gave no
 * result, which fits neither expectation.
 */
#include "film_team_fixture.h"

#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/deleted_item.h>
#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/providers/playbook_store.h>
#include <app/services/call_sheet_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/local_takes.h>
#include <app/services/upload_jobs_file.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testing_support::failureOf;
using testing_support::runTask;
using testing_support::SampleText;
using testing_support::sampleTexts;
using testing_support::sameUnits;

// Every writer of the application keeps a text code unit for code unit or refuses it with a clear
// error before anything is stored; a text that is not well-formed UTF-16 (a lone surrogate) is
// never stored as another. One table of texts goes through every writer and its reader.
namespace {
namespace savable_text_writers_test {

// A playbook item's text through its JSON writer and reader: what the reader answers (the text
// or, after "!", its error).
struct JsonPair {
    const char* name;
    std::function<QString(const QString& text, const platform::Clock& clock)> roundTrip;
};

// Goes through encoded JSON and the parser before decoding, so the text's escaping is part of the
// check. Encoding is not where a refusal is expected here: the error returned is the decoder's.
template <typename T>
QString readBack(const T& item, const platform::Clock& clock, const std::function<QString(const T&)>& textOf)
{
    const QJsonObject json = QJsonDocument::fromJson(encodeJson(item)).object();
    const JsonReadResult<T> read = decodeJsonObject<T>(json, clock);
    return read.ok() ? textOf(read.value()) : u"!"_s + read.error();
}

TEST(SavableTextWriters, PlaybookJsonKeepsATextExactlyOrItsReaderRefusesIt)
{
    platform::FakeClock clock;
    // Each entry puts the text in a different place and gives the rest of the item fixed values,
    // so a refusal points at that text.
    const QList<JsonPair> pairs{
        {"a play's name",
         [](const QString& text, const platform::Clock& c) {
             Play play(u"p1"_s, LocalDateTime::now(c));
             play.name = text;
             return readBack<Play>(play, c, [](const Play& p) { return p.name; });
         }},
        {"a note",
         [](const QString& text, const platform::Clock& c) {
             Play play(u"p1"_s, LocalDateTime::now(c));
             play.notes.generalNotes = text;
             return readBack<Play>(play, c, [](const Play& p) { return p.notes.generalNotes; });
         }},
        {"a position note's key",
         [](const QString& text, const platform::Clock& c) {
             Play play(u"p1"_s, LocalDateTime::now(c));
             play.notes.positionNotes.insert(text, u"go"_s);
             return readBack<Play>(play, c, [](const Play& p) {
                 // firstKey() must not be called on an empty map, so a lost entry reads as an
                 // empty key.
                 return p.notes.positionNotes.isEmpty() ? QString() : p.notes.positionNotes.firstKey();
             });
         }},
        {"a tag's name",
         [](const QString& text, const platform::Clock& c) {
             return readBack<PlayTag>(PlayTag{text, TagColor::red}, c, [](const PlayTag& t) { return t.name; });
         }},
        {"a folder's name",
         [](const QString& text, const platform::Clock& c) {
             return readBack<PlayGroup>(PlayGroup(u"g1"_s, text, LocalDateTime::now(c)), c,
                                        [](const PlayGroup& g) { return g.name; });
         }},
        {"a defense template's name",
         [](const QString& text, const platform::Clock& c) {
             return readBack<DefenseTemplate>(DefenseTemplate(u"d1"_s, text, {}, LocalDateTime::now(c)), c,
                                              [](const DefenseTemplate& d) { return d.name; });
         }},
        {"a deleted play's name",
         [](const QString& text, const platform::Clock& c) {
             DeletedItem item;
             item.id = u"e1"_s;
             item.deletedAt = LocalDateTime::now(c);
             item.play = Play(u"p1"_s, LocalDateTime::now(c));
             item.play->name = text;
             // play is optional in a deleted item; if the reader dropped it, the name reads as
             // empty.
             return readBack<DeletedItem>(item, c, [](const DeletedItem& d) { return d.play ? d.play->name : QString(); });
         }},
    };
    for (const SampleText& sample : sampleTexts()) {
        for (const JsonPair& pair : pairs) {
            SCOPED_TRACE(std::string(sample.name) + " as " + pair.name);
            const QString read = pair.roundTrip(sample.text, clock);
            if (sample.wellFormed) {
                EXPECT_TRUE(sameUnits(read, sample.text));
            } else {
                EXPECT_TRUE(read.startsWith(u'!') && read.contains(u"lone surrogate"_s)) << read.toStdString();
            }
        }
    }
}

TEST(SavableTextWriters, ThePlaybookStoreRefusesATextItCannotKeepBeforeStoringAnything)
{
    QTemporaryDir dir;
    // A real SQLite file, so the texts pass through the database too.
    platform::SqlitePreferencesStore preferences(dir.filePath(u"preferences.sqlite"_s));
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlaybookStore store(preferences, clock, uuids, [](PlaybookChanges) {});
    Play first(u"p1"_s, LocalDateTime::now(clock));
    first.name = u"before"_s;
    // One play and one folder are stored up front: the loop renames the play, and a refused write
    // has something to leave unchanged.
    ASSERT_EQ(runTask(store.commitPlay(store.scope(), AppMode::flag, first)), std::optional<bool>(true));
    ASSERT_TRUE(runTask(store.createGroup(AppMode::flag, u"Folder"_s)));
    // storedTexts() answers in this order, and the check further down takes the plays from index
    // 0.
    const QStringList keys{u"plays"_s, u"playGroups"_s, u"defenseTemplates"_s, u"tagOrder"_s};
    const auto storedTexts = [&] {
        QStringList texts;
        for (const QString& key : keys) {
            // The outer optional is runTask's and the inner one the key's; a key without a value
            // counts as an empty text.
            texts.append(runTask(preferences.getString(key)).value_or(std::nullopt).value_or(QString()));
        }
        return texts;
    };
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        const QStringList before = storedTexts();
        // A copy of the stored play with its id kept, so the commit replaces that play instead of
        // adding one.
        Play renamed = store.playbook(AppMode::flag).plays.at(0);
        renamed.name = sample.text;
        // Braced elements are evaluated in order, so the four writes have run before the first
        // result is checked. The wrapper around commitPlay discards its bool and yields a task of
        // void.
        const QList<std::pair<const char*, QString>> failures{
            {"a play's name", runTask(failureOf([](PlaybookStore& s, Play p) -> QCoro::Task<void> {
                 co_await s.commitPlay(s.scope(), AppMode::flag, std::move(p));
             }(store, renamed))).value_or(u"?"_s)},
            {"a folder's name", runTask(failureOf(store.createGroup(AppMode::flag, sample.text))).value_or(u"?"_s)},
            {"a defense template's name",
             runTask(failureOf(store.saveDefenseTemplate(AppMode::flag, sample.text, {DefenseShape()}))).value_or(u"?"_s)},
            {"a tag's name", runTask(failureOf(store.appendToTagOrder(PlayTag{sample.text, TagColor::red}))).value_or(u"?"_s)},
        };
        for (const auto& [what, failure] : failures) {
            SCOPED_TRACE(what);
            if (sample.wellFormed) {
                EXPECT_EQ(failure, QString());
            } else {
                EXPECT_TRUE(failure.contains(u"lone surrogate"_s)) << failure.toStdString();
            }
        }
        if (sample.wellFormed) {
            // Checked twice: in the playbook the store holds and in the text read back from the
            // preferences.
            EXPECT_TRUE(sameUnits(store.playbook(AppMode::flag).plays.at(0).name, sample.text));
            const auto plays = decodeJsonList<Play>(storedTexts().at(0).toUtf8(), clock);
            ASSERT_TRUE(plays.ok());
            EXPECT_TRUE(sameUnits(plays.value().at(0).name, sample.text));
        } else {
            // None of the four refused writes may have touched any of the keys.
            EXPECT_EQ(storedTexts(), before);
        }
    }
}

// The services can be built in member initializers because the base fixture, which supplies app(),
// is constructed first.
class SavableTextFilmWritersTest : public FilmTeamFixture {
protected:
    CallSheetService m_sheets{app()};
    FilmTapesService m_tapes{app()};
};

TEST_F(SavableTextFilmWritersTest, CallSheetAndTapeWritersKeepATextExactlyOrRefuseIt)
{
    signInAs("coach");
    const QString sheet =
        run(m_sheets.createCallSheet(u"T1"_s, u"option_1"_s, u"flag"_s, u"Bears"_s, u"3"_s, defaultColorKey()));
    const QString tape = run(m_tapes.createTape(u"T1"_s, u"Install"_s, {u"c1"_s}));
    const QString slotKey = CallSheetKeys::slot(0, 0, 0);
    const QString groupKey = CallSheetKeys::group(0, 1);
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        const QVariantMap sheetBefore = read(u"teams/T1/callSheets/"_s + sheet);
        const QVariantMap tapeBefore = read(u"filmTapes/"_s + tape);
        // Three writes go to the sheet and two to the tape. Both tape writes send a section with
        // the id main, and the second one replaces the first: at the end the text sits in the play
        // ids and the title sent is Intro, which is why no title is compared below.
        const QList<std::pair<const char*, QString>> failures{
            {"a slot's play", failure(m_sheets.writeSlot(u"T1"_s, sheet, slotKey, SlotEntry{sample.text, std::nullopt, false}))},
            {"a group label", failure(m_sheets.writeOverride(u"T1"_s, sheet, groupKey, sample.text))},
            {"the opponent", failure(m_sheets.writeHeader(u"T1"_s, sheet, sample.text, u"3"_s))},
            {"a section's title",
             failure(m_tapes.updateTapeSections(tape, {TapeSection{u"main"_s, sample.text, {u"c1"_s}}}))},
            {"a section's play", failure(m_tapes.updateTapeSections(tape, {TapeSection{u"main"_s, u"Intro"_s, {sample.text}}}))},
        };
        for (const auto& [what, error] : failures) {
            SCOPED_TRACE(what);
            if (sample.wellFormed) {
                EXPECT_EQ(error, QString());
            } else {
                // The code and the message are joined by a bar; the code shows a refused argument
                // and not, say, a denied permission.
                EXPECT_TRUE(error.startsWith(u"invalid-argument|"_s) && error.contains(u"lone surrogate"_s))
                    << error.toStdString();
            }
        }
        const QVariantMap sheetAfter = read(u"teams/T1/callSheets/"_s + sheet);
        const QVariantMap tapeAfter = read(u"filmTapes/"_s + tape);
        if (sample.wellFormed) {
            const std::optional<CallSheet> stored = run(m_sheets.getCallSheet(u"T1"_s, sheet));
            ASSERT_TRUE(stored);
            EXPECT_TRUE(sameUnits(stored->slotEntries.value(slotKey).playName, sample.text));
            EXPECT_TRUE(sameUnits(stored->overrides.value(groupKey), sample.text));
            EXPECT_TRUE(sameUnits(stored->opponent, sample.text));
            const QVariantMap section = tapeAfter.value(u"sections"_s).toList().value(0).toMap();
            EXPECT_EQ(section.value(u"playIds"_s).toStringList(), QStringList{sample.text});
            // The tape's cut ids follow its sections: c1 was given at creation, and now they are
            // the play id of the last write.
            EXPECT_EQ(tapeAfter.value(u"cutIds"_s).toStringList(), QStringList{sample.text});
        } else {
            // Whole documents are compared, so a change to any field would show.
            EXPECT_EQ(sheetAfter, sheetBefore);
            EXPECT_EQ(tapeAfter, tapeBefore);
        }
    }
}

TEST(SavableTextWriters, TheUploadJobsFileKeepsATextExactlyOrRefusesIt)
{
    QTemporaryDir dir;
    const UploadJobsFile file(UploadJobsFile::pathIn(dir.path()));
    UploadJob job;
    job.id = u"v1"_s;
    job.fileName = u"game.mp4"_s;
    // The file starts with this job, so a refused write has something to leave behind.
    ASSERT_TRUE(file.write({job}));
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // A pointer to member lets one body set and check each of these text fields in turn.
        for (QString UploadJob::*field : {&UploadJob::fileName, &UploadJob::gameTitle, &UploadJob::teamId}) {
            UploadJob changed = job;
            changed.*field = sample.text;
            // This writer reports a refusal by returning false, not by failing.
            EXPECT_EQ(file.write({changed}), sample.wellFormed);
            const UploadJobsFile::Contents contents = file.read(0);
            EXPECT_FALSE(contents.problem);
            ASSERT_EQ(contents.jobs.size(), 1);
            if (sample.wellFormed) {
                EXPECT_TRUE(sameUnits(contents.jobs.at(0).*field, sample.text));
                // Puts the first job back, so the next refusal is again compared with a known
                // file.
                ASSERT_TRUE(file.write({job}));
            } else {
                EXPECT_EQ(contents.jobs.at(0), job);
            }
        }
    }
}

TEST(SavableTextWriters, TheLocalTakesListKeepsATextExactlyOrRefusesIt)
{
    platform::FakePreferencesStore preferences;
    // The paths are made up; a check that answered false would make the list forget them when
    // asked.
    LocalTakes takes(preferences, [](const QString&) { return true; });
    ASSERT_TRUE(runTask(takes.remember(u"k0"_s, u"/takes/k0.mp4"_s)));
    int round = 0;
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        const std::optional<QString> before = runTask(preferences.getString(QString::fromUtf16(LocalTakes::kPreferenceKey))).value();
        // A new id for each round, from k1 on. With a reused one, an entry from an earlier round
        // could answer where nothing is expected.
        const QString id = u"k%1"_s.arg(++round);
        // The text is tried as part of a path and then as an id, as both end up in the stored
        // JSON.
        const QString asPath = runTask(failureOf(takes.remember(id, u"/takes/"_s + sample.text))).value_or(u"?"_s);
        const QString asId = runTask(failureOf(takes.remember(sample.text, u"/takes/x.mp4"_s))).value_or(u"?"_s);
        if (sample.wellFormed) {
            EXPECT_EQ(asPath, QString());
            EXPECT_EQ(asId, QString());
            EXPECT_TRUE(sameUnits(runTask(takes.pathFor(id)).value().value_or(QString()), u"/takes/"_s + sample.text));
            EXPECT_EQ(runTask(takes.pathFor(sample.text)).value(), std::optional<QString>(u"/takes/x.mp4"_s));
        } else {
            EXPECT_TRUE(asPath.contains(u"lone surrogate"_s)) << asPath.toStdString();
            EXPECT_TRUE(asId.contains(u"lone surrogate"_s)) << asId.toStdString();
            // The refused path left no entry under its id, and the stored text is the one read at
            // the start of the round.
            EXPECT_EQ(runTask(takes.pathFor(id)).value(), std::nullopt);
            EXPECT_EQ(runTask(preferences.getString(QString::fromUtf16(LocalTakes::kPreferenceKey))).value(), before);
        }
    }
}

} // namespace savable_text_writers_test
} // namespace
