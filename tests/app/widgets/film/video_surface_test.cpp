/*
 * Checks how film frames are placed and painted, from plain arithmetic up to a rendered window.
 * VideoSurface fits a frame into a target at the frame's aspect ratio and blacks out the rest,
 * while FilmVideoBox chooses the size of the box around it from the width at hand and a share of
 * the window's height. The last test stacks them as box, HoldToSpeed layer and surface, with a
 * fake player, clock and timer, and saves the picture as a PNG.
 */
#include <app/widgets/film/film_badge.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/video_surface.h>

#include <tests/app/support/render_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A recognisable 16:9 picture: a blue-to-green gradient with a white bar in the middle.
QImage testPicture(QSize size)
{
    // A new QImage holds undefined pixels, so the gradient has to cover all of it first. Its
    // colours are neither black nor strongly red, which lets the tests below tell the picture from
    // the bars and from leftovers. The bar is 8 pixels wide: 636 to 643 in a picture 1280 wide.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(20, 40, 160));
    gradient.setColorAt(1, QColor(30, 150, 60));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(size.width() / 2 - 4, 0, 8, size.height()), Qt::white);
    return image;
}

} // namespace

// The smaller of the two scales wins and the rest is split evenly. 1920x1080 in a 1000 square is
// 1000 wide and 562.5 high, with (1000 - 562.5) / 2 = 218.75 above. 640x480 in 1280x720 is 960
// wide, so it starts at 10 + 160 = 170. An empty frame gives a null rectangle.
TEST(VideoSurface, FitsFramesAtTheirAspectRatioOnBlack)
{
    EXPECT_EQ(VideoSurface::fittedRect({1920, 1080}, QRectF(0, 0, 1280, 720)), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(VideoSurface::fittedRect({1920, 1080}, QRectF(0, 0, 1000, 1000)), QRectF(0, 218.75, 1000, 562.5));
    EXPECT_EQ(VideoSurface::fittedRect({640, 480}, QRectF(10, 0, 1280, 720)), QRectF(170, 0, 960, 720));
    EXPECT_TRUE(VideoSurface::fittedRect({}, QRectF(0, 0, 10, 10)).isNull());
}

// Painted over what an earlier frame left (red here), a frame leaves nothing of it: black
// around the picture, down to the pixels on the picture's fractional edges, and the picture
// inside.
TEST(VideoSurface, AFramePaintedOverAnEarlierOneLeavesNothingOfIt)
{
    const struct {
        QSize frame;
        QRectF target;
    } cases[] = {
        {{1920, 1080}, QRectF(0, 0, 1000, 1000)},   // bars above and below, on half pixels
        {{640, 480}, QRectF(10, 0, 1280, 720)},     // bars left and right
        {{1920, 1080}, QRectF(0, 0, 1280, 720)},    // no bars
        {{1920, 1080}, QRectF(3, 5, 333, 211)},     // odd sizes
        {{}, QRectF(0, 0, 300, 200)},               // no frame: all black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height() << " in " << c.target.width()
                                        << "x" << c.target.height());
        // Just large enough to hold the target with its offset: a QRect's bottom right is its last
        // pixel, so one is added. The target at (3, 5) sized 333x211 gives 336x216.
        QImage canvas(c.target.toAlignedRect().bottomRight().x() + 1, c.target.toAlignedRect().bottomRight().y() + 1,
                      QImage::Format_RGB32);
        canvas.fill(Qt::red);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            VideoSurface::paintFrame(painter, c.frame.isEmpty() ? QImage() : testPicture(c.frame), c.target);
        }
        // Null for the case without a frame, which makes the check below ask for black everywhere
        // in the target.
        const QRectF fitted = c.frame.isEmpty() ? QRectF() : VideoSurface::fittedRect(c.frame, c.target);
        int red = 0;
        // Only the target's pixels are checked; what lies outside, such as the first 3 columns in
        // the odd-sized case, stays red.
        for (int y = int(c.target.top()); y < int(c.target.bottom()); ++y) {
            for (int x = int(c.target.left()); x < int(c.target.right()); ++x) {
                const QColor pixel = canvas.pixelColor(x, y);
                // The white bar is bright in red too, but also in green and blue, so it isn't
                // counted.
                red += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
                const QPointF centre(x + 0.5, y + 0.5);
                // Pixels more than 1 outside the picture must be pure black, those more than 2
                // inside must not be. The strip between may be blended and is only checked for
                // red. With the picture's top at 218.75, rows up to 217 must be black, rows 218 to
                // 220 are the strip, and the picture is checked from row 221.
                if (fitted.isEmpty() || !fitted.adjusted(-1, -1, 1, 1).contains(centre)) {
                    ASSERT_EQ(pixel, QColor(Qt::black)) << x << "," << y;
                } else if (fitted.adjusted(2, 2, -2, -2).contains(centre)) {
                    ASSERT_NE(pixel, QColor(Qt::black)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(red, 0);
    }
}

TEST(FilmVideoBox, WidthBoundOrHeightBoundAtTheAspectRatio)
{
    const struct {
        double aspect;
        double available;
        QRectF child;
    } cases[] = {
        {16.0 / 9.0, 800, {0, 0, 800, 450}},
        {0, 800, {0, 0, 800, 450}}, // not positive: 16:9
        {16.0 / 9.0, 1600, {(1600 - 1066.6667) / 2, 0, 1066.6667, 600}}, // 0.6 of a 1000 high window
        {16.0 / 9.0, -1, {(1200 - 1066.6667) / 2, 0, 1066.6667, 600}}, // unbounded: the screen's width
        {4.0 / 3.0, 600, {0, 0, 600, 450}},
    };
    for (const auto& c : cases) {
        // 1200 is the width used when none is given, and the height may be at most 0.6 of 1000. At
        // 1600 wide, 16:9 would be 900 high, so the height is cut to 600, the width becomes
        // 1066.67 and the child is centred at 266.67.
        const QRectF child = FilmVideoBox::childRect(c.aspect, c.available, 1200, 1000, 0.6);
        EXPECT_NEAR(child.x(), c.child.x(), 0.001) << c.available;
        EXPECT_NEAR(child.width(), c.child.width(), 0.001) << c.available;
        EXPECT_NEAR(child.height(), c.child.height(), 0.001) << c.available;
    }
}

TEST(FilmVideoBox, CentresItsChildInAWindow)
{
    QWidget window;
    window.resize(1200, 800);
    // The window is resized first because the box takes its height limit from it: half of 800 is
    // 400. The aspect of 0 counts as 16:9, giving a child about 711.1 wide at (1200 - 711.1) / 2 =
    // 244.4, rounded to whole pixels.
    auto* box = new FilmVideoBox(0, new QWidget(), 0.5, &window);
    box->setGeometry(0, 0, 1200, box->heightForWidth(1200));
    window.show();
    EXPECT_EQ(box->height(), 400);
    EXPECT_EQ(box->child()->geometry(), QRect(244, 0, 711, 400));
}

TEST(VideoSurface, RendersThePlayersFrameUnderBothBadgesToPng)
{
    // The player and the clock are declared before the window, so they outlive the widgets in it
    // that use them.
    platform::FakeVideoPlayer player;
    player.setVideoSize({1280, 720});
    player.setFrameImage(testPicture({1280, 720}));
    ASSERT_EQ(testing_support::runTask(player.open(QUrl(u"file:///film.mp4"_s))), std::optional<bool>(true));

    platform::FakeClock clock;
    auto timer = std::make_unique<ManualTimerSource>();
    // Ownership of the timer moves into the layer below; this pointer stays behind so the test can
    // still advance it.
    ManualTimerSource* timers = timer.get();
    auto* surface = new VideoSurface();
    surface->setPlayer(&player);
    HoldToSpeed::Options options;
    options.aspectRatio = 16.0 / 9.0;
    auto* layer = new HoldToSpeed(options, surface, clock, std::move(timer));
    QWidget window;
    // At 960 wide, 16:9 is 540 high, under the limit of 0.8 * 700 = 560. The width decides, so the
    // layer fills the box without bars at its sides.
    window.resize(960, 700);
    auto* box = new FilmVideoBox(16.0 / 9.0, layer, 0.8, &window);
    box->setGeometry(0, 0, 960, box->heightForWidth(960));
    window.show();
    ASSERT_EQ(layer->size(), QSize(960, 540));

    // A double click on the left, then a hold at the right edge: both badges at once.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(30, 300));
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(30, 300));
    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(940, 300));
    // The clock moves before the timers fire, so a callback that reads the time already sees the
    // 260 ms as passed. The press is never released, which keeps the hold going while the window
    // is rendered.
    clock.advanceMs(260);
    timers->advanceMs(260);
    EXPECT_EQ(layer->speed(), 8);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    window.render(&image);
    ASSERT_TRUE(image.save(render_test::galleryDir() + u"/video_surface_badges.png"_s));

    const FilmBadge* jump = layer->findChild<FilmBadge*>(u"jump-back-badge"_s);
    EXPECT_EQ(jump->text(), u"-5s"_s);
    EXPECT_TRUE(jump->isVisible());
    // The frame fills the box: the white bar in its middle, the gradient's ends at its sides.
    EXPECT_EQ(image.pixel(480, 400), qRgb(255, 255, 255));
    // Near the left edge blue is close to 160 and near the right green is close to 150. At the
    // opposite ends they are only 60 and 40, so a mirrored or missing frame would fail.
    EXPECT_GT(qBlue(image.pixel(5, 500)), 120);
    EXPECT_GT(qGreen(image.pixel(955, 500)), 120);
    // Below the box the window's own background shows.
    EXPECT_NE(image.pixel(480, 600), qRgb(255, 255, 255));
}
