/*
 * Exercises the call sheet service as different signed-in users and compares its results with the
 * raw documents in the backend. Tests write through the service and read the stored maps directly,
 * or seed a document directly and read it through the service, so both directions are checked
 * apart from each other. Stream tests collect snapshots in a recorder, let the event loop settle,
 * and then count how many a single write produced. A user has to be signed in before a service
 * call, since access depends on the role.
 */
#include "film_team_fixture.h"

#include <app/models/call_sheet/builtin_templates.h>
#include <app/render/pdf/call_sheet_pdf_builder.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/services/call_sheet_service.h>

#include <platform/documents/timestamp.h>

#include <QObject>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

class CallSheetServiceTest : public FilmTeamFixture {
protected:
    // QVariant gives a default Timestamp when the field is missing or holds another type, so a
    // comparison of two results should first rule out that default.
    static platform::Timestamp timeOf(const QVariant& stored) { return stored.value<platform::Timestamp>(); }

    // A sheet of team T1 made through the service as the signed-in user.
    QString create(const QString& opponent = u"Bears"_s, const QString& mode = u"flag"_s)
    {
        return run(m_service.createCallSheet(u"T1"_s, u"option_1"_s, mode, opponent, u"3"_s, defaultColorKey()));
    }
    // The document as stored, without the service's parsing, so that defaults filled in on reading
    // cannot hide what was written.
    QVariantMap sheetData(const QString& id) { return read(u"teams/T1/callSheets/"_s + id); }
    QVariantMap slotsOf(const QString& id) { return sheetData(id).value(u"slots"_s).toMap(); }

    // T1's flag sheets into `sheets`, once the stream has delivered and the loop is idle.
    FilmSubscription listenSettled(QObject& screen, StreamRecorder<QList<CallSheet>>& sheets)
    {
        FilmSubscription subscription =
            m_service.callSheetsStream(u"T1"_s, u"flag"_s, &screen, sheets.onValue(), sheets.onError());
        // Waits for the first list and then for an idle loop, so that the number of values is a
        // steady baseline for the caller. The subscription is returned for the caller to hold
        // while it listens.
        EXPECT_TRUE(waitUntil([&] { return !sheets.values.isEmpty(); }));
        runUntilIdle();
        return subscription;
    }
    // Runs the event loop until `sheets` has more than `before` values and then until idle.
    void settleAfter(const StreamRecorder<QList<CallSheet>>& sheets, qsizetype before)
    {
        // Going idle after the first new value matters: a second snapshot caused by the same write
        // would then have arrived too, and a check for exactly one more would catch it.
        EXPECT_TRUE(waitUntil([&] { return sheets.values.size() > before; }));
        runUntilIdle();
    }

    CallSheetService m_service{app()};
};

TEST_F(CallSheetServiceTest, CreatingTrimsTheHeaderAndStampsEqualServerTimes)
{
    signInAs("coach");
    const QString id = create(u"  Bears "_s);
    const QVariantMap stored = sheetData(id);
    EXPECT_EQ(stored.value(u"opponent"_s).toString(), u"Bears"_s);
    EXPECT_EQ(stored.value(u"week"_s).toString(), u"3"_s);
    EXPECT_EQ(stored.value(u"name"_s).toString(), QString());
    EXPECT_EQ(stored.value(u"teamId"_s).toString(), u"T1"_s);
    EXPECT_EQ(stored.value(u"templateId"_s).toString(), u"option_1"_s);
    EXPECT_EQ(stored.value(u"mode"_s).toString(), u"flag"_s);
    EXPECT_TRUE(stored.value(u"slots"_s).toMap().isEmpty());
    EXPECT_TRUE(stored.value(u"slotCounts"_s).toMap().isEmpty());
    EXPECT_TRUE(stored.value(u"overrides"_s).toMap().isEmpty());
    EXPECT_EQ(stored.value(u"colorKey"_s).toList().size(), 6);
    // Rules out the default Timestamp first. Without this, two missing fields would compare as
    // equal on the next line.
    EXPECT_NE(timeOf(stored.value(u"createdAt"_s)), platform::Timestamp());
    EXPECT_EQ(timeOf(stored.value(u"createdAt"_s)), timeOf(stored.value(u"updatedAt"_s)));

    // A header write stores the texts as typed and moves only "updatedAt".
    run(m_service.writeHeader(u"T1"_s, id, u" Lions "_s, u" 4 "_s));
    const QVariantMap after = sheetData(id);
    EXPECT_EQ(after.value(u"opponent"_s).toString(), u" Lions "_s);
    EXPECT_EQ(after.value(u"week"_s).toString(), u" 4 "_s);
    EXPECT_EQ(timeOf(after.value(u"createdAt"_s)), timeOf(stored.value(u"createdAt"_s)));
    // Strictly later, while "createdAt" stays as it was: a header write must move the sheet up in
    // a list sorted by last change.
    EXPECT_GT(timeOf(after.value(u"updatedAt"_s)), timeOf(stored.value(u"updatedAt"_s)));
}

