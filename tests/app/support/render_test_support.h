#pragma once

#include <tests/support/test_support.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace render_test {

// An image of `size` filled with `background` and painted by `paint`.
inline QImage paintImage(QSize size, QColor background, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Whether two colours agree within `tolerance` on every channel.
inline bool sameColor(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// `over` at opacity `alpha` composed over the opaque `under`.
inline QRgb blend(QRgb under, QRgb over, double alpha)
{
    const auto mix = [alpha](int u, int o) { return static_cast<int>(std::lround(u + (o - u) * alpha)); };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

// How many pixels of `rect` show `color` within `tolerance` on every channel.
inline int countColor(const QImage& image, const QRect& rect, QRgb color, int tolerance = 3)
{
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += sameColor(image.pixel(x, y), color, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// How much of the pixels of column `x` between rows `top` and `bottom` is painted in `color` over
// `background`, in pixels: the width of a horizontal stroke, anti-aliased edges included.
inline double coveredRows(const QImage& image, int x, int top, int bottom, QRgb color, QRgb background)
{
    const int channels[3][2] = {{qRed(color), qRed(background)}, {qGreen(color), qGreen(background)}, {qBlue(color), qBlue(background)}};
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::abs(channels[i][0] - channels[i][1]) > std::abs(channels[best][0] - channels[best][1])) {
            best = i;
        }
    }
    double covered = 0.0;
    for (int y = top; y <= bottom; ++y) {
        const QRgb pixel = image.pixel(x, y);
        const int value = best == 0 ? qRed(pixel) : best == 1 ? qGreen(pixel) : qBlue(pixel);
        covered += std::clamp(double(value - channels[best][1]) / (channels[best][0] - channels[best][1]), 0.0, 1.0);
    }
    return covered;
}

// The folder under the build tree where rendered pictures are written for people to look at.
inline QString galleryDir()
{
    const QString dir = testing_support::binDir() + QStringLiteral("/../render_gallery");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

} // namespace render_test
