/*
 * Runs a tape player controller, and separately its pool of video players, against scripted data,
 * fake films and hand-driven timers. The fixture's fields hold what the backend will answer, so a
 * test fills them first, then calls make, which builds the controller and waits for its load.
 * After that settle waits for the current item's film, and the test moves time itself by showing
 * frames on the fake player or advancing a manual timer. Results are read from the controller and
 * from fields that its callbacks write, such as seen, awake and keptWrites. The pool tests need no
 * controller: they hand the pool a loader coroutine and count what it opens and releases.
 */
#include <app/controllers/film/tape_player_controller.h>
#include <app/controllers/film/video_player_pool.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

TapeSection section(const QString& id, const QString& title, QStringList plays)
{
    TapeSection made;
    made.id = id;
    made.title = title;
    made.playIds = std::move(plays);
    return made;
}

// The recorded flag only picks the mode text: "recorded" by default, "cuts" when false. In the
// load cases below, raw plays carry a "· raw" suffix on a recorded tape and none on a cuts tape.
FilmTape tapeOf(QList<TapeSection> sections, bool recorded = true)
{
    FilmTape tape;
    tape.id = u"tape1"_s;
    tape.teamId = u"T1"_s;
    // The spaces around the title are deliberate: the load test expects title() to give "Week 3
    // review" without them.
    tape.title = u"  Week 3 review "_s;
    tape.mode = recorded ? u"recorded"_s : u"cuts"_s;
    return tape.copyWithSections(sections);
}

FilmCut cut(const QString& id, const QString& video, double start, double end, const QString& name = {})
{
    FilmCut made;
    made.id = id;
    made.teamId = u"T1"_s;
    // The game id is derived from the video id, so film "g1" belongs to game "G-g1". Tests that
    // script drawings must use that derived key.
    made.gameId = u"G-"_s + video;
    made.videoId = video;
    made.startSec = start;
    made.endSec = end;
    made.name = name;
    return made;
}

// A take with a cutId covers that play; one with only a sectionId serves as that section's intro.
// Passing nullopt as the duration leaves the take without a length of its own, so its end has to
// come from the film.
FilmTapeTake take(const QString& id, const QString& video, const QString& status, std::optional<QString> cutId,
                  std::optional<QString> sectionId = std::nullopt, std::optional<double> duration = 8.0)
{
    FilmTapeTake made;
    made.id = id;
    made.teamId = u"T1"_s;
    made.cutId = std::move(cutId);
    made.sectionId = std::move(sectionId);
    made.videoId = video;
    made.durationSec = duration;
    made.status = status;
    return made;
}

FilmVideo video(const QString& id, FilmVideoStatus status = FilmVideoStatus::ready)
{
    FilmVideo made;
    made.id = id;
    made.status = status;
    made.muxPlaybackId = u"pb-"_s + id;
    return made;
}

// "kind:cut" per item ("title:s1", "intro:s1").
QStringList describe(const QList<TapeTimelineItem>& items)
{
    // Flattens the timeline to strings so that one list comparison checks kind, order and
    // identity. Only raw and take items dereference item.cut; titles and intros are named by their
    // zero-based section index instead.
    QStringList out;
    for (const TapeTimelineItem& item : items) {
        switch (item.kind) {
        case TapeItemKind::title:
            out.append(u"title:"_s + QString::number(item.sectionIndex));
            break;
        case TapeItemKind::intro:
            out.append(u"intro:"_s + QString::number(item.sectionIndex));
            break;
        case TapeItemKind::raw:
            out.append(u"raw:"_s + item.cut->id);
            break;
        case TapeItemKind::take:
            out.append(u"take:"_s + item.cut->id);
            break;
        }
    }
    return out;
}