TEST_F(CallSheetServiceTest, DuplicatesAreNamedAfterTheTitleAndKeepEverythingElse)
{
    // The copy's name starts from the trimmed name. If that is empty it is "vs " and the trimmed
    // opponent, and if both are empty it is "Call Sheet"; " (copy)" is added in each case.
    const struct {
        const char* name;
        const char* opponent;
        const char* copyName;
    } cases[] = {
        {"  Week 3 plan ", "Bears", "Week 3 plan (copy)"},
        {"", " Bears ", "vs Bears (copy)"},
        {"", "", "Call Sheet (copy)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyName);
        // Derived from the expected name, so each case gets a document of its own.
        const QString id = u"s_"_s + QString::number(qHash(QString::fromUtf8(c.copyName)));
        seed(u"teams/T1/callSheets/"_s + id,
             {{u"teamId"_s, u"T1"_s},
              {u"templateId"_s, u"option_2"_s},
              {u"name"_s, QString::fromUtf8(c.name)},
              {u"opponent"_s, QString::fromUtf8(c.opponent)},
              {u"mode"_s, u"tackle"_s},
              {u"slots"_s, QVariantMap{{u"0/3/2"_s, QVariantMap{{u"playName"_s, u"Power"_s}, {u"called"_s, true}}}}},
              {u"slotCounts"_s, QVariantMap{{u"0/3"_s, qint64(5)}}},
              {u"overrides"_s, QVariantMap{{u"col/0"_s, u"Runs"_s}}}});
        signInAs("coach");
        const QString copyId = run(m_service.duplicateCallSheet(u"T1"_s, id));
        ASSERT_FALSE(copyId.isEmpty());
        const QVariantMap copy = sheetData(copyId);
        EXPECT_EQ(copy.value(u"name"_s).toString(), QString::fromUtf8(c.copyName));
        EXPECT_EQ(copy.value(u"templateId"_s).toString(), u"option_2"_s);
        EXPECT_EQ(copy.value(u"mode"_s).toString(), u"tackle"_s);
        EXPECT_EQ(copy.value(u"slots"_s), sheetData(id).value(u"slots"_s));
        EXPECT_EQ(copy.value(u"slotCounts"_s), sheetData(id).value(u"slotCounts"_s));
        EXPECT_EQ(copy.value(u"overrides"_s), sheetData(id).value(u"overrides"_s));
        // The seeded sheet has no colour key, yet the copy is stored with six colours: the default
        // key is filled in on the way.
        EXPECT_EQ(copy.value(u"colorKey"_s).toList().size(), 6);
        EXPECT_EQ(timeOf(copy.value(u"createdAt"_s)), timeOf(copy.value(u"updatedAt"_s)));
    }

    const int before = count(u"teams/T1/callSheets"_s);
    // Duplicating has to read the source first, so a missing sheet is reported as
    // failed-precondition and no new document appears. A slot write to a missing sheet gives
    // not-found instead.
    EXPECT_EQ(failure(m_service.duplicateCallSheet(u"T1"_s, u"nope"_s)),
              u"failed-precondition|Call sheet nope not found"_s);
    EXPECT_EQ(count(u"teams/T1/callSheets"_s), before);
}

TEST_F(CallSheetServiceTest, SlotWritesAddressOneEntryByItsWholeKey)
{
    signInAs("coach");
    const QString id = create();
    // The key holds column, group and slot, each counted from 0: this is slot 0 of group 3 in
    // column 0.
    run(m_service.writeSlot(u"T1"_s, id, u"0/3/0"_s, SlotEntry{u"Dive"_s}));
    run(m_service.writeSlot(u"T1"_s, id, u"0/3/2"_s, SlotEntry{u"Power"_s, u"run"_s, false}));
    QVariantMap storedSlots = slotsOf(id);
    // Stored under the literal key, not as nested maps "0" > "3" > "2".
    EXPECT_EQ(storedSlots.keys(), (QStringList{u"0/3/0"_s, u"0/3/2"_s}));
    // Compares the whole map, so "called" must be stored even when it is false.
    EXPECT_EQ(storedSlots.value(u"0/3/2"_s).toMap(),
              (QVariantMap{{u"playName"_s, u"Power"_s}, {u"conceptId"_s, u"run"_s}, {u"called"_s, false}}));
    EXPECT_EQ(storedSlots.value(u"0/3/0"_s).toMap().value(u"playName"_s).toString(), u"Dive"_s);

    // An empty optional removes the entry with its key, and the neighbouring slot stays.
    run(m_service.writeSlot(u"T1"_s, id, u"0/3/2"_s, std::nullopt));
    EXPECT_EQ(slotsOf(id).keys(), QStringList{u"0/3/0"_s});

    // Unlike an empty slot, an empty override text is kept as a value of its own and does not
    // delete the key.
    run(m_service.writeOverride(u"T1"_s, id, u"col/1"_s, QString()));
    run(m_service.writeOverride(u"T1"_s, id, u"1/4"_s, u"Trips"_s));
    EXPECT_EQ(sheetData(id).value(u"overrides"_s).toMap(), (QVariantMap{{u"col/1"_s, QString()}, {u"1/4"_s, u"Trips"_s}}));

    // Two default colours and one of the coach's own. Reading back exactly these three shows that
    // the write replaces the stored list of six and does not add to it.
    QList<ColorConcept> key = defaultColorKey().mid(0, 2);
    key.append(ColorConcept{u"c1"_s, u"Mine"_s, 0xFFAD1457});
    run(m_service.writeColorKey(u"T1"_s, id, key));
    const std::optional<CallSheet> sheet = run(m_service.getCallSheet(u"T1"_s, id));
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->colorKey, key);
    EXPECT_EQ(sheet->slotEntries.value(u"0/3/0"_s).playName, u"Dive"_s);
    // A missing sheet is an empty result when read, not a failure.
    EXPECT_FALSE(run(m_service.getCallSheet(u"T1"_s, u"none"_s)).has_value());

    // An update of a sheet that does not exist reaches the caller unchanged.
    EXPECT_TRUE(failure(m_service.writeSlot(u"T1"_s, u"none"_s, u"0/0/0"_s, SlotEntry{u"A"_s})).startsWith(u"not-found|"_s));
}

