/*
 * Draws an SVG logo into the bottom-right corner of a canvas. The painting method takes its target
 * rectangle from placement() and stops when that is empty. Engines other than the raster one get
 * the SVG rendered straight through the painter; the raster engine gets a cached bitmap whose
 * resolution follows the device and the painter's scale. The aspect ratio and the bitmaps are
 * function-local statics, so they last for the whole process.
 */
#include "gridwright_watermark.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The logo's aspect ratio (width / height), read once; 0 when the image is missing.
double logoAspect()
{
    static const double aspect = [] {
        QSvgRenderer renderer(u":/assets/images/GridwrightTextIcon.svg"_s);
        const QSizeF size = renderer.viewBoxF().size();
        return renderer.isValid() && size.height() > 0 ? size.width() / size.height() : 0.0;
    }();
    return aspect;
}

// The logo rendered at `ratio` device pixels per pixel, kept per ratio.
const QImage& logoImage(double ratio)
{
    static QHash<qint64, QImage> images;
    // Ratios are told apart to two decimals: 1.251 and 1.254 both give key 125 and share the
    // bitmap made first.
    const qint64 key = std::llround(ratio * 100.0);
    auto found = images.constFind(key);
    if (found == images.constEnd()) {
        const QSizeF logical(GridwrightWatermark::kHeight * logoAspect(), GridwrightWatermark::kHeight);
        QImage image((logical * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(u":/assets/images/GridwrightTextIcon.svg"_s);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(), QSizeF(image.size())));
        painter.end();
        // Set only after painting: the render rectangle is in device pixels, and a ratio set
        // earlier would scale it again.
        image.setDevicePixelRatio(ratio);
        found = images.insert(key, image);
    }
    return *found;
}

} // namespace

// With an aspect of 4 on an 800 x 600 canvas the logo is 112 wide and lies at (672, 560).
QRectF GridwrightWatermark::placement(QSizeF canvasSize)
{
    const double aspect = logoAspect();
    if (aspect <= 0.0) {
        return QRectF();
    }
    const double width = kHeight * aspect;
    return QRectF(canvasSize.width() - kRightMargin - width, canvasSize.height() - kBottomMargin - kHeight, width, kHeight);
}

void GridwrightWatermark::paint(QPainter& painter, QSizeF canvasSize) const
{
    const QRectF target = placement(canvasSize);
    if (target.isEmpty()) {
        return;
    }
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->type() != QPaintEngine::Raster) {
        // Vector output (PDF, printers) keeps the logo as vectors.
        QSvgRenderer renderer(u":/assets/images/GridwrightTextIcon.svg"_s);
        renderer.render(&painter, target);
        return;
    }
    const QPaintDevice* device = painter.device();
    // Under a quarter turn m11 is 0 and the scale sits in m12, hence the larger of the two.
    const double scale = std::max(std::abs(painter.worldTransform().m11()), std::abs(painter.worldTransform().m12()));
    const double ratio = std::max(1.0, (device != nullptr ? device->devicePixelRatioF() : 1.0) * scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, logoImage(ratio));
    painter.restore();
}