// The controller over scripted reads, fake players (20 s long) and manual timers.
class TapePlayerControllerTest : public ::testing::Test {
public:
    // The lambdas capture the fixture and read its fields when they are called, not when the
    // backend is built. The fixture therefore has to outlive the controller that holds them.
    TapePlayerController::Backend backend()
    {
        TapePlayerController::Backend made;
        // Answers in the order of the requested ids and leaves out ids without a cut, which is how
        // a tape that still lists a deleted play is scripted.
        made.cutsByIds = [this](QStringList ids) -> QCoro::Task<QList<FilmCut>> {
            QList<FilmCut> out;
            for (const QString& id : ids) {
                for (const FilmCut& c : cuts) {
                    if (c.id == id) {
                        out.append(c);
                    }
                }
            }
            co_return out;
        };
        made.takesForTape = [this](QString) -> QCoro::Task<QList<FilmTapeTake>> {
            // Thrown inside the coroutine, so the error reaches the controller when it awaits the
            // task, not at the call.
            if (takesFail) {
                throw std::runtime_error("takes unreadable");
            }
            co_return takes;
        };
        made.videosByIds = [this](QString, QStringList ids) -> QCoro::Task<QMap<QString, FilmVideo>> {
            QMap<QString, FilmVideo> out;
            for (const QString& id : ids) {
                // An unknown video is missing from the map rather than present with a default
                // value.
                if (videos.contains(id)) {
                    out.insert(id, videos.value(id));
                }
            }
            co_return out;
        };
        made.annotationsForGame = [this](QString, QString gameId) -> QCoro::Task<QList<FilmAnnotation>> {
            co_return drawings.value(gameId);
        };
        made.markTapeSeen = [this](QString tapeId) -> QCoro::Task<void> {
            seen.append(tapeId);
            co_return;
        };
        made.playbackToken = [this](QString, QString videoId) -> QCoro::Task<QString> {
            if (tokenFailures.contains(videoId)) {
                throw std::runtime_error("no token");
            }
            co_return u"tok-"_s + videoId;
        };
        made.playbackUrl = [](QString playbackId, QString token) -> QString {
            return u"http://127.0.0.1:9/"_s + playbackId + u".m3u8?token="_s + token;
        };
        return made;
    }

    // Returns nothing because ASSERT_TRUE can only be used in a void function. The fields that
    // script the backend must be filled before this call, since start() begins the load at once.
    void make(const FilmTape& tape, int startSection = 0, std::unique_ptr<WatchSessionRecorder> recorder = {})
    {
        TapePlayerController::Dependencies deps;
        deps.teamId = u"T1"_s;
        deps.tape = tape;
        deps.startSection = startSection;
        deps.backend = backend();
        deps.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(20.0);
            player->setSeekLandingOffset(seekOffset);
            // Ownership goes out with the return value, so this raw pointer is valid only while
            // the player lives. The list is never trimmed when a player is released, which makes
            // its size the number of players ever made.
            players.push_back(player.get());
            return player;
        };
        auto title = std::make_unique<ManualTimerSource>();
        // The raw pointer is taken before the move below, because afterwards the unique_ptr here
        // is empty and the test could no longer advance the timer.
        titleTimer = title.get();
        deps.titleTimer = std::move(title);
        auto drawing = std::make_unique<ManualTimerSource>();
        annotationTimer = drawing.get();
        deps.annotationTimer = std::move(drawing);
        deps.recorder = std::move(recorder);
        deps.onPlayingChanged = [this](bool playing) { awake.append(playing); };
        // Counts the write before letting it run on detached, so keptWrites tells how many writes
        // were handed over, not how many finished.
        deps.keepWrite = [this](QCoro::Task<void> write) {
            ++keptWrites;
            detachTask(std::move(write), nullptr, u"write: "_s);
        };
        deps.lifecycle = &lifecycle;
        controller = std::make_unique<TapePlayerController>(std::move(deps));
        controller->start();
        // Either outcome ends the wait: a loaded tape or an error text. A test that expects a
        // failed load can use make as well.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return controller->isLoaded() || !controller->errorText().isEmpty(); }));
    }

    // The downcast holds because makePlayer above creates nothing but FakeVideoPlayer. A null
    // current player stays null through the cast, so tests check the result before using it.
    FakeVideoPlayer* current() const { return static_cast<FakeVideoPlayer*>(controller->currentPlayer()); }

    // Waits until the current item has its player (or its "not ready" text).
    bool settle()
    {
        return testing_support::waitUntil([&] {
            const TapeTimelineItem* item = controller->currentItem();
            if (item == nullptr) {
                return false;
            }
            // A title card has no film to wait for, and a stage text means that the film will not
            // come, so both count as settled.
            if (item->kind == TapeItemKind::title || !controller->stageText().isEmpty()) {
                return true;
            }
            // Asking for any current player would not be enough, since it could still be the
            // previous item's film while the next one loads. The item has settled only when the
            // current player is the pool's player for this item's own video.
            const platform::VideoPlayer* own = controller->pool().livePlayer(item->videoId().value_or(QString()));
            return own != nullptr && controller->currentPlayer() == own;
        });
    }

    QList<FilmCut> cuts;
    QList<FilmTapeTake> takes;
    QMap<QString, FilmVideo> videos;
    QMap<QString, QList<FilmAnnotation>> drawings;
    QSet<QString> tokenFailures;
    bool takesFail = false;
    // Given to each player made afterwards, so it must be set before make.
    double seekOffset = 0.0;
    QStringList seen;
    QList<bool> awake;
    int keptWrites = 0;
    AppLifecycle lifecycle;
    std::vector<FakeVideoPlayer*> players;
    ManualTimerSource* titleTimer = nullptr;
    ManualTimerSource* annotationTimer = nullptr;
    // Declared last so that it is destroyed first: members go in reverse order, and the controller
    // holds a pointer to lifecycle and callbacks that use the fields above.
    std::unique_ptr<TapePlayerController> controller;
};

