/*
 * Drives FilmPlaybackSession with fake players, numbered tokens, and a clock and hold timer that
 * move only when told. Most behaviour sits in one table: a case's steps go through run(), which
 * lets the event loop settle after each, and the end state is compared with the expected outcome.
 * make() must come before load(), since it builds the session and stores the rules load() reads.
 * The flags that hold or fail opens, tokens and play starts are read when a player or token is
 * made, so they have to be set before the load they are meant for. Two further tests drive the
 * session directly, for the place a reload resumes at and for clicks made while a play is still
 * starting.
 */
#include <app/controllers/film/film_playback_session.h>
#include <app/services/watch_session_recorder.h>
#include <app/models/film/watch_accumulator.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QPointer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// One step of a scripted playback.
struct PlaybackStep {
    enum class Op {
        load, // a load of "pb" with a new token
        holdOpens, // the next players wait to open until openHeld
        openHeld, // the held player `value` (by order made) finishes opening
        failOpens, // the next players fail to open
        failTokens, // the next token requests fail
        frame, // the current player shows the frame at `value`
        fail, // the current player fails while playing
        togglePlay,
        holdSpeed,
        holdRelease,
        rangeTo, // a play range from 2 s to `value`
        jumpBack,
        drawingAt, // one drawing ("d1") at `value`
        timer, // the drawings' hold timer moves on by `value` ms
        clock, // the wall clock moves on by `value` ms
        skip, // film skipped from `value` for 2 s
        stopAt, // the stop set at `value`
    };
    // Steps such as load or togglePlay ignore the value. For openHeld it is an index into the
    // players in the order they were made, so leaving it out means the first one.
    Op op;
    double value = 0.0;
};

using Op = PlaybackStep::Op;

// What the playback shows after the steps.
struct PlaybackOutcome {
    // The table fills these by position, so adding or moving a field shifts the expectations.
    // Playing, rate, position and the opened token are compared only when the state is ready,
    // because a failed session has no player to ask.
    FilmPlaybackSession::State state;
    // Counts the players of the whole session, reloads included: one load and one reload make 2.
    int made;
    // Tokens of the addresses opened, in order, and those dropped after a failure.
    QStringList opened;
    // Order matters here: after two failures the list must read tok1, then tok2.
    QStringList forgotten;
    bool playing;
    double rate;
    int ended;
    int fired;
    // Seconds credited to the watch target; negative: not recorded.
    double watchedSec = -1.0;
    // Players made but no longer current that are gone.
    int released = 0;
    // Where the current player is; negative: not looked at.
    double position = -1.0;
};

// The game film's rules: its first load waits paused, a failed film loads again once it has played
// on past the failure, a play from a pause is plain, and a drawing passed between ticks fires.
enum class Rules { clip, gameFilm };

// The trailing fields default to a clip that reloads once and watches for failures while playing,
// so a case names them only to differ. The steps are a view of an array tied to the case's own
// braces, so read a case in place and do not copy it to outlive the table.
struct PlaybackCase {
    const char* behaviour;
    std::initializer_list<PlaybackStep> steps;
    PlaybackOutcome outcome;
    bool reloadOnce = true;
    bool failWhilePlaying = true;
    Rules rules = Rules::clip;
};

} // namespace