TEST_F(CallSheetServiceTest, AGroupMoveReachesAListenerAsOneSnapshot)
{
    signInAs("coach");
    const QString id = create();
    run(m_service.writeSlot(u"T1"_s, id, u"1/4/0"_s, SlotEntry{u"A"_s}));
    run(m_service.writeSlot(u"T1"_s, id, u"1/4/1"_s, SlotEntry{u"B"_s}));

    // Context object for the stream, declared before the recorder and the subscription. Locals are
    // destroyed in reverse order, so it outlives both.
    QObject screen;
    StreamRecorder<QList<CallSheet>> sheets;
    FilmSubscription subscription = listenSettled(screen, sheets);
    const qsizetype before = sheets.values.size();

    // Slot 0 moves to the end of a three-slot group: B, empty, A.
    QMap<QString, std::optional<SlotEntry>> changes{
        {u"1/4/0"_s, SlotEntry{u"B"_s}}, {u"1/4/1"_s, std::nullopt}, {u"1/4/2"_s, SlotEntry{u"A"_s}}};
    run(m_service.writeGroupSlots(u"T1"_s, id, changes));
    settleAfter(sheets, before);
    // One snapshot for three changed keys means they went out as a single update. With separate
    // writes a listener could see a state in which A or B is missing or shown twice.
    ASSERT_EQ(sheets.values.size(), before + 1);
    const QMap<QString, SlotEntry> entries = sheets.values.last().first().slotEntries;
    EXPECT_EQ(entries.keys(), (QStringList{u"1/4/0"_s, u"1/4/2"_s}));
    EXPECT_EQ(entries.value(u"1/4/0"_s).playName, u"B"_s);
    EXPECT_EQ(entries.value(u"1/4/2"_s).playName, u"A"_s);
    EXPECT_TRUE(sheets.errors.isEmpty());
}