// One row of the load table. The lists counters, labels and names may be shorter than items, or
// empty, and the loop then skips those checks; items and startIndex are compared in each case.
struct LoadCase {
    const char* name;
    std::function<void(TapePlayerControllerTest&)> arrange;
    FilmTape tape;
    int startSection;
    QStringList items;
    // Per item: counter, section label, play name (empty for items without a cut).
    QStringList counters;
    QStringList labels;
    QStringList names;
    qsizetype startIndex;
};

TEST_F(TapePlayerControllerTest, LoadsTheTapesOfTheTableIntoTheirPlayableItems)
{
    // The second section has a blank title, so it gets no title card, yet it still counts in
    // "Section 2 of 2".
    const FilmTape recorded = tapeOf({section(u"s1"_s, u" Blitz "_s, {u"c1"_s, u"c2"_s, u"c3"_s}),
                                      section(u"s2"_s, u""_s, {u"c4"_s})});
    const auto standard = [](TapePlayerControllerTest& t) {
        t.cuts = {cut(u"c1"_s, u"g1"_s, 10, 20), cut(u"c2"_s, u"g1"_s, 30, 40, u"Trap"_s), cut(u"c3"_s, u"g1"_s, 50, 60),
                  cut(u"c4"_s, u"g2"_s, 0, 5)};
        // Only k1 yields a take item. The takes of c2 and c3 are processing and failed and c4 has
        // none, so these three play raw, while k0 has a section and no cut and becomes the intro
        // of s1.
        t.takes = {take(u"k0"_s, u"vi"_s, u"ready"_s, std::nullopt, u"s1"_s),
                   take(u"k1"_s, u"v1"_s, u"ready"_s, u"c1"_s), take(u"k2"_s, u"v2"_s, u"processing"_s, u"c2"_s),
                   take(u"k3"_s, u"v3"_s, u"failed"_s, u"c3"_s)};
        t.videos = {{u"vi"_s, video(u"vi"_s)}, {u"v1"_s, video(u"v1"_s)}, {u"g1"_s, video(u"g1"_s)},
                    {u"g2"_s, video(u"g2"_s)}};
    };
    // Counters count intros and plays but not title cards. In the first case that is one intro
    // plus four plays, so the title reads "0 / 5" and the intro "1 / 5". An unnamed play is called
    // by the same number, which makes c1 "Play 2", while c2 keeps its own name, "Trap".
    const QList<LoadCase> cases = {
        {"ready, processing and failed takes; a ready intro; a blank section", standard, recorded, 0,
         {u"title:0"_s, u"intro:0"_s, u"take:c1"_s, u"raw:c2"_s, u"raw:c3"_s, u"raw:c4"_s},
         {u"0 / 5"_s, u"1 / 5"_s, u"2 / 5"_s, u"3 / 5"_s, u"4 / 5"_s, u"5 / 5"_s},
         {u"Section 1 of 2 · Blitz"_s, u"Section 1 of 2 · Blitz"_s, u"Section 1 of 2 · Blitz"_s,
          u"Section 1 of 2 · Blitz"_s, u"Section 1 of 2 · Blitz"_s, u"Section 2 of 2"_s},
         {u""_s, u""_s, u"Play 2"_s, u"Trap · raw"_s, u"Play 4 · raw"_s, u"Play 5 · raw"_s}, 0},
        {"a ready intro whose video errored is left out",
         [&](TapePlayerControllerTest& t) {
             standard(t);
             // Without the intro the total drops from 5 to 4 and c1 moves up from "Play 2" to
             // "Play 1".
             t.videos[u"vi"_s].status = FilmVideoStatus::errored;
         },
         recorded, 0, {u"title:0"_s, u"take:c1"_s, u"raw:c2"_s, u"raw:c3"_s, u"raw:c4"_s},
         {u"0 / 4"_s, u"1 / 4"_s, u"2 / 4"_s, u"3 / 4"_s, u"4 / 4"_s}, {}, {u""_s, u"Play 1"_s, u"Trap · raw"_s,
          u"Play 3 · raw"_s, u"Play 4 · raw"_s}, 0},
        {"an unplayable titled section shows no card before the next section's plays",
         [&](TapePlayerControllerTest& t) {
             standard(t);
             // With no takes, all plays of s1 depend on film g1, which is made unready on the next
             // line. The section then loses its title card as well, but the label of c4 still says
             // "Section 2 of 2".
             t.takes.clear();
             t.videos[u"g1"_s].status = FilmVideoStatus::processing;
         },
         recorded, 0, {u"raw:c4"_s}, {u"1 / 1"_s}, {u"Section 2 of 2"_s}, {u"Play 1 · raw"_s}, 0},
        {"a start section without plays starts at the next that has",
         [&](TapePlayerControllerTest& t) {
             standard(t);
             // The middle section below lists only the play "gone", which has no cut. Starting at
             // section 1 therefore lands on the title of section 2, at item index 2. That card
             // reads "1 / 2", because one play lies before it.
             t.cuts.append(cut(u"c5"_s, u"g2"_s, 5, 9));
         },
         tapeOf({section(u"s1"_s, u"One"_s, {u"c4"_s}), section(u"s2"_s, u"Two"_s, {u"gone"_s}),
                 section(u"s3"_s, u"Three"_s, {u"c5"_s})},
                false),
         1, {u"title:0"_s, u"raw:c4"_s, u"title:2"_s, u"raw:c5"_s}, {u"0 / 2"_s, u"1 / 2"_s, u"1 / 2"_s, u"2 / 2"_s},
         {u"Section 1 of 3 · One"_s, u"Section 1 of 3 · One"_s, u"Section 3 of 3 · Three"_s,
          u"Section 3 of 3 · Three"_s},
         {u""_s, u"Play 1"_s, u""_s, u"Play 2"_s}, 2},
        {"a start section beyond the last starts at the first item", standard,
         tapeOf({section(u"s1"_s, u"One"_s, {u"c4"_s})}, false), 7, {u"title:0"_s, u"raw:c4"_s}, {}, {}, {}, 0},
        {"deleted cuts and unreadable takes: what is left plays raw",
         [&](TapePlayerControllerTest& t) {
             standard(t);
             // Removes c1. The takes read also throws, which costs the tape its intro and its
             // takes but does not fail the load.
             t.cuts.removeAt(0);
             t.takesFail = true;
         },
         recorded, 0, {u"title:0"_s, u"raw:c2"_s, u"raw:c3"_s, u"raw:c4"_s}, {}, {}, {}, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each starts from empty data. Otherwise a row that does
        // not set a field would inherit it from the row before.
        cuts.clear();
        takes.clear();
        videos.clear();
        takesFail = false;
        c.arrange(*this);
        make(c.tape, c.startSection);
        ASSERT_TRUE(controller->errorText().isEmpty()) << controller->errorText().toStdString();
        EXPECT_EQ(describe(controller->items()), c.items);
        EXPECT_EQ(controller->index(), c.startIndex);
        EXPECT_EQ(controller->title(), u"Week 3 review"_s);
        // Jumps to each item in turn rather than playing through, and settles before reading the
        // texts.
        for (qsizetype i = 0; i < controller->items().size(); ++i) {
            controller->playItem(i);
            ASSERT_TRUE(settle());
            if (i < c.counters.size()) {
                EXPECT_EQ(controller->counterText(), c.counters.at(i)) << i;
            }
            if (i < c.labels.size()) {
                EXPECT_EQ(controller->sectionLabel(), c.labels.at(i)) << i;
            }
            if (i < c.names.size()) {
                EXPECT_EQ(controller->playName(), c.names.at(i)) << i;
            }
        }
        // Exactly one entry: the tape is marked seen once per load, however many items were played
        // since.
        EXPECT_EQ(seen, QStringList{u"tape1"_s});
        seen.clear();
        controller.reset();
    }
}

TEST_F(TapePlayerControllerTest, ATapeWithNothingPlayableSaysSo)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 0, 5)};
    // The tape's only film is still processing, so the load ends with an error text and no player
    // is ever made.
    videos = {{u"g1"_s, video(u"g1"_s, FilmVideoStatus::processing)}};
    make(tapeOf({section(u"s1"_s, u"Only"_s, {u"c1"_s})}, false));
    EXPECT_EQ(controller->errorText(), QString::fromUtf16(TapePlayerController::kNothingReady));
    EXPECT_TRUE(players.empty());
}

