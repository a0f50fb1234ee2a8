#include <app/render/thumbnail_painter.h>
#include <app/widgets/play_thumbnail.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kDefaultBackground = 0xFFE0E0E0;
constexpr QRgb kLines = 0xFFC6C6C6;

Play emptyPlay()
{
    Play play(u"play-1"_s, LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    return play;
}

Player player(QPointF position, PlayerShape shape, PlayerShade shade = PlayerShade::none, QRgb color = 0xFFFFFFFF, QString label = {})
{
    return Player{.id = QString(u"p"_s + QString::number(position.x())),
                  .position = position,
                  .color = QColor::fromRgba(color),
                  .label = label,
                  .playerPosition = PlayerPosition::offensiveLine,
                  .isOffense = true,
                  .isDefender = false,
                  .shape = shape,
                  .shade = shade};
}

// The widget as shown, W + 2 wide (the painter gets W inside the 1 px border).
QImage grab(PlayThumbnail& thumbnail, QSize size)
{
    thumbnail.resize(size);
    return thumbnail.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(PlayThumbnail, EmptyPlayShowsBackgroundBorderAndNineLines)
{
    PlayThumbnail thumbnail(emptyPlay());
    // Inside area 500 x 300: lines at y = 1 + 30 i.
    const QImage image = grab(thumbnail, QSize(502, 302));
    EXPECT_TRUE(render_test::sameColor(image.pixel(100, 15), kDefaultBackground, 1));
    EXPECT_TRUE(render_test::sameColor(image.pixel(0, 151), render_test::blend(kDefaultBackground, 0xFF000000, 0.15), 3))
        << std::hex << image.pixel(0, 151);
    int lines = 0;
    for (int y = 2; y < 300; ++y) {
        lines += render_test::sameColor(image.pixel(250, y), kLines, 12) ? 1 : 0;
    }
    // Each line is 1 px wide on a pixel boundary, so it covers two rows at half strength or one
    // row: count rows that differ from the background instead.
    int touched = 0;
    for (int y = 2; y < 300; ++y) {
        touched += image.pixel(250, y) != kDefaultBackground ? 1 : 0;
    }
    EXPECT_GE(touched, 9);
    EXPECT_LE(touched, 18);
    EXPECT_LE(lines, 9);
}

TEST(PlayThumbnail, BackgroundsOfTheModes)
{
    const struct {
        FieldMode mode;
        QRgb background;
    } cases[] = {{FieldMode::defaultMode, 0xFFE0E0E0}, {FieldMode::grass, 0xFF4A8F50}, {FieldMode::chalkboard, 0xFF1F2937}};
    for (const auto& c : cases) {
        PlayThumbnail thumbnail(emptyPlay(), c.mode);
        const QImage image = grab(thumbnail, QSize(252, 172));
        EXPECT_TRUE(render_test::sameColor(image.pixel(125, 5), c.background, 1)) << std::hex << image.pixel(125, 5);
    }
}

TEST(PlayThumbnail, PlayersAtReferenceWidthAndShadesOnlyOnSquaresAndOvals)
{
    Play play = emptyPlay();
    // y = 0.45 lies between field lines (at 136 in the widget).
    play.players = {
        player({0.1, 0.45}, PlayerShape::circle, PlayerShade::left),
        player({0.3, 0.45}, PlayerShape::square, PlayerShade::left),
        player({0.5, 0.45}, PlayerShape::oval, PlayerShade::right),
        player({0.7, 0.45}, PlayerShape::diamond, PlayerShade::left),
        // A labelled black player shows no label (no white inside it).
        player({0.9, 0.45}, PlayerShape::circle, PlayerShade::none, 0xFF000000, u"QB"_s),
    };
    PlayThumbnail thumbnail(play);
    const QImage image = grab(thumbnail, QSize(502, 302));
    const auto at = [&](double x, double dx) { return image.pixel(static_cast<int>(1 + x * 500 + dx), 136); };
    // R = 14.95 and a black outline 4 wide centred on it.
    EXPECT_TRUE(render_test::sameColor(at(0.1, -6), 0xFFFFFFFF, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.1, 14), 0xFF000000, 40));
    EXPECT_TRUE(render_test::sameColor(at(0.1, 19), kDefaultBackground, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.3, -6), 0xFF555555, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.3, 6), 0xFFFFFFFF, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.5, -6), 0xFFFFFFFF, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.5, 6), 0xFF555555, 3));
    EXPECT_TRUE(render_test::sameColor(at(0.7, -6), 0xFFFFFFFF, 3));
    for (int dy = -8; dy <= 8; ++dy) {
        for (int dx = -8; dx <= 8; ++dx) {
            const QRgb pixel = image.pixel(1 + 450 + dx, 136 + dy);
            ASSERT_LT(qRed(pixel), 40) << dx << "," << dy;
        }
    }
}

