/*
 * Runs the flows that add games, teach tapes and playlists, recover missing film and clean up
 * tags, with scripted answers in place of dialogs. A test seeds documents, calls open to sign a
 * user in and build the flows, sets the answers in m_prompts and then runs a flow. The results
 * show in three places: the sheets, forms and reports that the prompts recorded, the signals
 * caught by the two spies, and the documents in the backend. Recovery also calls a registered
 * function, which is answered here by a fake that keeps each request.
 */
#include <app/controllers/film/film_add_flows.h>
#include <app/models/film/cloud_storage_listing.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/controllers/film/film_add_prompts_script.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/support/doubles/fake_clock.h>

#include <platform/backend_error.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;

namespace {

// The video service's recovery as the tests need it: two assets of 60 s and 45 s without a
// record; a run writes their records as recovered film without an uploader.
struct FakeRecovery {
    // The data of each request, added before a failure is thrown, so that a failed call is counted
    // too.
    QList<QVariantMap> calls;
    QVariantMap answer;
    std::optional<platform::BackendError> failure;
};

// Three assets were scanned: one is in order and two would be recreated. Their 60 and 45 seconds
// are the source of the minutes expected in the report.
QVariantMap twoLostAssets()
{
    return {{u"teamAssets"_s, 3},
            {u"scanned"_s, 3},
            {u"ok"_s, 1},
            {u"recreate"_s,
             QVariantList{QVariantMap{{u"assetId"_s, u"a1"_s}, {u"type"_s, u"game"_s}, {u"durationSeconds"_s, 60},
                                      {u"status"_s, u"ready"_s}, {u"forced"_s, false}},
                          QVariantMap{{u"assetId"_s, u"a2"_s}, {u"type"_s, u"game"_s}, {u"durationSeconds"_s, 45},
                                      {u"status"_s, u"ready"_s}, {u"forced"_s, false}}}},
            {u"skipped"_s, QVariantList()}};
}

// The parameters are taken by value because a coroutine keeps its own copies across a co_await,
// while a reference could outlive what it points to.
QCoro::Task<QVariantMap> answerRecovery(std::shared_ptr<FakeRecovery> recovery, platform::DocumentStore documents,
                                       QVariantMap data)
{
    recovery->calls.append(data);
    if (recovery->failure) {
        throw *recovery->failure;
    }
    // Works on a copy, so that the count added below does not end up in the answer kept for the
    // next call.
    QVariantMap answer = recovery->answer;
    // A request without dryRun reads as false and therefore writes.
    if (!data.value(u"dryRun"_s).toBool()) {
        // The ids are fixed to those in twoLostAssets and are not read from the answer, so a test
        // that sets another answer and applies it still gets these two records.
        for (const char* id : {"a1", "a2"}) {
            const QVariantMap fields{{u"teamId"_s, u"T1"_s}, {u"assetType"_s, u"game"_s}, {u"status"_s, u"ready"_s},
                                     {u"uploadedVia"_s, u"recovered"_s},
                                     {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(5000))}};
            const QString path = u"teams/T1/videos/"_s + QString::fromLatin1(id);
            co_await documents.doc(path).set(fields);
        }
        answer.insert(u"applied"_s, 2);
    }
    co_return answer;
}

} // namespace

class FilmAddFlowsTest : public FilmRoomFixture {
protected:
    void SetUp() override
    {
        FilmRoomFixture::SetUp();
        // The function captures a shared pointer rather than the fixture, so the fake lives as
        // long as the registered function does.
        std::shared_ptr<FakeRecovery> recovery = m_recovery;
        platform::DocumentStore store = backend();
        app().functionDispatcher().registerFunction(
            u"reconcileMuxAssets"_s, [recovery, store](QVariantMap data, platform::Caller) {
                return answerRecovery(recovery, store, std::move(data));
            });
        m_recovery->answer = twoLostAssets();
    }