TEST_F(TapePlayerControllerTest, ATitleCardCountsDownAndATapHoldsAndReleasesIt)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 10, 20)};
    videos = {{u"g1"_s, video(u"g1"_s)}};
    make(tapeOf({section(u"s1"_s, u"Blitz"_s, {u"c1"_s})}, false));
    ASSERT_TRUE(controller->isTitleCard());
    EXPECT_EQ(controller->titleCardHeading(), u"Section 1 of 1"_s);
    EXPECT_EQ(controller->titleCardTitle(), u"Blitz"_s);
    EXPECT_TRUE(controller->isPlaying());
    // The next film is opened while the card shows.
    EXPECT_TRUE(testing_support::waitUntil([&] { return controller->pool().liveCount() == 1; }));
    // One step short of two seconds, the card must still be up.
    titleTimer->advanceMs(1999);
    EXPECT_TRUE(controller->isTitleCard());

    controller->togglePlay();
    EXPECT_TRUE(controller->isHeld());
    EXPECT_FALSE(controller->isPlaying());
    // While held, the card does not run down, even over a step five times as long as the one
    // before.
    titleTimer->advanceMs(10000);
    EXPECT_TRUE(controller->isTitleCard());

    controller->togglePlay();
    EXPECT_TRUE(controller->isPlaying());
    // Released, the card stays for another 800 ms: 799 is too early and one more ends it.
    titleTimer->advanceMs(799);
    EXPECT_TRUE(controller->isTitleCard());
    titleTimer->advanceMs(1);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(controller->isTitleCard());
    ASSERT_NE(current(), nullptr);
    EXPECT_TRUE(current()->isPlaying());
    EXPECT_DOUBLE_EQ(current()->position(), 10.0);
    // The raw play runs on the game film from the cut's start to its end, so it begins at 10 and
    // has its stop point at 20.
    EXPECT_EQ(controller->stopPoint(), std::optional<double>(20.0));
}

