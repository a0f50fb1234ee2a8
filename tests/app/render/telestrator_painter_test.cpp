// The telestration painter: colour texts, the arrow head, each tool's picture, strokes read from
// outside that must not hang or blow up the painter, and the composed PNG of a frame.

#include <app/render/telestrator_painter.h>

#include <tests/app/support/render_test_support.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using render_test::coveredRows;
using render_test::countColor;
using render_test::paintImage;

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFF44336;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

AnnotationStroke stroke(const QString& tool, QList<double> points, double width = 4.0, const QString& color = u"#F44336"_s)
{
    AnnotationStroke s;
    s.tool = tool;
    s.color = color;
    s.width = width;
    s.points = std::move(points);
    return s;
}

QImage paintStrokes(QSize size, const QList<AnnotationStroke>& strokes)
{
    return paintImage(size, Qt::black, [&](QPainter& p) { TelestratorPainter(strokes, nullptr).paint(p, size); });
}

// The bounding box of every pixel that is not black.
QRect paintedArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kBlack) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(TelestratorPainterTest, ColourTextsReadAsArgbAndUnreadableOnesAsYellow)
{
    const struct {
        QString text;
        quint32 argb;
    } cases[] = {
        {u"#F44336"_s, 0xFFF44336},
        {u"#80F44336"_s, 0x80F44336},
        {u"#ffeb3b"_s, 0xFFFFEB3B},
        {u"2196F3"_s, 0xFF2196F3},
        {u"#FFF"_s, 0x00000FFF}, // three digits: read as a number, so nearly transparent
        {u"F#FFFFF"_s, 0xFFFFFFFF}, // the first "#" anywhere is removed
        {u"#GGGGGG"_s, 0xFFFFEB3B},
        {u""_s, 0xFFFFEB3B},
        {u"#"_s, 0xFFFFEB3B},
        {u"#+F44336"_s, 0xFFFFEB3B},
        {u"#0x123456"_s, 0xFFFFEB3B},
        {u"#F4 4336"_s, 0xFFFFEB3B},
        {u"#12345678901234567"_s, 0xFFFFEB3B}, // beyond 64 bits
        {u"#1234567890ABCDEF"_s, 0x90ABCDEF},  // the low 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(annotationColor(c.text), c.argb) << qPrintable(c.text);
    }
}

TEST(TelestratorPainterTest, ArrowHeadLeansOneSeventhOfPiFromTheShaft)
{
    const auto [left, right] = arrowHead({0, 0}, {100, 0}, 2 * 4 + 10);
    EXPECT_NEAR(left.x(), 83.78, 0.01);
    EXPECT_NEAR(left.y(), 7.81, 0.01);
    EXPECT_NEAR(right.x(), 83.78, 0.01);
    EXPECT_NEAR(right.y(), -7.81, 0.01);
    EXPECT_NEAR(std::hypot(left.x() - 100, left.y()), 18.0, 1e-9);

    // A shaft of no length points to the right.
    const auto [l0, r0] = arrowHead({50, 50}, {50, 50}, 18);
    EXPECT_NEAR(l0.x(), 50 - 18 * std::cos(M_PI / 7), 1e-9);
    EXPECT_NEAR(r0.x(), l0.x(), 1e-9);
    EXPECT_NEAR(l0.y() + r0.y(), 100.0, 1e-9);
}

TEST(TelestratorPainterTest, CircleRectIsSpannedByTheTwoPointsInEitherOrder)
{
    EXPECT_EQ(circleRect({0.75, 0.5}, {0.25, 0.1}, {200, 100}), QRectF(50, 10, 100, 40));
    EXPECT_EQ(circleRect({0.5, 0.5}, {0.5, 0.5}, {200, 100}), QRectF(100, 50, 0, 0));
}