TEST_F(CallSheetServiceTest, RemovingAGroupsLastSlotIsOneUpdateAndBadCountsWriteNothing)
{
    signInAs("coach");
    const QString id = create();
    run(m_service.writeSlot(u"T1"_s, id, u"0/1/3"_s, SlotEntry{u"Last"_s}));
    run(m_service.writeSlot(u"T1"_s, id, u"0/1/0"_s, SlotEntry{u"First"_s}));

    QObject screen;
    StreamRecorder<QList<CallSheet>> sheets;
    FilmSubscription subscription = listenSettled(screen, sheets);
    const qsizetype before = sheets.values.size();

    // With a count of 3 the valid slots are 0 to 2, so the entry in slot 3 has to go in the same
    // update. Otherwise a listener could briefly see an entry outside its group.
    run(m_service.writeSlotCount(u"T1"_s, id, u"0/1"_s, 3, {u"0/1/3"_s}));
    settleAfter(sheets, before);
    EXPECT_EQ(sheets.values.size(), before + 1);
    EXPECT_EQ(sheetData(id).value(u"slotCounts"_s).toMap(), (QVariantMap{{u"0/1"_s, qint64(3)}}));
    EXPECT_EQ(slotsOf(id).keys(), QStringList{u"0/1/0"_s});

    const QVariantMap stored = sheetData(id);
    // 0 and 101 lie just outside the range 1 to 100, to which stored counts are also held on
    // reading. The call names slot 0, which exists, for removal, so a partly applied write would
    // show up in the comparison after the loop.
    for (int bad : {0, -4, 101}) {
        EXPECT_TRUE(failure(m_service.writeSlotCount(u"T1"_s, id, u"0/1"_s, bad, {u"0/1/0"_s})).startsWith(u"invalid-argument|count"_s))
            << bad;
    }
    EXPECT_EQ(sheetData(id), stored);
}

TEST_F(CallSheetServiceTest, TheListHoldsOneModeNewestChangeFirst)
{
    signInAs("coach");
    const QString older = create(u"A"_s, u"tackle"_s);
    const QString flag = create(u"B"_s, u"flag"_s);
    const QString newer = create(u"C"_s, u"tackle"_s);
    // Without a "mode" field the sheet counts as a flag sheet. Its early time puts it after the
    // one created above.
    seed(u"teams/T1/callSheets/nomode"_s, {{u"teamId"_s, u"T1"_s}, {u"updatedAt"_s, timestampAt(5)}});
    // This write makes `older` the last changed sheet. It therefore comes before `newer`, which
    // shows that the list sorts by update and not by creation.
    run(m_service.writeHeader(u"T1"_s, older, u"A2"_s, QString()));

    QObject screen;
    StreamRecorder<QList<CallSheet>> tackle;
    StreamRecorder<QList<CallSheet>> flagSheets;
    FilmSubscription a = m_service.callSheetsStream(u"T1"_s, u"tackle"_s, &screen, tackle.onValue(), tackle.onError());
    FilmSubscription b = m_service.callSheetsStream(u"T1"_s, u"flag"_s, &screen, flagSheets.onValue(), flagSheets.onError());
    ASSERT_TRUE(waitUntil([&] { return !tackle.values.isEmpty() && !flagSheets.values.isEmpty(); }));
    QStringList ids;
    for (const CallSheet& sheet : tackle.values.last()) {
        ids.append(sheet.id);
    }
    EXPECT_EQ(ids, (QStringList{older, newer}));
    ids.clear();
    for (const CallSheet& sheet : flagSheets.values.last()) {
        ids.append(sheet.id);
    }
    EXPECT_EQ(ids, (QStringList{flag, u"nomode"_s}));
}