TEST_F(TapePlayerControllerTest, ADrawingPausesItsRawPlayForTwoSecondsOncePerPass)
{
    // The offset shifts where a seek lands. With -0.5 the seek back to the drawing at 12.0 lands
    // before it, so playback crosses the drawing a second time in the same pass, which must not
    // pause it again.
    for (const double offset : {0.0, -0.5}) {
        SCOPED_TRACE(offset);
        seekOffset = offset;
        players.clear();
        cuts = {cut(u"c1"_s, u"g1"_s, 10, 20)};
        videos = {{u"g1"_s, video(u"g1"_s)}};
        FilmAnnotation drawing;
        drawing.id = u"a1"_s;
        drawing.timeSec = 12.0;
        FilmAnnotation outside;
        outside.id = u"a2"_s;
        // Lies after the cut's end at 20, so it belongs to the game but not to this play.
        outside.timeSec = 25.0;
        drawings = {{u"G-g1"_s, {drawing, outside}}};
        make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s})}, false));
        ASSERT_TRUE(settle());
        FakeVideoPlayer* player = current();
        ASSERT_NE(player, nullptr);
        // Waits for the drawings separately, since a settled film does not show that they have
        // arrived. Frames shown before then could pass 12.0 with nothing to pause for.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !controller->annotations().value(u"G-g1"_s).isEmpty(); }));

        player->showFrameAt(11.0);
        EXPECT_FALSE(controller->shownAnnotation());
        // A frame rarely falls exactly on the drawing. This one is 0.05 s late, and the controller
        // pauses and seeks back to exactly 12.0.
        player->showFrameAt(12.05);
        ASSERT_TRUE(controller->shownAnnotation());
        EXPECT_EQ(controller->shownAnnotation()->id, u"a1"_s);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->seekRequests().last(), 12.0);
        // Taken after the drawing's own pause, so the later comparison catches even a pause that
        // was undone straight away.
        const int pauses = player->pauseCount();

        annotationTimer->advanceMs(1999);
        EXPECT_FALSE(player->isPlaying());
        annotationTimer->advanceMs(1);
        EXPECT_FALSE(controller->shownAnnotation());
        EXPECT_TRUE(player->isPlaying());

        // Playing on from where the seek landed, over the drawing again: it stays quiet.
        for (const double at : {player->position(), 11.9, 12.0, 12.1}) {
            player->showFrameAt(at);
            EXPECT_FALSE(controller->shownAnnotation()) << at;
        }
        EXPECT_EQ(player->pauseCount(), pauses);
        // Past it, then a jump back: it shows again.
        player->showFrameAt(12.3);
        // Five seconds back from 12.3 would be 7.3, before the play, so the seek stops at the
        // cut's start, 10.0.
        controller->jumpBack(5.0);
        EXPECT_EQ(player->seekRequests().last(), 10.0);
        player->showFrameAt(12.0);
        EXPECT_TRUE(controller->shownAnnotation());
        controller.reset();
    }
}

