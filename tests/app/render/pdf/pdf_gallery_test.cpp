#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/render/play_render_style.h>
#include <app/render/thumbnail_metrics.h>
#include <app/render/thumbnail_painter.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kThumbnailSize(324, 264);
// ThumbnailPainter's field lines in the default mode.
constexpr QRgb kFieldLine = 0xFFC6C6C6;

// What a thumbnail of `play` on white must show: each of the nine field lines across at least half
// the width at its tenth of the height (elements cover the rest), and each player's marker at its
// place: within a third of its radius of its centre, wherever no later marker reaches, the
// player's (remapped) colour, or the shade's grey on its shaded half. A label drawn over a marker
// may take a few of its pixels.
void expectThumbnailShowsThePlay(const QImage& thumbnail, const Play& play, const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    const QSizeF size(thumbnail.size());
    for (int line = 1; line <= 9; ++line) {
        // The line, 1 wide, is centred on y = line * H / 10.
        const int row = static_cast<int>(line * size.height() / 10.0);
        const int onLine = render_test::countColor(thumbnail, QRect(0, row, thumbnail.width(), 1), kFieldLine, 40);
        EXPECT_GE(2 * onLine, thumbnail.width()) << "field line " << line;
    }
    const ThumbnailMetrics metrics = ThumbnailMetrics::forWidth(size.width());
    // Beyond any marker's outline (an oval is 1.15 radii wide), its stroke included.
    const double reach = 1.2 * metrics.playerRadius + metrics.playerOutline;
    const int half = static_cast<int>(metrics.playerRadius / 3.0);
    const auto centreOf = [&size](const Player& player) {
        return QPointF(player.position.x() * size.width(), player.position.y() * size.height());
    };
    int checkedInAll = 0;
    for (qsizetype i = 0; i < play.players.size(); ++i) {
        const Player& player = play.players.at(i);
        const QPointF centre = centreOf(player);
        const bool shaded = player.shade != PlayerShade::none && (player.shape == PlayerShape::square || player.shape == PlayerShape::oval);
        int checked = 0;
        int matching = 0;
        for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
                if (dx * dx + dy * dy > half * half) {
                    continue;
                }
                const QPointF pixel(std::floor(centre.x()) + dx + 0.5, std::floor(centre.y()) + dy + 0.5);
                const bool covered = std::any_of(play.players.cbegin() + i + 1, play.players.cend(), [&](const Player& later) {
                    return QLineF(pixel, centreOf(later)).length() < reach;
                });
                if (covered || (shaded && std::abs(pixel.x() - centre.x()) < 1.5)) {
                    continue;
                }
                const bool inShade = shaded && (player.shade == PlayerShade::left) == (pixel.x() < centre.x());
                const QRgb expected = inShade ? kShadeGrey : remapPlayColor(player.color).rgba();
                ++checked;
                matching += render_test::sameColor(thumbnail.pixel(pixel.toPoint()), expected, 12) ? 1 : 0;
            }
        }
        EXPECT_GE(10 * matching, 9 * checked) << "player " << i << " at " << centre.x() << "," << centre.y();
        checkedInAll += checked;
    }
    EXPECT_GE(checkedInAll, 15 * play.players.size()) << "most of the markers' middles are looked at";
}

// Writes wristband sheets of flag and tackle plays of every element kind (every field level, end
// zone on and off) at three sizes into the render gallery, with the plays' thumbnails beside them,
// for people to look at (pdftoppm -r 150); checks that each sheet has its two pages and that each
// thumbnail shows its field and its players where they stand.
TEST(PdfGallery, WristbandSheetsAtThreeSizesBesideTheirThumbnails)
{
    QList<Play> plays;
    Play flag = sample_plays::flagPlay();
    flag.name = u"Trips Right Slant Wheel"_s;
    flag.tags = {PlayTag{u"Red zone"_s, TagColor::red}};
    plays.append(flag);
    for (FieldLevel level : {FieldLevel::nfl, FieldLevel::college, FieldLevel::highSchool}) {
        for (bool endZone : {false, true}) {
            Play tackle = sample_plays::tacklePlay(level, endZone);
            tackle.name = u"Tackle %1%2"_s.arg(QString(enumName(level)), endZone ? u" end zone"_s : QString());
            tackle.tags = {PlayTag{u"t"_s, static_cast<TagColor>(plays.size() % 6)}};
            plays.append(tackle);
        }
    }
    Play unicode = sample_plays::flagPlay();
    unicode.name = u"Trips – Mesh “Go” Щит ✓"_s;
    plays.append(unicode);
    Play second = sample_plays::flagPlay();
    second.name = u"Second page play with a long name"_s;
    plays.append(second);

    const PdfFonts fonts;
    for (double percent : {100.0, 60.0, 25.0}) {
        const PdfResult sheet = PlaybookPdfService::buildPlaybookPdf(fonts, plays, {.sizePercent = percent});
        ASSERT_TRUE(sheet.ok()) << sheet.error().toStdString();
        // Nine plays: a page of eight and a page of one.
        pdf_test::ReadBack readBack(sheet.bytes());
        ASSERT_TRUE(readBack.ok());
        EXPECT_EQ(readBack.pageCount(), 2) << percent << " %";
        QFile file(render_test::galleryDir() + u"/wristband_%1.pdf"_s.arg(percent));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sheet.bytes());
    }
    for (qsizetype i = 0; i < plays.size(); ++i) {
        const QImage thumbnail = render_test::paintImage(kThumbnailSize, Qt::white, [&](QPainter& painter) {
            ThumbnailPainter{plays.at(i), FieldMode::defaultMode}.paint(painter, QSizeF(kThumbnailSize));
        });
        ASSERT_TRUE(thumbnail.save(render_test::galleryDir() + u"/wristband_thumb_%1.png"_s.arg(i + 1)));
        expectThumbnailShowsThePlay(thumbnail, plays.at(i), plays.at(i).name);
    }
}

} // namespace