TEST(TelestratorPainterTest, EachToolPaintsItsShape)
{
    const QSize size(200, 100);
    const struct {
        const char* name;
        AnnotationStroke stroke;
        QRect expected; // the painted area, within 2 px on each side
    } cases[] = {
        // A tap with the pen: a dot of diameter equal to the width.
        {"pen dot", stroke(u"pen"_s, {0.5, 0.5}, 10), QRect(95, 45, 10, 10)},
        {"pen path", stroke(u"pen"_s, {0.1, 0.2, 0.5, 0.2, 0.5, 0.8}, 4), QRect(18, 18, 84, 64)},
        {"line", stroke(u"line"_s, {0.1, 0.5, 0.3, 0.2, 0.9, 0.5}, 4), QRect(18, 48, 164, 4)},
        // An arrow of two points: its head of 18 px reaches back and out from the end.
        {"arrow", stroke(u"arrow"_s, {0.1, 0.5, 0.6, 0.5}, 4), QRect(18, 40, 104, 20)},
        {"circle", stroke(u"circle"_s, {0.75, 0.8, 0.25, 0.2}, 2), QRect(49, 19, 102, 62)},
    };
    for (const auto& c : cases) {
        const QRect area = paintedArea(paintStrokes(size, {c.stroke}));
        EXPECT_NEAR(area.left(), c.expected.left(), 2) << c.name;
        EXPECT_NEAR(area.right(), c.expected.right(), 2) << c.name;
        EXPECT_NEAR(area.top(), c.expected.top(), 2) << c.name;
        EXPECT_NEAR(area.bottom(), c.expected.bottom(), 2) << c.name;
    }
    // The circle is an outline: its centre stays black.
    const QImage circle = paintStrokes(size, {stroke(u"circle"_s, {0.75, 0.8, 0.25, 0.2}, 2)});
    EXPECT_EQ(circle.pixel(100, 50), kBlack);
    // The pen dot is filled in the stroke's colour.
    const QImage dot = paintStrokes(size, {stroke(u"pen"_s, {0.5, 0.5}, 10)});
    EXPECT_TRUE(render_test::sameColor(dot.pixel(100, 50), kRed));
}

TEST(TelestratorPainterTest, NothingPaintsWithoutPointsOrWithAnUnknownTool)
{
    const QSize size(100, 100);
    for (const AnnotationStroke& s : {stroke(u"pen"_s, {}), stroke(u"eraser"_s, {0.1, 0.1, 0.9, 0.9}),
                                      stroke(u"line"_s, {0.5}), stroke(u"circle"_s, {kNaN, 0.5, 0.5, kInf})}) {
        EXPECT_TRUE(paintedArea(paintStrokes(size, {s})).isEmpty()) << qPrintable(s.tool);
        EXPECT_TRUE(TelestratorPainter::paintedBounds(s, size).isEmpty()) << qPrintable(s.tool);
    }
}

TEST(TelestratorPainterTest, LiveStrokePaintsOverTheFinishedOnes)
{
    const QSize size(100, 100);
    auto live = std::make_shared<const AnnotationStroke>(stroke(u"pen"_s, {0.5, 0.5}, 20, u"#2196F3"_s));
    const QImage image = paintImage(size, Qt::black, [&](QPainter& p) {
        TelestratorPainter({stroke(u"pen"_s, {0.5, 0.5}, 20)}, live).paint(p, size);
    });
    EXPECT_TRUE(render_test::sameColor(image.pixel(50, 50), 0xFF2196F3));
}

TEST(TelestratorPainterTest, RepaintsOnlyForAnotherListOrAnotherLiveStroke)
{
    const QList<AnnotationStroke> strokes{stroke(u"pen"_s, {0.5, 0.5})};
    auto live = std::make_shared<const AnnotationStroke>(stroke(u"line"_s, {0.1, 0.1, 0.2, 0.2}));
    const TelestratorPainter before(strokes, live);
    EXPECT_FALSE(TelestratorPainter(strokes, live).shouldRepaint(before));
    EXPECT_TRUE(TelestratorPainter(strokes, nullptr).shouldRepaint(before));
    EXPECT_TRUE(TelestratorPainter(strokes, std::make_shared<const AnnotationStroke>(*live)).shouldRepaint(before))
        << "an equal live stroke is still another one";
    QList<AnnotationStroke> copy = strokes;
    copy.detach();
    EXPECT_TRUE(TelestratorPainter(copy, live).shouldRepaint(before)) << "an equal list is still another one";
}