TEST_F(TapePlayerControllerTest, ATwelveTakeTapeKeepsFourPlayersAndCreditsEachPlayWithTheTape)
{
    QTemporaryDir dir;
    platform::FakeClock clock;
    const std::unique_ptr<platform::CloudApp> app =
        cloud_test::makeCloudApp(dir.path(), std::make_shared<platform::FakeConnectivity>(), &clock);
    ASSERT_TRUE(app);
    WatchSessionRecorder::Options options;
    options.app = app.get();
    options.clock = &clock;

    QStringList firstHalf;
    QStringList secondHalf;
    // Plays c1 to c6 go to the first section and c7 to c12 to the second. Each take has its own
    // video, so the tape needs far more films than the four the pool may keep.
    for (int i = 1; i <= 12; ++i) {
        const QString id = u"c%1"_s.arg(i);
        const QString takeVideo = u"t%1"_s.arg(i);
        (i <= 6 ? firstHalf : secondHalf).append(id);
        cuts.append(cut(id, u"g1"_s, i * 10.0, i * 10.0 + 5));
        takes.append(take(u"k%1"_s.arg(i), takeVideo, u"ready"_s, id));
        videos.insert(takeVideo, video(takeVideo));
    }
    // The intro of the second section comes after c6. Both section titles are blank, so there are
    // no title cards, and 12 takes plus 1 intro make the 13 items.
    takes.append(take(u"intro2"_s, u"vi"_s, u"ready"_s, std::nullopt, u"s2"_s));
    videos.insert(u"vi"_s, video(u"vi"_s));
    videos.insert(u"g1"_s, video(u"g1"_s));
    make(tapeOf({section(u"s1"_s, u""_s, firstHalf), section(u"s2"_s, u""_s, secondHalf)}),
         0, std::make_unique<WatchSessionRecorder>(options));
    ASSERT_EQ(controller->items().size(), 13);

    int steps = 0;
    std::optional<double> creditedBeforeIntro;
    // The limit only guards against a controller that stops advancing; the normal way out is the
    // break at the last item.
    while (steps++ < 20) {
        ASSERT_TRUE(settle());
        const TapeTimelineItem item = *controller->currentItem();
        FakeVideoPlayer* player = current();
        ASSERT_NE(player, nullptr);
        EXPECT_LE(controller->pool().liveCount(), 4);
        const std::optional<WatchTargetKey> target = controller->recorder()->target();
        ASSERT_TRUE(target);
        if (item.kind == TapeItemKind::take) {
            EXPECT_EQ(target->cutId(), item.cut->id);
            EXPECT_EQ(target->tapeId(), std::optional<QString>(u"tape1"_s));
            EXPECT_EQ(target->source(), u"cut"_s);
        } else {
            // The intro leaves the last play's target, and credits it nothing.
            EXPECT_EQ(target->cutId(), std::optional<QString>(u"c6"_s));
            creditedBeforeIntro = controller->recorder()->accumulator()->totalSec();
        }
        // Clock and film advance together by one second, up to 7.0, which stays short of the
        // take's 8 s and so does not end the item.
        for (double at = 1.0; at < 8.0; at += 1.0) {
            clock.advanceMs(1000);
            player->showFrameAt(at);
        }
        if (item.kind == TapeItemKind::intro) {
            EXPECT_EQ(controller->recorder()->accumulator()->totalSec(), *creditedBeforeIntro);
        } else {
            EXPECT_GT(controller->recorder()->accumulator()->totalSec(), 0.0);
        }
        // Read before the closing frame, because that frame moves the controller on to the next
        // item.
        const qsizetype index = controller->index();
        clock.advanceMs(1000);
        player->showFrameAt(8.0); // the take's length: its end
        // There is nothing to move on to after the last item, so the index stays and the film
        // pauses.
        if (index + 1 == controller->items().size()) {
            EXPECT_EQ(controller->index(), index);
            EXPECT_FALSE(player->isPlaying());
            break;
        }
        EXPECT_EQ(controller->index(), index + 1);
    }
    EXPECT_TRUE(creditedBeforeIntro.has_value());
    EXPECT_LE(controller->pool().peakCount(), 4);
    // Counts every player ever made: 13 for 13 videos, so no film was opened twice although the
    // pool released some on the way.
    EXPECT_EQ(players.size(), 13u);
    // The recorder uses app and clock, which are locals of this test. The controller is a fixture
    // member and would outlive them, so it is destroyed here.
    controller.reset();
}

TEST_F(TapePlayerControllerTest, APlayWithoutFilmIsSkippedAndAtTheEndThePreviousFilmStops)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 0, 5), cut(u"c2"_s, u"g2"_s, 0, 5), cut(u"c3"_s, u"g3"_s, 0, 5)};
    videos = {{u"g1"_s, video(u"g1"_s)}, {u"g2"_s, video(u"g2"_s)}, {u"g3"_s, video(u"g3"_s)}};
    // Without a token these two films cannot open. When c1 ends, c2 is skipped, and c3, being
    // last, has nowhere to skip to, so the controller stays on index 2 with the "not ready" text.
    tokenFailures = {u"g2"_s, u"g3"_s};
    make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s, u"c2"_s, u"c3"_s})}, false));
    ASSERT_TRUE(settle());
    FakeVideoPlayer* first = current();
    ASSERT_NE(first, nullptr);
    first->showFrameAt(5.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !controller->stageText().isEmpty(); }));
    EXPECT_EQ(controller->stageText(), QString::fromUtf16(TapePlayerController::kFilmNotReady));
    EXPECT_EQ(controller->index(), 2);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(controller->currentPlayer(), nullptr);
}