// The session over scripted tokens ("tok1", "tok2", ...) and fake players 10 s long; the watch
// recorder on an embedded backend, its time on a fake clock.
class FilmPlaybackSessionTest : public FilmTeamFixture {
protected:
    // Builds a fresh session from the fixture's fakes. The parameters share names with the members
    // they are stored in, hence the this-> on the assignments; load() later reads the members.
    void make(bool reloadOnce, bool failWhilePlaying = true, Rules rules = Rules::clip)
    {
        this->failWhilePlaying = failWhilePlaying;
        this->rules = rules;
        FilmPlaybackSession::Options options;
        options.plainPlay = rules == Rules::gameFilm;
        options.cueRule = rules == Rules::gameFilm ? FilmPlaybackSession::CueRule::whileNear
                                                   : FilmPlaybackSession::CueRule::oncePerPass;
        options.logTag = u"TestPlayer"_s;
        // Runs for each player the session asks for and reads the flags at that moment, so a step
        // that sets one affects later players and leaves existing ones alone. The QPointer does
        // not own the player; it turns null when the player is destroyed, which is how releases
        // are counted.
        options.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setOpenHeld(holdOpens);
            player->setOpenFailure(failOpens ? u"unplayable"_s : QString());
            player->setPlayStartHeld(holdPlayStarts);
            players.append(QPointer<FakeVideoPlayer>(player.get()));
            return player;
        };
        WatchSessionRecorder::Options watch;
        watch.app = &app();
        watch.clock = &clock;
        options.recorder = std::make_unique<WatchSessionRecorder>(std::move(watch));
        auto timer = std::make_unique<ManualTimerSource>();
        // Ownership moves into the session's options, so this plain pointer is only for advancing
        // the timer while that session lives. The next make() replaces it.
        holdTimer = timer.get();
        options.annotationTimer = std::move(timer);
        session = std::make_unique<FilmPlaybackSession>(std::move(options));
        // The session is also the context object, so the connection ends with it and a later case
        // does not count an earlier session's signals.
        QObject::connect(session.get(), &FilmPlaybackSession::ended, session.get(), [this] { ++ended; });
        QObject::connect(session.get(), &FilmPlaybackSession::annotationFired, session.get(), [this] { ++fired; });
        this->reloadOnce = reloadOnce;
    }

    // Takes the fixture as a parameter because a coroutine keeps its parameters in its own frame,
    // while the captures of a lambda coroutine live in the lambda object and can be gone when it
    // resumes.
    static QCoro::Task<FilmPlaybackSession::Address> scriptedAddress(FilmPlaybackSessionTest* test)
    {
        // Thrown before the counter moves, so a refused request uses up no token number. The
        // exception reaches the session through the awaited task.
        if (test->failTokens) {
            throw std::runtime_error("no token");
        }
        const QString token = u"tok%1"_s.arg(++test->tokens);
        co_return FilmPlaybackSession::Address{QUrl(u"http://127.0.0.1:9/pb.m3u8?token="_s + token), token};
    }

    void load()
    {
        FilmPlaybackSession::Source source;
        // This lambda is no coroutine itself; it only starts one and hands back its task. It is
        // called again for a reload, which is how the second player gets tok2.
        source.resolve = [this] { return scriptedAddress(this); };
        source.forgetToken = [this](const QString& token) { forgotten.append(token); };
        source.reloadOnce = reloadOnce;
        source.failWhilePlaying = failWhilePlaying;
        if (rules == Rules::gameFilm) {
            source.autoplay = false;
            // The second failure is measured against the first. Failing at 4.0 and again at 6.5 is
            // 2.5 s further on, so the film loads a third player; failing again at 5.0 is only 1 s
            // on, and the session stays failed.
            source.reloadAgainAfterSec = 2.0;
        }
        source.watchTarget = WatchTargetKey(u"T1"_s, u"g1"_s, u"c1"_s, u"clip"_s, std::nullopt);
        session->load(std::move(source));
    }

    // The cast holds because makePlayer creates nothing but FakeVideoPlayer. It gives null when
    // the session has no player, so the frame and fail steps need a load that succeeded before
    // them.
    FakeVideoPlayer* current() const { return static_cast<FakeVideoPlayer*>(session->player()); }

    void run(const PlaybackStep& step)
    {
        switch (step.op) {
        case Op::load: load(); break;
        case Op::holdOpens: holdOpens = true; break;
        // In the overtaken-load case player 1 finishes first and becomes current; player 0
        // finishes afterwards and must then be released, leaving tok2 on screen and one player
        // gone.
        case Op::openHeld: players.at(static_cast<int>(step.value))->completeOpen(); break;
        case Op::failOpens: failOpens = true; break;
        case Op::failTokens: failTokens = true; break;
        case Op::frame: current()->showFrameAt(step.value); break;
        case Op::fail: current()->failPlayback(u"token expired"_s); break;
        case Op::togglePlay: session->togglePlay(); break;
        // On a paused film this also starts playback: load plays, togglePlay pauses, and holdSpeed
        // with 4 leaves it playing at rate 4.
        case Op::holdSpeed: session->holdSpeed(step.value); break;
        case Op::holdRelease: session->holdRelease(); break;
        // With a stop at 5, the frames at 5.0 and 5.1 are both at or past it, yet ended is
        // expected once.
        case Op::rangeTo: session->setRange(2.0, step.value); break;
        // The value is how many seconds to go back. From 4.0 a jump of 2 lands at 2.0, before the
        // drawing at 3.0, so the next frame at 3.0 fires it a second time.
        case Op::jumpBack: session->jumpBack(step.value); break;
        case Op::drawingAt: {
            FilmAnnotation drawing;
            drawing.id = u"d1"_s;
            drawing.timeSec = step.value;
            session->setCues({drawing});
            break;
        }
        // The cases move on by 2000 ms, which is enough to end a drawing's hold and let the film
        // play on.
        case Op::timer: holdTimer->advanceMs(static_cast<int>(step.value)); break;
        // Watch time needs both the clock and the film to move: three rounds of 1000 ms with
        // frames at 1, 2 and 3 s credit 3 s. The clock alone moving on over a paused film credits
        // nothing.
        case Op::clock: clock.advanceMs(static_cast<qint64>(step.value)); break;
        // A value of 3 skips 3 s to 5 s, so a frame at 3.5 ends up at 5.0. A value of 8 skips up
        // to 10 s, the end of the film, where there is nothing left to jump to: the film pauses
        // and stays at 8.5.
        case Op::skip: session->setSkippedFilm({TimeSpan{step.value, step.value + 2.0}}); break;
        // Under the game film's rules a play from a pause drops this stop, so with a stop at 5 a
        // frame at 5.5 raises no ended and the film keeps playing.
        case Op::stopAt: session->setStop(step.value); break;
        }
        // Tokens and opens are coroutines, so their results arrive through the event loop.
        // Settling here means the next step meets the finished state, unless the open is
        // deliberately held.
        testing_support::runUntilIdle();
    }

    QStringList openedTokens() const
    {
        QStringList tokens;
        for (const QPointer<FakeVideoPlayer>& player : players) {
            if (!player.isNull() && player->openCount() > 0) {
                tokens.append(QUrlQuery(player->openedAddress()).queryItemValue(u"token"_s));
            }
        }
        return tokens;
    }

    // The recorder inside the session keeps a pointer to this clock. Members are destroyed in
    // reverse order, so standing before the session lets the clock outlive it.
    platform::FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(18, 0))};
    std::unique_ptr<FilmPlaybackSession> session;
    ManualTimerSource* holdTimer = nullptr;
    QList<QPointer<FakeVideoPlayer>> players;
    QStringList forgotten;
    int tokens = 0;
    int ended = 0;
    int fired = 0;
    bool holdOpens = false;
    bool failOpens = false;
    bool failTokens = false;
    bool holdPlayStarts = false;
    bool reloadOnce = true;
    bool failWhilePlaying = true;
    Rules rules = Rules::clip;
};