TEST_F(CallSheetServiceTest, AnUnreadableSheetIsLeftOutOfTheListAndLoggedOnceUntilItChanges)
{
    signInAs("coach");
    const QString first = create(u"A"_s);
    const QString second = create(u"B"_s);
    seed(u"teams/T1/callSheets/bad"_s, {{u"teamId"_s, u"T1"_s}, {u"slots"_s, u"x"_s}, {u"updatedAt"_s, timestampAt(1)}});
    const QString line =
        u"[CallSheetService] Skipped unreadable document teams/T1/callSheets/bad: \"slots\" holds text, not a map"_s;

    // Capturing starts before the stream does, so that the line logged for the first snapshot is
    // included.
    testing_support::LogCapture log;
    QObject screen;
    StreamRecorder<QList<CallSheet>> sheets;
    FilmSubscription subscription = m_service.callSheetsStream(u"T1"_s, u"flag"_s, &screen, sheets.onValue(), sheets.onError());
    ASSERT_TRUE(waitUntil([&] { return !sheets.values.isEmpty(); }));
    EXPECT_EQ(sheets.values.last().size(), 2);
    EXPECT_EQ(log.lines().count(line), 1);

    // Further snapshots list the two again without logging the same document again.
    run(m_service.writeOverride(u"T1"_s, first, u"col/0"_s, u"X"_s));
    run(m_service.writeOverride(u"T1"_s, second, u"col/0"_s, u"Y"_s));
    // The first list and two writes make three values. The override alone is not enough: after the
    // first write `first` already leads the list with it, before the second write has been seen.
    ASSERT_TRUE(waitUntil([&] { return sheets.values.last().first().overrides.contains(u"col/0"_s) && sheets.values.size() >= 3; }));
    runUntilIdle();
    EXPECT_EQ(sheets.values.last().size(), 2);
    EXPECT_EQ(log.lines().count(line), 1);
    EXPECT_TRUE(sheets.errors.isEmpty());

    // Once the document changes (and still does not read), it is logged again.
    seed(u"teams/T1/callSheets/bad"_s, {{u"teamId"_s, u"T1"_s}, {u"slots"_s, u"y"_s}, {u"updatedAt"_s, timestampAt(2)}});
    ASSERT_TRUE(waitUntil([&] { return log.lines().count(line) == 2; }));

    // Reading it alone still fails, naming the field.
    const QString readFailure = failure(m_service.getCallSheet(u"T1"_s, u"bad"_s));
    EXPECT_TRUE(readFailure.startsWith(u"type-error|"_s)) << readFailure.toStdString();
    EXPECT_TRUE(readFailure.contains(u"\"slots\""_s)) << readFailure.toStdString();
}

