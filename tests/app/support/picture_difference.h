#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Two pictures of one window compared pixel by pixel, for tests that check a view looks the same
// reached in two ways (switched to a theme live, or built in it).
namespace picture_difference {

// Pixels whose channels differ by more than anti-aliasing does; a map of them (red) when any.
struct Difference {
    int pixels = 0;
    QImage map;
};

inline Difference compare(const QImage& a, const QImage& b)
{
    constexpr int kChannelTolerance = 24;
    Difference difference;
    if (a.size() != b.size()) {
        difference.pixels = a.width() * a.height() + 1;
        return difference;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    difference.map = QImage(left.size(), QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(difference.map.scanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const int delta = std::max({std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                                        std::abs(qBlue(l[x]) - qBlue(r[x]))});
            const bool differs = delta > kChannelTolerance;
            difference.pixels += differs ? 1 : 0;
            out[x] = differs ? qRgb(255, 0, 0) : qRgb(qGray(l[x]) / 3 + 170, qGray(l[x]) / 3 + 170, qGray(l[x]) / 3 + 170);
        }
    }
    return difference;
}

// Whether the switched picture looks as the fresh one: anti-aliasing of a text laid out again may
// move a handful of edge pixels, never a whole word. On failure both pictures and a map of the
// differences are written to the temporary folder under `name`.
inline ::testing::AssertionResult looksTheSame(const QImage& switched, const QImage& fresh, const QString& name)
{
    const Difference difference = compare(switched, fresh);
    const int allowed = switched.width() * switched.height() / 5000;
    if (difference.pixels <= allowed) {
        return ::testing::AssertionSuccess();
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("gridwright-live-theme"));
    QDir().mkpath(folder);
    const QString stem = QDir(folder).filePath(name);
    switched.save(stem + QStringLiteral("-switched.png"));
    fresh.save(stem + QStringLiteral("-fresh.png"));
    difference.map.save(stem + QStringLiteral("-difference.png"));
    return ::testing::AssertionFailure() << difference.pixels << " pixels differ (at most " << allowed
                                         << " allowed); pictures in " << stem.toStdString() << "-*.png";
}

} // namespace picture_difference