TEST_F(FilmPlaybackSessionTest, PlaybackBehavesAsEveryFilmPlayerNeedsIt)
{
    using State = FilmPlaybackSession::State;
    // Cases without rules run as a clip, which plays as soon as it is loaded; the game film starts
    // paused. The same togglePlay step therefore pauses a clip but starts a game film, and a step
    // list cannot be moved from one kind to the other unchanged.
    const PlaybackCase cases[] = {
        {"a load opens the address with its token and plays",
         {{Op::load}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0}},
        {"a token that cannot be had fails the load, and loading again retries",
         {{Op::failTokens}, {Op::load}},
         {State::failed, 0, {}, {}, false, 1.0, 0, 0}},
        {"a video that cannot be opened fails and drops its token",
         {{Op::failOpens}, {Op::load}},
         {State::failed, 1, {}, {u"tok1"_s}, false, 1.0, 0, 0, -1.0, 1}},
        {"a failure while playing loads once more at the same place with a new token",
         {{Op::load}, {Op::frame, 4.0}, {Op::fail}},
         {State::ready, 2, {u"tok2"_s}, {u"tok1"_s}, true, 1.0, 0, 0, -1.0, 1}},
        {"a second failure while playing stays failed",
         {{Op::load}, {Op::fail}, {Op::fail}},
         {State::failed, 2, {}, {u"tok1"_s, u"tok2"_s}, false, 1.0, 0, 0, -1.0, 2}},
        {"without reloading a failure while playing fails at once",
         {{Op::load}, {Op::fail}},
         {State::failed, 1, {}, {u"tok1"_s}, false, 1.0, 0, 0, -1.0, 1},
         false},
        {"a source that does not watch playback keeps its failed player on screen",
         {{Op::load}, {Op::fail}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 0},
         false,
         false},
        {"a load overtaken by a later one releases its player when its opening ends",
         {{Op::holdOpens}, {Op::load}, {Op::load}, {Op::openHeld, 1}, {Op::openHeld, 0}},
         {State::ready, 2, {u"tok2"_s}, {}, true, 1.0, 0, 0, -1.0, 1}},
        {"holding to speed plays a paused film at that speed, and letting go goes back to 1",
         {{Op::load}, {Op::togglePlay}, {Op::holdSpeed, 4.0}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 4.0, 0, 0}},
        {"letting go of the hold keeps playing at normal speed",
         {{Op::load}, {Op::holdSpeed, 4.0}, {Op::holdRelease}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0}},
        {"a play range ends once at its stop, whatever ticks follow",
         {{Op::load}, {Op::rangeTo, 5.0}, {Op::togglePlay}, {Op::togglePlay}, {Op::frame, 5.0}, {Op::frame, 5.1}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 1, 0}},
        {"the end of the video ends once",
         {{Op::load}, {Op::frame, 10.0}, {Op::frame, 10.0}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 1, 0}},
        {"watch time counts what played",
         {{Op::load}, {Op::clock, 1000}, {Op::frame, 1.0}, {Op::clock, 1000}, {Op::frame, 2.0}, {Op::clock, 1000},
          {Op::frame, 3.0}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0, 3.0}},
        {"watch time does not count a paused film",
         {{Op::load}, {Op::togglePlay}, {Op::clock, 1000}, {Op::frame, 1.0}, {Op::clock, 1000}, {Op::frame, 2.0}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 0, 0.0}},
        {"a drawing fires once per pass and holds the film until its time is up",
         {{Op::load}, {Op::drawingAt, 3.0}, {Op::frame, 3.0}, {Op::frame, 3.05}, {Op::frame, 3.0}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 1}},
        {"after its hold the film goes on, and passing the drawing again does not fire it",
         {{Op::load}, {Op::drawingAt, 3.0}, {Op::frame, 3.0}, {Op::timer, 2000}, {Op::frame, 3.1}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 1}},
        {"a jump back before a drawing fires it again",
         {{Op::load}, {Op::drawingAt, 3.0}, {Op::frame, 3.0}, {Op::timer, 2000}, {Op::frame, 4.0}, {Op::jumpBack, 2.0},
          {Op::frame, 3.0}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 2}},
        {"skipped film is jumped over to its end",
         {{Op::load}, {Op::skip, 3.0}, {Op::frame, 3.5}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0, -1.0, 0, 5.0}},
        {"skipped film that ends with the film pauses",
         {{Op::load}, {Op::skip, 8.0}, {Op::frame, 8.5}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 0, -1.0, 0, 8.5}},
        {"the game film's first load waits paused",
         {{Op::load}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 0},
         true, true, Rules::gameFilm},
        {"a game film failing while playing loads again playing, and again once it played on past it",
         {{Op::load}, {Op::togglePlay}, {Op::frame, 4.0}, {Op::fail}, {Op::frame, 6.5}, {Op::fail}},
         {State::ready, 3, {u"tok3"_s}, {u"tok1"_s, u"tok2"_s}, true, 1.0, 0, 0, -1.0, 2, 6.5},
         true, true, Rules::gameFilm},
        {"a game film failing again before it played on past it stays failed",
         {{Op::load}, {Op::togglePlay}, {Op::frame, 4.0}, {Op::fail}, {Op::frame, 5.0}, {Op::fail}},
         {State::failed, 2, {}, {u"tok1"_s, u"tok2"_s}, false, 1.0, 0, 0, -1.0, 2},
         true, true, Rules::gameFilm},
        {"a plain play from a pause drops the stop",
         {{Op::load}, {Op::stopAt, 5.0}, {Op::togglePlay}, {Op::frame, 5.5}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0},
         true, true, Rules::gameFilm},
        {"a plain play from a pause plays at the normal speed",
         {{Op::load}, {Op::holdSpeed, 4.0}, {Op::togglePlay}, {Op::togglePlay}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 0},
         true, true, Rules::gameFilm},
        {"a drawing passed between two ticks fires once, holds the film on it and plays on",
         {{Op::load}, {Op::drawingAt, 3.0}, {Op::togglePlay}, {Op::frame, 2.5}, {Op::frame, 3.5}, {Op::timer, 2000}},
         {State::ready, 1, {u"tok1"_s}, {}, true, 1.0, 0, 1, -1.0, 0, 3.0},
         true, true, Rules::gameFilm},
        {"a drawing left for a place near none fires again on coming back",
         {{Op::load}, {Op::drawingAt, 3.0}, {Op::frame, 3.0}, {Op::frame, 2.0}, {Op::frame, 3.0}},
         {State::ready, 1, {u"tok1"_s}, {}, false, 1.0, 0, 2},
         true, true, Rules::gameFilm},
    };
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The fixture is shared by all the cases, so lists, counters and flags start over before
        // make(). Token numbers restart as well, which lets a case expect tok1 for its first load.
        players.clear();
        forgotten.clear();
        tokens = ended = fired = 0;
        holdOpens = failOpens = failTokens = false;
        make(c.reloadOnce, c.failWhilePlaying, c.rules);
        for (const PlaybackStep& step : c.steps) {
            run(step);
        }
        const PlaybackOutcome& want = c.outcome;
        EXPECT_EQ(session->state(), want.state);
        EXPECT_EQ(session->playersMade(), want.made);
        EXPECT_EQ(forgotten, want.forgotten);
        EXPECT_EQ(ended, want.ended);
        EXPECT_EQ(fired, want.fired);
        if (want.state == State::ready) {
            // ASSERT leaves the whole test, later cases included, because the lines below use the
            // player without a further check.
            ASSERT_NE(current(), nullptr);
            EXPECT_EQ(QUrlQuery(current()->openedAddress()).queryItemValue(u"token"_s), want.opened.value(0));
            EXPECT_EQ(current()->isPlaying(), want.playing);
            EXPECT_DOUBLE_EQ(current()->rate(), want.rate);
            // A negative position means the case does not look at it; 0.0 would be a real
            // expectation.
            if (want.position >= 0.0) {
                EXPECT_DOUBLE_EQ(current()->position(), want.position);
            }
        } else {
            // Failing is more than a state: the session must have let go of its player and have a
            // reason to show.
            EXPECT_EQ(session->player(), nullptr);
            EXPECT_FALSE(session->failure().isEmpty());
        }
        // Counted while the session still lives, since ending it would take the current player
        // too. A reload leaves 1 released; a reload that fails as well leaves 2.
        int released = 0;
        for (const QPointer<FakeVideoPlayer>& player : players) {
            released += player.isNull() ? 1 : 0;
        }
        EXPECT_EQ(released, want.released);
        // A paused film expects 0.0, which is checked like any other amount; only the negative
        // default skips this.
        if (want.watchedSec >= 0.0) {
            ASSERT_NE(session->recorder()->accumulator(), nullptr);
            EXPECT_NEAR(session->recorder()->accumulator()->totalSec(), want.watchedSec, 0.01);
        }
        // Ends the session inside its own case and lets pending deletions run, so nothing of it
        // reaches the fixture's lists once the next case has cleared them.
        session.reset();
        testing_support::runUntilIdle();
    }
}

