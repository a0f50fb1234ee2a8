#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/render/thumbnail_painter.h>

#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes wristband sheets of flag and tackle plays of every element kind (every field level, end
// zone on and off) at three sizes into the render gallery, with the plays' thumbnails beside them,
// for people to look at (pdftoppm -r 150).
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
        QFile file(render_test::galleryDir() + u"/wristband_%1.pdf"_s.arg(percent));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sheet.bytes());
    }
    for (qsizetype i = 0; i < plays.size(); ++i) {
        const QImage thumbnail = render_test::paintImage(QSize(324, 264), Qt::white, [&](QPainter& painter) {
            ThumbnailPainter{plays.at(i), FieldMode::defaultMode}.paint(painter, QSizeF(324, 264));
        });
        ASSERT_TRUE(thumbnail.save(render_test::galleryDir() + u"/wristband_thumb_%1.png"_s.arg(i + 1)));
    }
}

} // namespace