// The inside of a thumbnail of `play` painted W = 500 wide, H = 300.
QImage paintInside(const Play& play)
{
    return render_test::paintImage(QSize(500, 300), QColor::fromRgba(kDefaultBackground),
                                   [&](QPainter& painter) { ThumbnailPainter{play, FieldMode::defaultMode}.paint(painter, QSizeF(500, 300)); });
}

PlayRoute route(QList<QPointF> pixels, LineStyle style, LineTip tip)
{
    PlayRoute r{.id = u"r"_s, .playerId = u"p"_s, .color = QColor::fromRgba(0xFF4CAF50), .lineStyle = style, .lineTip = tip, .strokeWidth = 4.0};
    for (const QPointF& p : pixels) {
        r.points.append(QPointF(p.x() / 500, p.y() / 300));
    }
    return r;
}

TEST(ThumbnailPainter, RoutesWithTheirScaledStylesAndEndMarks)
{
    Play play = emptyPlay();
    // y = 45 lies between field lines. Solid with an arrow: stroke to 400 - 10, head of sides 10.
    play.routes = {route({{100, 45}, {400, 45}}, LineStyle::solid, LineTip::arrow),
                   route({{100, 105}, {140, 105}}, LineStyle::dashed, LineTip::none),
                   route({{100, 165}, {400, 165}}, LineStyle::solid, LineTip::block)};
    const QImage image = paintInside(play);
    const QRgb green = 0xFF10D162;
    EXPECT_TRUE(render_test::sameColor(image.pixel(250, 45), green, 3));
    EXPECT_NEAR(render_test::coveredRows(image, 250, 30, 60, green, kDefaultBackground), 6.8, 0.25);
    EXPECT_TRUE(render_test::sameColor(image.pixel(397, 45), green, 30));
    EXPECT_TRUE(render_test::sameColor(image.pixel(403, 45), kDefaultBackground, 3));
    // Dashes of 7.5 and gaps of 5 with butt ends, so that the gaps show at every width:
    // 100-107.5 painted, 107.5-112.5 a gap.
    EXPECT_TRUE(render_test::sameColor(image.pixel(103, 105), green, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(109, 105), kDefaultBackground, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(111, 105), kDefaultBackground, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(115, 105), green, 3));
    // A block bar of half length 7 across the end.
    EXPECT_TRUE(render_test::sameColor(image.pixel(400, 165 - 6), green, 30));
    EXPECT_TRUE(render_test::sameColor(image.pixel(400, 165 - 12), kDefaultBackground, 3));
}

TEST(ThumbnailPainter, TheHeadOfACurveEndingInAShortPieceComesToAPoint)
{
    // A smoothed curve ends in a piece shorter than its head (6 against 10 at s = 1): the line
    // (6.8 wide) stops a head short of the tip along the route, so that the tip is the head's point
    // and not the line's round end.
    Play play = emptyPlay();
    play.routes = {route({{120, 70}, {200, 45}, {206, 45}}, LineStyle::solid, LineTip::arrow)};
    const QImage image = paintInside(play);
    const QRgb green = 0xFF10D162;
    // The head between its base (8.66 behind the tip, 10 across) and its point at (206, 45).
    EXPECT_TRUE(render_test::sameColor(image.pixel(202, 45), green, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(198, 41), green, 30));
    // Beside and beyond the point lies the field, where the line's end would show.
    EXPECT_TRUE(render_test::sameColor(image.pixel(204, 42), kDefaultBackground, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(204, 47), kDefaultBackground, 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(208, 45), kDefaultBackground, 3));
    // The curve itself is drawn up to the head.
    EXPECT_TRUE(render_test::sameColor(image.pixel(160, 57), green, 30));
}

TEST(ThumbnailPainter, TinySegmentsOfDashedAndSquigglyRoutesAreNotDrawn)
{
    const struct {
        LineStyle style;
        double length;
        bool drawn;
    } cases[] = {
        {LineStyle::solid, 0.4, true},
        {LineStyle::dashed, 0.4, false},
        {LineStyle::dashed, 0.6, true},
        {LineStyle::squiggly, 0.8, false},
        {LineStyle::squiggly, 1.2, true},
    };
    for (const auto& c : cases) {
        Play play = emptyPlay();
        play.routes = {route({{250, 45}, {250 + c.length, 45}}, c.style, LineTip::none)};
        const QImage image = paintInside(play);
        EXPECT_EQ(!render_test::sameColor(image.pixel(250, 45), kDefaultBackground, 3), c.drawn)
            << static_cast<int>(c.style) << " " << c.length;
    }
}

