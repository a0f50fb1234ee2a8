#include "box_shadow.h"

#include <app/render/box_shadow_cache.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shadows whose image would exceed this many device pixels are not blurred.
constexpr double kMaxSpritePixels = 2048.0 * 2048.0;

// Blurs the alpha image in place with a separable Gaussian of `sigma` pixels.
void gaussianBlur(QImage& alpha, double sigma)
{
    if (sigma <= 0.0) {
        return;
    }
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0.0F;
    for (int i = -radius; i <= radius; ++i) {
        const auto value = static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
        kernel[static_cast<std::size_t>(i + radius)] = value;
        sum += value;
    }
    for (float& value : kernel) {
        value /= sum;
    }

    // Each pass adds the kernel's taps one after another over a whole row, in blocks of eight
    // floats, which the compiler turns into vector instructions. Rows are padded to a whole number
    // of blocks and the horizontal pass reads from a row with `radius` zeros on each side: a tap past
    // an edge adds exactly +0, and every pixel sums its taps from the first to the last, so the
    // result is the same as a pixel-by-pixel sum that skips the taps past an edge.
    constexpr int kBlock = 8;
    const int width = alpha.width();
    const int height = alpha.height();
    const int stride = (width + kBlock - 1) / kBlock * kBlock;
    const auto strideSize = static_cast<std::size_t>(stride);
    std::vector<float> buffer(strideSize * static_cast<std::size_t>(height), 0.0F);
    std::vector<float> source(strideSize + 2 * static_cast<std::size_t>(radius), 0.0F);
    for (int y = 0; y < height; ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            source[static_cast<std::size_t>(x + radius)] = line[x];
        }
        float* __restrict row = buffer.data() + static_cast<std::size_t>(y) * strideSize;
        for (int k = 0; k <= 2 * radius; ++k) {
            const float weight = kernel[static_cast<std::size_t>(k)];
            const float* __restrict from = source.data() + k;
            for (int block = 0; block < stride; block += kBlock) {
                for (int i = 0; i < kBlock; ++i) {
                    row[block + i] += weight * from[block + i];
                }
            }
        }
    }
    std::vector<float> total(strideSize);
    for (int y = 0; y < height; ++y) {
        std::fill(total.begin(), total.end(), 0.0F);
        float* __restrict column = total.data();
        for (int k = -radius; k <= radius; ++k) {
            const int sy = y + k;
            if (sy < 0 || sy >= height) {
                continue;
            }
            const float weight = kernel[static_cast<std::size_t>(k + radius)];
            const float* __restrict from = buffer.data() + static_cast<std::size_t>(sy) * strideSize;
            for (int block = 0; block < stride; block += kBlock) {
                for (int i = 0; i < kBlock; ++i) {
                    column[block + i] += weight * from[block + i];
                }
            }
        }
        uchar* line = alpha.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[x] = static_cast<uchar>(std::clamp(std::lround(total[static_cast<std::size_t>(x)]), 0L, 255L));
        }
    }
}

// Sizes are kept to 1/64 px in the key; finer differences cannot be seen in a blurred shadow.
qint64 quantised(double value)
{
    return std::llround(value * 64.0);
}

using Sprite = BoxShadowCache::Sprite;

// The shape grown by `spread` and turned, centred on the origin.
QPainterPath grownOutline(BoxShadow::Shape shape, QSizeF size, double cornerRadius, double rotationDegrees, double spread)
{
    const QSizeF grown(std::max(size.width() + 2.0 * spread, 0.0), std::max(size.height() + 2.0 * spread, 0.0));
    QPainterPath outline;
    const QRectF rect(QPointF(-grown.width() / 2.0, -grown.height() / 2.0), grown);
    if (shape == BoxShadow::Shape::ellipse) {
        outline.addEllipse(rect);
    } else {
        const double radius = std::max(cornerRadius + spread, 0.0);
        outline.addRoundedRect(rect, radius, radius);
    }
    QTransform turn;
    turn.rotate(rotationDegrees);
    return turn.map(outline);
}

// The area of the shadow's image around an outline, blur margins included.
QRectF spriteBounds(const QPainterPath& outline, double blurRadius)
{
    const double margin = std::ceil(3.0 * BoxShadow::sigmaFor(blurRadius)) + 2.0;
    return outline.boundingRect().adjusted(-margin, -margin, margin, margin);
}

Sprite renderSprite(BoxShadow::Shape shape, QSizeF size, double cornerRadius, double rotationDegrees, const QColor& color,
                    double blurRadius, double spread, double ratio)
{
    const QPainterPath outline = grownOutline(shape, size, cornerRadius, rotationDegrees, spread);
    const double sigma = BoxShadow::sigmaFor(blurRadius);
    const QRectF bounds = spriteBounds(outline, blurRadius);
    const QSize pixels = (bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));

    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-bounds.topLeft());
        painter.fillPath(outline, Qt::black);
    }
    gaussianBlur(alpha, sigma * ratio);

    QImage sprite(pixels, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(color);
    {
        QPainter painter(&sprite);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, alpha);
    }
    sprite.setDevicePixelRatio(ratio);
    return {sprite, bounds.topLeft()};
}

} // namespace

double BoxShadow::sigmaFor(double blurRadius)
{
    return blurRadius > 0.0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

double BoxShadow::reach() const
{
    return std::max(spread, 0.0) + 3.0 * sigmaFor(blurRadius) + std::hypot(offset.x(), offset.y());
}

void BoxShadow::paint(QPainter& painter, BoxShadowCache* cache, QPointF centre, Shape shape, QSizeF size,
                      double cornerRadius, double rotationDegrees) const
{
    if (color.alpha() == 0 || size.isEmpty()) {
        return;
    }
    const QPaintDevice* device = painter.device();
    const double ratio = std::max(1.0, (device != nullptr ? device->devicePixelRatioF() : 1.0)
                                           * std::max(std::abs(painter.worldTransform().m11()), std::abs(painter.worldTransform().m12())));
    const QPainterPath outline = grownOutline(shape, size, cornerRadius, rotationDegrees, spread);
    const QRectF area = spriteBounds(outline, blurRadius);
    if (area.width() * ratio * area.height() * ratio > kMaxSpritePixels) {
        // Only a damaged play has elements this large: their shadow is laid down unblurred rather
        // than blurred in an image of gigabytes.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outline.translated(centre + offset), color);
        painter.restore();
        return;
    }
    const auto make = [&] { return renderSprite(shape, size, cornerRadius, rotationDegrees, color, blurRadius, spread, ratio); };
    if (cache == nullptr) {
        const Sprite sprite = make();
        painter.drawImage(centre + offset + sprite.topLeft, sprite.image);
        return;
    }
    const BoxShadowCache::Key key{shape,
                                  quantised(size.width()),
                                  quantised(size.height()),
                                  quantised(cornerRadius),
                                  quantised(rotationDegrees),
                                  color.rgba(),
                                  quantised(blurRadius),
                                  quantised(spread),
                                  quantised(ratio)};
    const Sprite& sprite = cache->sprite(key, make);
    painter.drawImage(centre + offset + sprite.topLeft, sprite.image);
}