TEST_F(CallSheetServiceTest, OwnersAndCoachesReadAndWriteAndPlayersAreRefused)
{
    signInAs("coach");
    const QString id = create();
    for (const char* editor : {"owner", "coach"}) {
        SCOPED_TRACE(editor);
        signInAs(editor);
        EXPECT_TRUE(run(m_service.getCallSheet(u"T1"_s, id)).has_value());
        run(m_service.writeSlot(u"T1"_s, id, u"0/0/0"_s, SlotEntry{QString::fromLatin1(editor)}));
    }
    // The coach wrote last, so that name is what remains in the shared slot.
    EXPECT_EQ(slotsOf(id).value(u"0/0/0"_s).toMap().value(u"playName"_s).toString(), u"coach"_s);

    const QVariantMap stored = sheetData(id);
    for (const char* refused : {"player", "outsider"}) {
        SCOPED_TRACE(refused);
        signInAs(refused);
        EXPECT_EQ(failure(m_service.getCallSheet(u"T1"_s, id)), kDenied);
        EXPECT_EQ(failure(m_service.writeSlot(u"T1"_s, id, u"0/0/0"_s, SlotEntry{u"P"_s})), kDenied);
        EXPECT_EQ(failure(m_service.createCallSheet(u"T1"_s, u"blank"_s, u"flag"_s, QString(), QString(), {})), kDenied);
        EXPECT_EQ(failure(m_service.saveTeamTemplate(u"T1"_s, u"T"_s, {}, {})), kDenied);

        // Made anew for each role, so that values or errors from the previous one cannot satisfy
        // the wait.
        QObject screen;
        StreamRecorder<QList<CallSheet>> sheets;
        FilmSubscription subscription =
            m_service.callSheetsStream(u"T1"_s, u"flag"_s, &screen, sheets.onValue(), sheets.onError());
        ASSERT_TRUE(waitUntil([&] { return !sheets.errors.isEmpty(); }));
        // A refused listener gets one error and no list, not even an empty one that could be taken
        // for a team without sheets.
        EXPECT_EQ(sheets.errors, QStringList{u"permission-denied"_s});
        EXPECT_TRUE(sheets.values.isEmpty());
    }
    // Compares the full document after both roles have tried, to show that a refused write left no
    // trace.
    EXPECT_EQ(sheetData(id), stored);
    EXPECT_EQ(count(u"teams/T1/callSheets"_s), 1);
    EXPECT_EQ(count(u"teams/T1/callSheetTemplates"_s), 0);
}

TEST_F(CallSheetServiceTest, TeamTemplatesAreSavedWithTheirLayoutAndListedNewestFirst)
{
    signInAs("coach");
    const CallSheetTemplate& blank = builtin_templates::kBuiltInTemplateList().last();
    // A name of nothing but spaces is empty after trimming and becomes "My template", while " Ours
    // " below is stored as "Ours".
    const QString unnamed = run(m_service.saveTeamTemplate(u"T1"_s, u"   "_s, blank.columns, blank.colorKey));
    const QString named = run(m_service.saveTeamTemplate(u"T1"_s, u" Ours "_s, blank.columns, defaultColorKey().mid(0, 1)));
    const QVariantMap stored = read(u"teams/T1/callSheetTemplates/"_s + unnamed);
    EXPECT_EQ(stored.value(u"name"_s).toString(), u"My template"_s);
    EXPECT_EQ(stored.value(u"ownerTeamId"_s).toString(), u"T1"_s);
    EXPECT_TRUE(stored.value(u"createdAt"_s).canConvert<platform::Timestamp>());
    // Its "columns" holds text, so it cannot be read as a template. The list must still arrive,
    // with the two good ones.
    seed(u"teams/T1/callSheetTemplates/bad"_s, {{u"columns"_s, u"x"_s}, {u"createdAt"_s, timestampAt(1)}});

    QObject screen;
    StreamRecorder<QList<CallSheetTemplate>> templates;
    FilmSubscription subscription = m_service.teamTemplatesStream(u"T1"_s, &screen, templates.onValue(), templates.onError());
    ASSERT_TRUE(waitUntil([&] { return !templates.values.isEmpty(); }));
    const QList<CallSheetTemplate> list = templates.values.last();
    ASSERT_EQ(list.size(), 2);
    // `named` was saved second and so comes first.
    EXPECT_EQ(list.at(0).id, named);
    EXPECT_EQ(list.at(0).name, u"Ours"_s);
    EXPECT_EQ(list.at(0).colorKey.size(), 1);
    EXPECT_EQ(list.at(1).id, unnamed);
    EXPECT_EQ(list.at(1).columns, blank.columns);
    EXPECT_EQ(list.at(1).ownerTeamId, std::optional(u"T1"_s));
}