    // Signs the user in and builds new flows with new spies. A second call destroys the flows
    // returned before, so the earlier reference must not be used after it, and messages are
    // counted from zero again.
    FilmAddFlows& open(const char* who, const QString& mode = u"flag"_s)
    {
        signInAs(who);
        FilmAddFlows::Dependencies dependencies;
        dependencies.mode = mode;
        // This shared pointer points at a part of the film service but shares ownership of the
        // whole, so the service stays alive while the flows hold the part.
        dependencies.games = std::shared_ptr<FilmGamesService>(m_films, &m_films->games());
        dependencies.cuts = std::shared_ptr<FilmCutsService>(m_films, &m_films->cuts());
        dependencies.tapes = std::shared_ptr<FilmTapesService>(m_films, &m_films->tapes());
        dependencies.teams = m_teams;
        dependencies.clock = &m_clock;
        m_flows = std::make_unique<FilmAddFlows>(std::move(dependencies));
        m_flows->setPrompts(&m_prompts);
        m_messages = std::make_unique<QSignalSpy>(m_flows.get(), &FilmAddFlows::messageRequested);
        m_editors = std::make_unique<QSignalSpy>(m_flows.get(), &FilmAddFlows::tapeEditorRequested);
        return *m_flows;
    }
    // Every cut gets the same creation time, so an order seen in a test cannot come from when the
    // cuts were made.
    void seedCut(const QString& id, const QString& gameId, double start, double end, bool deleted = false)
    {
        seed(u"filmCuts/"_s + id, {{u"teamId"_s, u"T1"_s},
                                   {u"gameId"_s, gameId},
                                   {u"videoId"_s, u"v1"_s},
                                   {u"startSec"_s, start},
                                   {u"endSec"_s, end},
                                   {u"deleted"_s, deleted},
                                   {u"createdAt"_s, timestampAt(1000)}});
    }
    QStringList messages() const { return messageTexts(*m_messages); }
    int gameCount() { return count(u"teams/T1/games"_s); }

    std::shared_ptr<FilmService> m_films = std::make_shared<FilmService>(app());
    std::shared_ptr<TeamService> m_teams = std::make_shared<TeamService>(app());
    // The clock and the prompts are handed to the flows as plain pointers. They are declared
    // before m_flows, so they are destroyed after it.
    platform::FakeClock m_clock{QDateTime(QDate(2031, 3, 2), QTime(9, 0))};
    ScriptedFilmAddPrompts m_prompts;
    std::shared_ptr<FakeRecovery> m_recovery = std::make_shared<FakeRecovery>();
    std::unique_ptr<FilmAddFlows> m_flows;
    std::unique_ptr<QSignalSpy> m_messages;
    std::unique_ptr<QSignalSpy> m_editors;
};

TEST_F(FilmAddFlowsTest, TheAddMenuOffersAGameATeachTapeAndAPlaylist)
{
    FilmAddFlows& flows = open("coach");
    // An empty answer dismisses the sheet. The sheet is still recorded, which lets the test read
    // its rows although nothing was chosen.
    m_prompts.rowAnswers = {std::nullopt};
    run(flows.addMenu(u"T1"_s));
    ASSERT_EQ(m_prompts.sheets.size(), 1);
    QStringList keys;
    for (const SheetRow& row : m_prompts.sheets.first().rows) {
        keys.append(row.key + u'=' + row.title);
    }
    EXPECT_EQ(keys, (QStringList{u"add-game=Game"_s, u"add-teach-tape=Teach tape"_s,
                                 u"add-playlist=Playlist (no recording)"_s}));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(gameCount(), 0);
}