TEST(ThumbnailPainter, DefensiveShapesAreOutlinesWithoutLabelsAndZonesAreFilled)
{
    Play play = emptyPlay();
    DefenseShape circle{.id = u"c"_s, .position = {0.2, 0.45}, .shapeType = ShapeType::circle, .color = QColor::fromRgba(0xFFF44336),
                        .size = 36, .label = u"FS"_s};
    DefenseShape zone{.id = u"z"_s, .position = {0.6, 0.45}, .shapeType = ShapeType::zone, .color = QColor::fromRgba(0xFFF44336),
                      .size = 36, .zoneWidth = 100.0, .zoneHeight = 40.0};
    play.defenseShapes = {circle, zone};
    const QImage image = paintInside(play);
    const QRgb red = 0xFFD11016;
    // Circle of r 18: outline only; the label is not drawn, so the centre is background.
    EXPECT_TRUE(render_test::sameColor(image.pixel(100, 135), kDefaultBackground, 3));
    // The 1.5-wide outline straddles two pixel columns: both are mostly red.
    EXPECT_LT(qGreen(image.pixel(117, 135)), 100);
    EXPECT_LT(qGreen(image.pixel(118, 135)), 100);
    // Zone of half-axes 50 and 20, filled at 0.3.
    EXPECT_TRUE(render_test::sameColor(image.pixel(300, 135), render_test::blend(kDefaultBackground, red, 0.3), 3));
    EXPECT_TRUE(render_test::sameColor(image.pixel(300 + 53, 135), kDefaultBackground, 3));
}

TEST(ThumbnailPainter, ContentKeyFollowsWhatIsDrawn)
{
    Play play = emptyPlay();
    play.players = {player({0.5, 0.5}, PlayerShape::circle)};
    const size_t key = ThumbnailPainter::contentKey(play);
    Play renamed = play;
    renamed.name = u"Another name"_s;
    renamed.tags = {PlayTag{u"Run"_s, TagColor::red}};
    EXPECT_EQ(ThumbnailPainter::contentKey(renamed), key);
    Play moved = play;
    moved.players[0].position.rx() += 0.001;
    EXPECT_NE(ThumbnailPainter::contentKey(moved), key);
    Play shaded = play;
    shaded.players[0].shade = PlayerShade::left;
    EXPECT_NE(ThumbnailPainter::contentKey(shaded), key);
    EXPECT_TRUE((ThumbnailPainter{moved, FieldMode::defaultMode}.shouldRepaint(ThumbnailPainter{play, FieldMode::defaultMode})));
    EXPECT_FALSE((ThumbnailPainter{renamed, FieldMode::defaultMode}.shouldRepaint(ThumbnailPainter{play, FieldMode::defaultMode})));
}

TEST(PlayThumbnail, AChangedPlayIsRedrawnFromItsOwnContent)
{
    Play play = emptyPlay();
    play.players = {player({0.5, 0.45}, PlayerShape::circle, PlayerShade::none, 0xFF000000)};
    PlayThumbnail thumbnail(play);
    const QImage before = grab(thumbnail, QSize(252, 172));
    EXPECT_LT(qRed(before.pixel(126, 77)), 20);
    // The same identifier and update time, other content: never the cached picture.
    play.players[0].position = QPointF(0.2, 0.45);
    thumbnail.setPlay(play);
    const QImage after = grab(thumbnail, QSize(252, 172));
    EXPECT_TRUE(render_test::sameColor(after.pixel(126, 77), kDefaultBackground, 3));
    EXPECT_LT(qRed(after.pixel(51, 77)), 20);

    // A second thumbnail of the same play draws the same picture.
    PlayThumbnail twin(play);
    EXPECT_EQ(grab(twin, QSize(252, 172)), after);
}

TEST(ThumbnailPainter, RoutesReachingFarBeyondTheThumbnailDrawOnlyTheirVisiblePart)
{
    const QRgb green = 0xFF10D162;
    for (LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        Play play = emptyPlay();
        PlayRoute far = route({{100, 45}}, style, LineTip::none);
        far.points.append(QPointF(1e9, 45.0 / 300));
        play.routes = {far};
        const QImage image = paintInside(play);
        if (style == LineStyle::dashed) {
            // Dashes of 7.5 with gaps of 5 from x = 100 (butt ends).
            EXPECT_TRUE(render_test::sameColor(image.pixel(103, 45), green, 10));
            EXPECT_TRUE(render_test::sameColor(image.pixel(110, 45), kDefaultBackground, 3));
            EXPECT_TRUE(render_test::sameColor(image.pixel(115, 45), green, 10));
        } else {
            for (int x : {130, 300, 490}) {
                EXPECT_GT(render_test::coveredRows(image, x, 38, 52, green, kDefaultBackground), 2.0) << x;
            }
        }
    }
}

} // namespace
