/*
 * Checks a label that wraps its text: the height it reports for a width, its size hints, and the
 * result in a real layout. Expected sizes are worked out from the metrics of the label's own font,
 * so the tests do not depend on which font is installed. The first test keeps changing text, width
 * and font on one label, which also shows that no earlier measurement is reused wrongly. The
 * second lets a layout size the label and counts the painted rows.
 */
#include <app/widgets/wrapping_label.h>

#include <tests/app/support/kit_test_window.h>

#include <QFontMetrics>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The rows of `image` that hold a pixel other than the first pixel's colour.
int inkedRows(const QImage& image)
{
    // The top left pixel serves as background, so it must not be covered by ink itself.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                ++rows;
                // One differing pixel is enough; going on would count the same row again.
                break;
            }
        }
    }
    return rows;
}

TEST(WrappingLabel, MeasuresAsManyLinesAsTheWidthMakesAndFollowsItsText)
{
    KitTestWindow window(Brightness::light, {400, 300});
    auto* label = new WrappingLabel(u"Special personnel"_s, window.window());
    const QFontMetrics metrics(label->font());
    const int oneLine = metrics.height();
    // The first line takes a full line spacing, the last one just its height, so the gap between
    // lines is counted once.
    const int twoLines = metrics.lineSpacing() + metrics.height();
    struct Case {
        QString text;
        int width;
        int height;
    };
    // The second width fits "Special" but not both words, so the text wraps at the space. The
    // third breaks at its newline although there is room to spare, and an empty text still keeps
    // the height of one line.
    const QList<Case> cases = {
        {u"Special personnel"_s, 300, oneLine},
        {u"Special personnel"_s, metrics.horizontalAdvance(u"Special"_s) + 2, twoLines},
        {u"Run\ngame"_s, 300, twoLines},
        {QString(), 300, oneLine},
    };
    for (const Case& c : cases) {
        label->setText(c.text);
        EXPECT_EQ(label->heightForWidth(c.width), c.height) << c.text.toStdString() << " at " << c.width;
    }
    label->setText(u"Special personnel"_s);
    // The preferred size is that of the unwrapped text, whatever widths were asked about before.
    EXPECT_EQ(label->sizeHint().height(), oneLine);
    EXPECT_GE(label->sizeHint().width(), metrics.horizontalAdvance(u"Special personnel"_s) - 1);
    // The widest word is as narrow as the label may get.
    EXPECT_LE(label->minimumSizeHint().width(), metrics.horizontalAdvance(u"personnel"_s) + 1);
    EXPECT_GE(label->minimumSizeHint().width(), metrics.horizontalAdvance(u"personnel"_s) - 1);

    // A new font is measured anew at a width asked about before.
    const int narrow = metrics.horizontalAdvance(u"Special"_s) + 2;
    // Asks at this width with the old font first, so that a height remembered for it would be
    // found out after the font changes.
    ASSERT_EQ(label->heightForWidth(narrow), twoLines);
    QFont larger = label->font();
    larger.setPixelSize(metrics.height() * 2);
    label->setFont(larger);
    const QFontMetrics largerMetrics(larger);
    // A lower bound, because the larger words may need more than two lines or break further at
    // this width.
    EXPECT_GE(label->heightForWidth(narrow), largerMetrics.lineSpacing() + largerMetrics.height());
    EXPECT_GE(label->sizeHint().width(), largerMetrics.horizontalAdvance(u"Special personnel"_s) - 1);
}

TEST(WrappingLabel, ALayoutGivesItTheHeightOfItsLinesAndItPaintsThem)
{
    KitTestWindow window(Brightness::light, {400, 300});
    auto* box = new QWidget(window.window());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new WrappingLabel(u"Shot plays and double moves on third down"_s, box);
    column->addWidget(label);
    // The stretch takes the spare height of the box, so the label is not simply pulled up to 300.
    column->addStretch();
    const QFontMetrics metrics(label->font());
    // Just wide enough for the first three words. The remaining five do not fit on one more line,
    // so at least three lines are needed.
    box->setFixedWidth(metrics.horizontalAdvance(u"Shot plays and"_s) + 4);
    box->resize(box->width(), 300);
    box->show();
    QApplication::processEvents();
    EXPECT_GE(label->height(), 3 * metrics.lineSpacing());

    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Drawing without the window background leaves the white fill in place, so rows that differ
    // from it are text.
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Every line shows ink (text covers most of each line's height).
    EXPECT_GE(inkedRows(image), 3 * metrics.ascent() / 2);
}

} // namespace