TEST_F(FilmAddFlowsTest, DismissingTheCloudPickerCreatesNothing)
{
    FilmAddFlows& flows = open("coach");
    m_prompts.rowAnswers = {u"cloud"_s};
    // The source is chosen but no film is picked, so the flow must end before the form and without
    // a message.
    m_prompts.pickedFilm = std::nullopt;
    run(flows.addGame(u"T1"_s));
    EXPECT_EQ(m_prompts.pickers.size(), 1);
    EXPECT_TRUE(m_prompts.forms.isEmpty());
    EXPECT_EQ(gameCount(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(FilmAddFlowsTest, AFilmFromTheCloudOpensTheFormWithItsTitleAndJoinsTheNewGame)
{
    seedGame(u"g0"_s, u"flag"_s, u"Hawks"_s, 1000);
    // The film already belongs to g0. The two game ids expected at the end show that it joins the
    // new game without leaving the old one.
    seedVideo(u"v1"_s, u"g0"_s, u"ready"_s);
    // The name is padded with spaces to show that the picker receives it trimmed.
    seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s},
                                                   {u"displayName"_s, u"  Casey  "_s}});
    FilmAddFlows& flows = open("coach");
    FilmVideo film = run(m_films->games().videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    // The title is changed on this local copy and not in the backend, so the form can get it only
    // from the film that the picker returned.
    film.title = u"Scrimmage"_s;
    m_prompts.rowAnswers = {u"cloud"_s};
    m_prompts.pickedFilm = film;
    run(flows.addGame(u"T1"_s));

    ASSERT_EQ(m_prompts.pickers.size(), 1);
    EXPECT_EQ(m_prompts.pickers.first().memberNames.value(uid("coach")), u"Casey"_s);
    ASSERT_EQ(m_prompts.forms.size(), 1);
    EXPECT_EQ(m_prompts.forms.first().initialOpponent, u"Scrimmage"_s);
    // The season follows the fake clock, which stands in March 2031.
    EXPECT_EQ(m_prompts.forms.first().season, u"2031"_s);
    EXPECT_EQ(messages(), QStringList{u"Game added with its film"_s});
    EXPECT_EQ(gameCount(), 2);
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameIds"_s).toList().size(), 2);
}

TEST_F(FilmAddFlowsTest, ANewGameWithoutFilmSaysGameAdded)
{
    FilmAddFlows& flows = open("coach");
    m_prompts.rowAnswers = {u"new"_s};
    // An opponent of nothing but spaces does not stop the game from being created.
    m_prompts.typedOpponent = u"   "_s;
    run(flows.addGame(u"T1"_s));
    EXPECT_EQ(messages(), QStringList{u"Game added"_s});
    EXPECT_EQ(gameCount(), 1);
}

TEST_F(FilmAddFlowsTest, ATeachTapeHoldsTheGamesLivePlaysByStartEndAndId)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000, u"3"_s, u"2031"_s);
    // Seeded out of order on purpose. Sorting by start puts the two cuts at 5 before the one at
    // 50; those two also share their end, so the id decides and c2 comes before c5. The deleted c7
    // is left out.
    seedCut(u"c9"_s, u"g1"_s, 50, 65);
    seedCut(u"c5"_s, u"g1"_s, 5, 15);
    seedCut(u"c2"_s, u"g1"_s, 5, 15);
    seedCut(u"c7"_s, u"g1"_s, 20, 30, true);
    FilmAddFlows& flows = open("coach");
    m_prompts.rowAnswers = {u"g1"_s};
    run(flows.newTeachTape(u"T1"_s));

    ASSERT_EQ(m_prompts.sheets.size(), 1);
    EXPECT_EQ(m_prompts.sheets.first().title, u"Which game?"_s);
    EXPECT_EQ(m_prompts.sheets.first().rows.first().subtitle, u"Week 3 · 2031"_s);
    ASSERT_EQ(m_editors->size(), 1);
    // The second argument of the signal is the id of the new tape, which leads to the document
    // that was written.
    const QString tapeId = m_editors->first().at(1).toString();
    const QVariantMap tape = read(u"filmTapes/"_s + tapeId);
    EXPECT_EQ(tape.value(u"cutIds"_s).toStringList(), (QStringList{u"c2"_s, u"c5"_s, u"c9"_s}));
    EXPECT_EQ(tape.value(u"mode"_s).toString(), u"recorded"_s);
    EXPECT_EQ(tape.value(u"title"_s).toString(), u"vs Eagles · teach tape"_s);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(FilmAddFlowsTest, TeachTapesNeedAGameWithLivePlays)
{
    FilmAddFlows& flows = open("coach");
    // Without games there is nothing to choose from, so the message comes in place of the sheet.
    run(flows.newTeachTape(u"T1"_s));
    EXPECT_EQ(messages(), QStringList{u"Add a game and split it into plays first."_s});
    EXPECT_TRUE(m_prompts.sheets.isEmpty());

    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    // The game's single cut is deleted and does not count as a play. The game can still be chosen,
    // but no tape is written and no editor opens.
    seedCut(u"c1"_s, u"g1"_s, 1, 2, true);
    m_prompts.rowAnswers = {u"g1"_s};
    run(flows.newTeachTape(u"T1"_s));
    // The message of the first run is still in the spy, so the newest one is read.
    EXPECT_EQ(messages().last(), u"No plays on vs Eagles yet — open it and tap Split at the end of each play."_s);
    EXPECT_EQ(count(u"filmTapes"_s), 0);
    EXPECT_EQ(m_editors->size(), 0);
}