TEST_F(CallSheetServiceTest, BadDocumentsReadOrFailNamingTheFieldPrintAndStayAsStored)
{
    // Counts out of range are pulled to the nearest limit: -4 reads as 1, and 101 and 1e9 read as
    // 100. NaN has no nearest limit and gives 3. A value of the wrong kind is an error that names
    // its place, down to the slot key or the list index, where colorKey[1] is the second element.
    const struct {
        const char* name;
        QVariant slotCount;
        QVariantMap extra;
        const char* failure; // empty: the sheet reads
        int count;           // its printed count of group 0/0 when it reads
    } cases[] = {
        {"a count of -4", qint64(-4), {}, "", 1},
        {"a count of 101", qint64(101), {}, "", 100},
        {"a count of 1e9", 1e9, {}, "", 100},
        {"a count that is not a number", std::numeric_limits<double>::quiet_NaN(), {}, "", 3},
        {"a count of text", u"4"_s, {}, "\"slotCounts.0/0\" holds text, not a number", 0},
        {"a slot entry that is a list", qint64(2), {{u"slots"_s, QVariantMap{{u"0/0/0"_s, QVariantList{u"Dive"_s}}}}},
         "\"slots.0/0/0\" holds a list, not a map", 0},
        {"a colour key of mixed kinds", qint64(2),
         {{u"colorKey"_s, QVariantList{QVariantMap{{u"id"_s, u"a"_s}, {u"color"_s, qint64(-1)}}, qint64(7)}}},
         "\"colorKey[1]\" holds an integer, not a map", 0},
        {"a name of 300 characters", qint64(2), {{u"name"_s, QString(300, u'N')}}, "", 2},
    };
    const PdfFonts fonts;
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    signInAs("coach");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = u"teams/T1/callSheets/bad"_s;
        QVariantMap data{{u"teamId"_s, u"T1"_s},
                         {u"templateId"_s, u"option_1"_s},
                         {u"slotCounts"_s, QVariantMap{{u"0/0"_s, c.slotCount}}},
                         {u"updatedAt"_s, timestampAt(1)}};
        data.insert(c.extra);
        // The same path is seeded for each case and must be replaced as a whole. Faulty slots or
        // colours left from an earlier case would make the last one fail, although it is expected
        // to read.
        seed(path, data);
        // Compared by version: a stored NaN never equals itself.
        const auto versionOf = [&] {
            return testing_support::runTask(backend().doc(path).get()).value_or(platform::DocumentSnapshot()).version();
        };
        // Taken after seeding and before reading, as the baseline for the check at the end of the
        // loop.
        const qint64 version = versionOf();
        if (*c.failure) {
            const QString error = failure(m_service.getCallSheet(u"T1"_s, u"bad"_s));
            EXPECT_TRUE(error.startsWith(u"type-error|"_s)) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.failure))) << error.toStdString();
        } else {
            const std::optional<CallSheet> sheet = run(m_service.getCallSheet(u"T1"_s, u"bad"_s));
            ASSERT_TRUE(sheet.has_value());
            EXPECT_EQ(sheet->groupSlotCount(0, 0, option1.columns.at(0).groups.at(0)), c.count);
            // Prints from the sheet as it was read, so the limited counts and the name of 300
            // characters must get through the PDF builder as well.
            const PdfResult pdf = CallSheetPdfBuilder::build(fonts, std::nullopt, std::nullopt, *sheet, option1);
            EXPECT_TRUE(pdf.ok()) << pdf.error().toStdString();
        }
        // Neither reading nor printing may write the adjusted count back, so the version must not
        // move, in the failing cases too.
        EXPECT_EQ(versionOf(), version);
    }
}

} // namespace