// Stored drawings are outside input: each of these paints at once, the bad parts left out.
TEST(TelestratorPainterTest, BadStoredStrokesPaintAtOnceWithoutTheirBadParts)
{
    const QSize size(400, 200);
    const struct {
        const char* name;
        AnnotationStroke stroke;
        int maxThickness; // rows covered across the middle column of a horizontal line
    } cases[] = {
        {"NaN points skipped", stroke(u"line"_s, {0.1, 0.5, kNaN, 0.5, 0.9, 0.5}, 4), 6},
        {"infinite points skipped", stroke(u"pen"_s, {0.1, 0.5, kInf, -kInf, 0.9, 0.5}, 4), 6},
        {"width 1e9 capped at 64", stroke(u"line"_s, {0.1, 0.5, 0.9, 0.5}, 1e9), 66},
        {"width -3 paints at 4", stroke(u"line"_s, {0.1, 0.5, 0.9, 0.5}, -3), 6},
        {"width NaN paints at 4", stroke(u"line"_s, {0.1, 0.5, 0.9, 0.5}, kNaN), 6},
        {"huge coordinates held", stroke(u"line"_s, {-1e300, 0.5, 1e300, 0.5}, 4), 6},
    };
    for (const auto& c : cases) {
        const QImage image = paintStrokes(size, {c.stroke});
        const double thickness = coveredRows(image, 200, 0, 199, kRed, kBlack);
        EXPECT_GT(thickness, 2.0) << c.name;
        EXPECT_LE(thickness, c.maxThickness) << c.name;
    }
    // A colour of three digits reads as a number (alpha 0): nothing shows, nothing fails.
    EXPECT_TRUE(paintedArea(paintStrokes(size, {stroke(u"line"_s, {0.1, 0.5, 0.9, 0.5}, 4, u"#FFF"_s)})).isEmpty());
    // A width held as text does not read from a document at all.
    const auto read = AnnotationStroke::fromMap(
        {{u"tool"_s, u"pen"_s}, {u"color"_s, u"#FFEB3B"_s}, {u"width"_s, u"wide"_s}, {u"points"_s, QVariantList{0.1, 0.1}}});
    EXPECT_FALSE(read.ok());
}

TEST(TelestratorPainterTest, ComposingKeepsTheFrameSizeAndScalesWidthsToIt)
{
    QImage frame(1440, 810, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const AnnotatedFramePng png = composeAnnotatedFrame(
        encoded(frame, "JPG"), {stroke(u"line"_s, {0.1, 0.5, 0.9, 0.5}, 4, u"#FFFFFF"_s)});
    ASSERT_TRUE(png.ok()) << qPrintable(png.error);
    QImage out;
    ASSERT_TRUE(out.loadFromData(png.bytes, "PNG"));
    EXPECT_EQ(out.size(), QSize(1440, 810));
    // A width of 4 on a 1440-pixel frame paints 16 pixels wide.
    EXPECT_NEAR(coveredRows(out.convertToFormat(QImage::Format_ARGB32), 720, 300, 500, 0xFFFFFFFF, kBlack), 16.0, 1.5);
}

TEST(TelestratorPainterTest, ComposingBytesThatAreNoImageFailsWithTheDecodersError)
{
    const AnnotatedFramePng png = composeAnnotatedFrame("<html>not found</html>", {stroke(u"pen"_s, {0.5, 0.5})});
    EXPECT_FALSE(png.ok());
    EXPECT_TRUE(png.bytes.isEmpty());
    EXPECT_FALSE(png.error.isEmpty());
    QBuffer buffer;
    buffer.setData("<html>not found</html>");
    QImageReader reader(&buffer);
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_EQ(png.error, reader.errorString());
}

// The frame is painted in bands at once; the seams must not show.
TEST(TelestratorPainterTest, ComposingPaintsTheSamePictureAsOnePainter)
{
    QImage frame(1440, 810, QImage::Format_RGB32);
    frame.fill(QColor(20, 90, 40));
    const QList<AnnotationStroke> strokes{stroke(u"circle"_s, {0.1, 0.05, 0.9, 0.95}, 6, u"#80FFFFFF"_s),
                                          stroke(u"pen"_s, {0.2, 0.1, 0.3, 0.5, 0.5, 0.26, 0.6, 0.9}, 12),
                                          stroke(u"arrow"_s, {0.9, 0.1, 0.1, 0.9}, 3, u"#2196F3"_s)};
    const AnnotatedFramePng png = composeAnnotatedFrame(encoded(frame, "PNG"), strokes);
    ASSERT_TRUE(png.ok());
    QImage composed;
    ASSERT_TRUE(composed.loadFromData(png.bytes, "PNG"));
    QImage expected = frame;
    {
        QPainter painter(&expected);
        for (const AnnotationStroke& s : strokes) {
            TelestratorPainter::paintStroke(painter, s, expected.size(), 1440.0 / 360.0);
        }
    }
    const QImage a = composed.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += render_test::sameColor(a.pixel(x, y), expected.pixel(x, y), 1) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}