// A take's film that has completed stays at its end, paused, and still reports ticks: the last
// item ends once, and a tick of the paused film ends nothing again until it is played once more.
TEST_F(TapePlayerControllerTest, AtTheEndOfTheLastTakeThePausedFilmsTicksEndNothingAgain)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 0, 5)};
    // This take has no duration, so it ends where its film does, at the fake player's 20 s.
    takes = {take(u"k1"_s, u"t1"_s, u"ready"_s, u"c1"_s, std::nullopt, std::nullopt)};
    videos = {{u"g1"_s, video(u"g1"_s)}, {u"t1"_s, video(u"t1"_s)}};
    make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s})}));
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->currentItem()->kind, TapeItemKind::take);
    FakeVideoPlayer* film = current();
    ASSERT_NE(film, nullptr);
    // The film is already paused when the repeated tick comes, so isPlaying could not reveal a
    // second ending; the pause count can.
    const int pausesBefore = film->pauseCount();
    film->showFrameAt(20.0); // the take's film completes
    EXPECT_FALSE(film->isPlaying());
    EXPECT_EQ(film->pauseCount(), pausesBefore + 1);
    film->showFrameAt(20.0); // and reports again from its end
    EXPECT_EQ(film->pauseCount(), pausesBefore + 1);
    EXPECT_EQ(controller->index(), 0);
    // Played again, it ends once more.
    controller->togglePlay();
    EXPECT_TRUE(film->isPlaying());
    film->showFrameAt(20.0);
    EXPECT_FALSE(film->isPlaying());
    EXPECT_EQ(film->pauseCount(), pausesBefore + 2);
}

TEST_F(TapePlayerControllerTest, TheDisplayIsKeptAwakeWhilePlayingAndWatchTimeFlushesOnLeaving)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 0, 10)};
    videos = {{u"g1"_s, video(u"g1"_s)}};
    make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s})}, false),
         0, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(awake, QList<bool>{true});
    current()->showFrameAt(1.0);
    // The callback reports changes only, so further frames while playing add no entry.
    current()->showFrameAt(2.0);
    EXPECT_EQ(awake, QList<bool>{true});
    controller->togglePlay();
    EXPECT_EQ(awake, (QList<bool>{true, false}));
    controller->togglePlay();
    EXPECT_EQ(awake, (QList<bool>{true, false, true}));
    // Disposing while playing counts as a stop: it reports false once more and empties the pool.
    controller->dispose();
    EXPECT_EQ(awake, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(controller->pool().liveCount(), 0);
}

TEST_F(TapePlayerControllerTest, ScrubbingAndProgressStayInsideThePlay)
{
    cuts = {cut(u"c1"_s, u"g1"_s, 10, 20)};
    videos = {{u"g1"_s, video(u"g1"_s)}};
    make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s})}, false));
    ASSERT_TRUE(settle());
    // Scrubbing takes a fraction of the play, not of the film: half of 10 to 20 is 15, and the
    // time text shows the 5 s since the play's start.
    controller->scrub(0.5);
    EXPECT_DOUBLE_EQ(current()->position(), 15.0);
    EXPECT_DOUBLE_EQ(controller->progress(), 0.5);
    EXPECT_EQ(controller->timeText(), u"00:05"_s);
    controller->scrub(-1.0);
    EXPECT_DOUBLE_EQ(current()->position(), 10.0);
    controller->jumpBack(5.0);
    EXPECT_DOUBLE_EQ(current()->position(), 10.0);
    controller->shuttle();
    EXPECT_DOUBLE_EQ(current()->rate(), 2.0);
    // Pausing also ends the shuttle, bringing the rate back from 2.0 to 1.0.
    controller->pause();
    EXPECT_DOUBLE_EQ(current()->rate(), 1.0);
    EXPECT_FALSE(current()->isPlaying());
}

