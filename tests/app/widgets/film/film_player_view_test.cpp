/*
 * Places the film view in a column, binds it to a session with a fake player, and follows it from
 * loading through a shown frame to an error. The session gets its player from `makePlayer` and its
 * address from `resolve`; the view is bound before the load and then follows the session. The
 * event loop has to run after the load, and again after the frame, before the results can be
 * checked.
 */
#include <app/widgets/film/film_player_view.h>

#include <app/controllers/film/film_playback_session.h>

#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<FilmPlaybackSession::Address> fileAddress()
{
    co_return FilmPlaybackSession::Address{QUrl::fromLocalFile(u"/films/take.mp4"_s), QString()};
}

// A screen's column: the view between two stretches, as a player screen places it.
TEST(FilmPlayerViewTest, PlacedBetweenStretchesTheVideoTakesItsBoxAndTheTransportFollowsThePlayer)
{
    QWidget screen;
    auto* column = new QVBoxLayout(&screen);
    column->setContentsMargins(0, 0, 0, 0);
    FilmPlaybackSession::Options options;
    options.makePlayer = [] {
        auto player = std::make_unique<platform::FakeVideoPlayer>();
        player->setVideoSize(QSize(640, 360));
        player->setDuration(8.0);
        return std::unique_ptr<platform::VideoPlayer>(std::move(player));
    };
    FilmPlaybackSession session(std::move(options));
    FilmPlayerView::Options viewOptions;
    viewOptions.key = u"test-player"_s;
    viewOptions.maxHeightFraction = 0.9;
    auto* view = new FilmPlayerView(std::move(viewOptions), &screen);
    column->addStretch(1);
    column->addWidget(view);
    column->addWidget(view->timeLabel());
    column->addWidget(view->slider());
    column->addStretch(1);
    view->bind(&session);
    screen.resize(800, 700);
    screen.show();
    EXPECT_EQ(view->page(), u"loading"_s);

    FilmPlaybackSession::Source source;
    source.resolve = [] { return fileAddress(); };
    session.load(std::move(source));
    testing_support::runUntilIdle();
    // The cast holds because `makePlayer` above builds nothing but this fake.
    static_cast<platform::FakeVideoPlayer*>(session.player())->showFrameAt(2.0);
    testing_support::runUntilIdle();

    EXPECT_EQ(view->page(), u"video"_s);
    // The full 800 px width at 16:9 gives a height of 450 px, with 2 px of tolerance.
    EXPECT_NEAR(view->height(), 800 * 9 / 16, 2);
    EXPECT_EQ(view->timeLabel()->text(), u"00:02 / 00:08"_s);
    // The slider counts milliseconds: 8.0 s gives 8000 and the frame at 2.0 s gives 2000.
    EXPECT_EQ(view->slider()->maximum(), 8000);
    EXPECT_EQ(view->slider()->value(), 2000);

    view->setErrorText(u"Couldn't load this clip."_s);
    EXPECT_EQ(view->page(), u"error"_s);
    EXPECT_EQ(view->errorLabel()->text(), u"Couldn't load this clip."_s);
}

} // namespace