TEST_F(FilmAddFlowsTest, APlaylistOpensTheEditorAndAFailureIsShown)
{
    FilmAddFlows& flows = open("coach");
    m_prompts.rowAnswers = {u"playlist"_s};
    run(flows.addMenu(u"T1"_s));
    ASSERT_EQ(m_editors->size(), 1);
    const QVariantMap tape = read(u"filmTapes/"_s + m_editors->first().at(1).toString());
    EXPECT_EQ(tape.value(u"title"_s).toString(), u"New playlist"_s);
    EXPECT_EQ(tape.value(u"mode"_s).toString(), u"cuts"_s);

    // Signing out makes the write fail. The reason is appended to the message, and the editor
    // count stays at the one from the first run.
    signOut();
    m_prompts.rowAnswers = {u"playlist"_s};
    run(flows.addMenu(u"T1"_s));
    EXPECT_EQ(messages(), QStringList{u"Couldn't create the playlist: not signed in"_s});
    EXPECT_EQ(m_editors->size(), 1);
}

TEST_F(FilmAddFlowsTest, RecoveryListsWhatWouldComeBackThenBringsItBack)
{
    FilmAddFlows& flows = open("owner");
    m_prompts.typedAssetIds = QString();
    run(flows.recoverMissingFilm(u"T1"_s));

    // The first call is a dry run that feeds the report, and the second applies it once the report
    // is accepted.
    ASSERT_EQ(m_recovery->calls.size(), 2);
    EXPECT_FALSE(m_recovery->calls.at(0).contains(u"assetIds"_s));
    EXPECT_TRUE(m_recovery->calls.at(0).value(u"dryRun"_s).toBool());
    EXPECT_FALSE(m_recovery->calls.at(1).value(u"dryRun"_s).toBool());
    ASSERT_EQ(m_prompts.reports.size(), 1);
    const QStringList lines = m_prompts.reports.first().dialogLines();
    // 60 and 45 seconds make 1.75 minutes, shown as 2 in the total. On its own line the second
    // asset's 0.75 minutes becomes 0.8.
    EXPECT_EQ(lines.at(1), u"2 assets would come back under \"Not in any game\" (2 min added to storage):"_s);
    EXPECT_TRUE(lines.at(2).endsWith(u"1.0 min · ready"_s));
    EXPECT_TRUE(lines.at(3).endsWith(u"0.8 min · ready"_s));
    EXPECT_EQ(m_prompts.reports.first().applyText(), u"Recover 2"_s);
    EXPECT_EQ(messages(), (QStringList{u"Checking the video service for film with no record here…"_s,
                                       u"Recovered 2 — see \"Not in any game\". Rename each from its ⋮."_s}));
    for (const char* id : {"a1", "a2"}) {
        // Reading the records through the model shows that what recovery wrote is valid film. No
        // member names are passed, so the name shown comes from the record itself.
        const DocumentReadResult<FilmVideo> video =
            FilmVideo::fromDoc(QString::fromLatin1(id), read(u"teams/T1/videos/"_s + QString::fromLatin1(id)));
        ASSERT_TRUE(video.ok());
        EXPECT_EQ(cloud_storage::uploaderName(video.value(), {}), u"recovered"_s);
    }
}

TEST_F(FilmAddFlowsTest, RecoveryChangesNothingWhenCancelledOrAnsweredBadly)
{
    FilmAddFlows& flows = open("owner");
    // No value means that the first dialog was cancelled, so not even the dry run is sent.
    m_prompts.typedAssetIds = std::nullopt;
    run(flows.recoverMissingFilm(u"T1"_s));
    EXPECT_TRUE(m_recovery->calls.isEmpty());
    EXPECT_TRUE(messages().isEmpty());

    // Each answer breaks one rule, and the message must name the field at fault. The last case has
    // valid counts, so that checking gets as far as the list and reports the entry by its index.
    const struct {
        const char* name;
        QVariantMap answer;
        QString message;
    } cases[] = {
        {"a missing count", {{u"scanned"_s, 1}, {u"ok"_s, 1}},
         u"Couldn't check the video service: \"teamAssets\" is missing"_s},
        {"a count as text", {{u"teamAssets"_s, u"two"_s}, {u"scanned"_s, 1}, {u"ok"_s, 1}},
         u"Couldn't check the video service: \"teamAssets\" holds text, not a number"_s},
        {"an entry without an id",
         {{u"teamAssets"_s, 1}, {u"scanned"_s, 1}, {u"ok"_s, 0},
          {u"recreate"_s, QVariantList{QVariantMap{{u"type"_s, u"game"_s}, {u"status"_s, u"ready"_s}}}}},
         u"Couldn't check the video service: \"recreate[0].assetId\" is missing"_s},
    };
    // Commas and runs of spaces both separate ids and leave no empty entries, so this text gives
    // a1, a2 and a3.
    m_prompts.typedAssetIds = u"a1, a2  a3"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One flows object serves all the cases, so what the previous case recorded is cleared
        // first.
        m_recovery->calls.clear();
        m_messages->clear();
        m_prompts.reports.clear();
        m_recovery->answer = c.answer;
        run(flows.recoverMissingFilm(u"T1"_s));
        // A single call means that the flow stopped at the unreadable dry run and did not go on to
        // apply it.
        ASSERT_EQ(m_recovery->calls.size(), 1);
        EXPECT_EQ(m_recovery->calls.first().value(u"assetIds"_s).toStringList().join(u'|').toStdString(), "a1|a2|a3")
            << QString::fromUtf8(QVariant(m_recovery->calls.first()).typeName()).toStdString()
            << m_recovery->calls.first().keys().join(u',').toStdString();
        EXPECT_TRUE(m_prompts.reports.isEmpty());
        EXPECT_EQ(messages().last().toStdString(), c.message.toStdString());
        EXPECT_EQ(count(u"teams/T1/videos"_s), 0);
    }
}