TEST_F(FilmPlaybackSessionTest, AReloadResumesWhereTheFailedPlayerWas)
{
    make(true);
    load();
    testing_support::runUntilIdle();
    current()->showFrameAt(4.0);
    current()->failPlayback(u"token expired"_s);
    testing_support::runUntilIdle();
    ASSERT_NE(current(), nullptr);
    // The table's reload case checks the new token but not the place. After the failure current()
    // is the second player, and it must have been asked for exactly one seek, to the 4.0 the first
    // one had reached.
    EXPECT_EQ(current()->seekRequests(), QList<double>{4.0});
    EXPECT_TRUE(current()->isPlaying());
}

// A player reports playing some time after it was asked to play (a stream starting): a click in
// that time acts on what was asked, and a play that never comes is given up.
TEST_F(FilmPlaybackSessionTest, AClickWhileThePlayIsStillStartingActsOnWhatWasAsked)
{
    // "click" leaves the held play unreported, while "clickThenStart" lets the report arrive after
    // the pause was asked for.
    enum class Then { click, start, clickThenStart, fail };
    const struct {
        const char* behaviour;
        Then then;
        bool playing;
    } cases[] = {
        {"the play not reported yet shows as playing", Then::start, true},
        {"a pause before the play is reported pauses", Then::clickThenStart, false},
        {"a pause before the play is reported, then the player reports nothing more", Then::click, false},
        {"a play that fails before it is reported shows paused", Then::fail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        players.clear();
        // Set before the load, because the factory passes it on only while making the player.
        holdPlayStarts = true;
        // Without reloading or watching for failures, a player that fails stays the session's
        // current one, so the pointer taken below is still valid in the "fail" case.
        make(false, false);
        load();
        testing_support::runUntilIdle();
        FakeVideoPlayer* player = current();
        ASSERT_NE(player, nullptr);
        ASSERT_FALSE(player->isPlaying());
        // Here the two disagree on purpose: the player does not play yet, but the session answers
        // with what was asked. That makes the command read "Pause", and a click on it pauses
        // instead of asking to play again.
        EXPECT_TRUE(session->isPlaying());
        EXPECT_EQ(session->playPauseCommand()->text(), u"Pause"_s);
        switch (c.then) {
        case Then::click: session->playPauseCommand()->trigger(); break;
        case Then::start: player->startHeldPlay(); break;
        case Then::clickThenStart:
            session->playPauseCommand()->trigger();
            // The late report must not undo the pause: both the player and the session have to end
            // up paused.
            player->startHeldPlay();
            break;
        case Then::fail: player->failPlayback(u"no stream"_s); break;
        }
        testing_support::runUntilIdle();
        EXPECT_EQ(player->isPlaying(), c.playing);
        EXPECT_EQ(session->isPlaying(), c.playing);
        EXPECT_EQ(session->playPauseCommand()->text(), c.playing ? u"Pause"_s : u"Play"_s);
        // A failed play must also clear what was asked. If the session still took itself for
        // playing, this toggle would pause and the play count would not go up by one.
        if (c.then == Then::fail) {
            // Asked again, the player is asked again.
            const int plays = player->playCount();
            session->togglePlay();
            EXPECT_EQ(player->playCount(), plays + 1);
        }
        session.reset();
        testing_support::runUntilIdle();
    }
}