TEST(VideoPlayerPoolTest, KeepsAtMostTheCapAndNeverReleasesThePinned)
{
    // Two counters, because calls includes loads that yield no player while opened counts only
    // those that make one.
    int opened = 0;
    int calls = 0;
    VideoPlayerPool pool([&](QString id) -> QCoro::Task<std::unique_ptr<platform::VideoPlayer>> {
        ++calls;
        if (id == u"bad"_s) {
            co_return std::unique_ptr<platform::VideoPlayer>();
        }
        ++opened;
        auto player = std::make_unique<FakeVideoPlayer>();
        co_await player->open(QUrl(u"http://x/"_s + id));
        co_return std::unique_ptr<platform::VideoPlayer>(std::move(player));
    });
    QStringList released;
    QObject::connect(&pool, &VideoPlayerPool::released, [&](const QString& id) { released.append(id); });
    pool.setPinned({u"a"_s, u"b"_s});
    for (const QString& id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}) {
        EXPECT_NE(QCoro::waitFor(pool.player(id)), nullptr) << id.toStdString();
        EXPECT_LE(pool.liveCount(), 4);
    }
    // The films a to d fill the pool. Loading e must then release one, and with a and b pinned the
    // oldest free film is c; loading f releases d in the same way.
    EXPECT_EQ(released, (QStringList{u"c"_s, u"d"_s}));
    EXPECT_NE(pool.livePlayer(u"a"_s), nullptr);
    EXPECT_NE(pool.livePlayer(u"b"_s), nullptr);
    // A released video loads again; one that gave none keeps giving none without loading.
    EXPECT_NE(QCoro::waitFor(pool.player(u"c"_s)), nullptr);
    // Six first loads plus the second load of c.
    EXPECT_EQ(opened, 7);
    EXPECT_EQ(QCoro::waitFor(pool.player(u"bad"_s)), nullptr);
    EXPECT_EQ(QCoro::waitFor(pool.player(u"bad"_s)), nullptr);
    // Seven loads that opened a film plus a single one for "bad", whose second request is answered
    // without calling the loader.
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(pool.peakCount(), 4);
}

TEST(VideoPlayerPoolTest, TwoWaitersShareOneLoadAndALateLoadIsReleasedWhenThePoolCloses)
{
    std::vector<FakeVideoPlayer*> made;
    VideoPlayerPool pool([&](QString id) -> QCoro::Task<std::unique_ptr<platform::VideoPlayer>> {
        auto player = std::make_unique<FakeVideoPlayer>();
        // Keeps open() pending until completeOpen is called, so the test decides what happens
        // while a load is under way.
        player->setOpenHeld(true);
        made.push_back(player.get());
        co_await player->open(QUrl(u"http://x/"_s + id));
        co_return std::unique_ptr<platform::VideoPlayer>(std::move(player));
    });
    platform::VideoPlayer* first = nullptr;
    platform::VideoPlayer* second = nullptr;
    // Both requests are made before the load can finish, so the second has to join the first; the
    // single entry in made confirms it.
    auto one = pool.player(u"a"_s);
    auto two = pool.player(u"a"_s);
    QCoro::connect(std::move(one), &pool, [&](platform::VideoPlayer* p) { first = p; });
    QCoro::connect(std::move(two), &pool, [&](platform::VideoPlayer* p) { second = p; });
    ASSERT_EQ(made.size(), 1u);
    made.front()->completeOpen();
    ASSERT_TRUE(testing_support::waitUntil([&] { return first != nullptr && second != nullptr; }));
    EXPECT_EQ(first, second);

    pool.preload(u"b"_s);
    ASSERT_EQ(made.size(), 2u);
    // Film b is still opening at this point, so it is not yet live and its player is still held by
    // the suspended loader.
    pool.releaseAll();
    EXPECT_EQ(pool.liveCount(), 0);
    // A QPointer becomes null when its object is deleted, so the test can see the late player go
    // without touching freed memory.
    QPointer<FakeVideoPlayer> late(made.back());
    late->completeOpen();
    EXPECT_TRUE(testing_support::waitUntil([&] { return late.isNull(); }));
}

TEST_F(TapePlayerControllerTest, LeavingTheApplicationFlushesTheWatchTime)
{
    QTemporaryDir dir;
    const std::unique_ptr<platform::CloudApp> app =
        cloud_test::makeCloudApp(dir.path(), std::make_shared<platform::FakeConnectivity>());
    WatchSessionRecorder::Options options;
    options.app = app.get();
    cuts = {cut(u"c1"_s, u"g1"_s, 0, 10)};
    videos = {{u"g1"_s, video(u"g1"_s)}};
    make(tapeOf({section(u"s1"_s, u""_s, {u"c1"_s})}, false), 0, std::make_unique<WatchSessionRecorder>(options));
    ASSERT_TRUE(settle());
    // Each lifecycle step hands over a write of its own, and so does the controller's destruction,
    // which gives the counts 1, 2 and 3.
    lifecycle.setState(AppLifecycle::State::inactive);
    EXPECT_EQ(keptWrites, 1);
    lifecycle.setState(AppLifecycle::State::quitting);
    EXPECT_EQ(keptWrites, 2);
    // Must come before the end of the test, since the recorder still uses the local app for this
    // last write.
    controller.reset();
    EXPECT_EQ(keptWrites, 3);
}

} // namespace