TEST_F(FilmAddFlowsTest, RecoveryCancelledInTheSecondDialogWritesNothing)
{
    FilmAddFlows& flows = open("owner");
    m_prompts.applyRecovery = false;
    run(flows.recoverMissingFilm(u"T1"_s));
    // The one call is the dry run behind the report, and declining the report keeps the second
    // call from being sent.
    EXPECT_EQ(m_recovery->calls.size(), 1);
    EXPECT_EQ(count(u"teams/T1/videos"_s), 0);
}

TEST_F(FilmAddFlowsTest, TheTagCleanUpRunsOnceAndSaysWhatChanged)
{
    seed(u"teams/T1/filmTags/third_down"_s, {{u"label"_s, u"3rd down"_s}});
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    // The cut refers to the tag by its document id, third_down, while the label is a different
    // text. This is the one tag that the message counts.
    seed(u"filmCuts/c1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v1"_s},
                            {u"startSec"_s, 1.0}, {u"endSec"_s, 2.0}, {u"tags"_s, QStringList{u"third_down"_s}},
                            {u"createdAt"_s, timestampAt(1000)}});
    FilmAddFlows& flows = open("owner");
    flows.migrateTagsOnce(u"T1"_s);
    flows.migrateTagsOnce(u"T1"_s);
    // The flow gives the test nothing to wait on, so the test waits for its message. It then runs
    // until idle, which gives a second message from the repeated call time to appear before they
    // are counted.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !messages().isEmpty(); }));
    testing_support::runUntilIdle();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(u"Cleaned up 1 legacy tag — "_s)) << messages().first().toStdString();

    // A later film room starts it again; the service answers that it already ran.
    m_messages->clear();
    FilmAddFlows& next = open("owner");
    next.migrateTagsOnce(u"T1"_s);
    testing_support::runUntilIdle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(FilmAddFlowsTest, AFailedTagCleanUpIsLoggedOnly)
{
    // A player may not rewrite the team's tags: the clean-up fails.
    seed(u"teams/T1/filmTags/third_down"_s, {{u"label"_s, u"3rd down"_s}});
    FilmAddFlows& flows = open("player");
    // Capturing starts before the clean-up does, so that its log line cannot be missed.
    testing_support::LogCapture log;
    flows.migrateTagsOnce(u"T1"_s);
    const auto logged = [&log] {
        return std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString& line) {
            return line.startsWith(u"[FilmRoom] tag migration failed team=T1: permission-denied"_s);
        });
    };
    EXPECT_TRUE(testing_support::waitUntil(logged)) << log.lines().join(u'\n').toStdString();
    // The log line alone does not prove silence towards the user, so remaining work is finished
    // before the messages are checked.
    testing_support::runUntilIdle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(FilmAddFlowsTest, AGamesReadThatFailsBeforeTheSheetIsShown)
{
    // The coach is no member of T9: its games cannot be read.
    FilmAddFlows& flows = open("coach");
    run(flows.newTeachTape(u"T9"_s));
    // A failed read has its own message. An empty list of games would instead ask the coach to add
    // a game first.
    EXPECT_EQ(messages(), QStringList{u"Couldn't load your games."_s});
    EXPECT_TRUE(m_prompts.sheets.isEmpty());
}
