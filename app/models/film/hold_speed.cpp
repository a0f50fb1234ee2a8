/*
 * Computes where a press on the film layer counts as a speed hold, which speed it picks, and the
 * short badge texts.
 */
#include "hold_speed.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

double holdVideoWidth(double layerWidth, double layerHeight, double aspectRatio)
{
    if (aspectRatio > 0 && layerHeight > 0) {
        return std::min(layerWidth, layerHeight * aspectRatio);
    }
    return layerWidth;
}

double holdZoneWidth(double layerWidth, double videoWidth)
{
    // Written as a negation so that NaN also gives 0.
    if (!(layerWidth > 0)) {
        return 0.0;
    }
    const double v = (videoWidth <= 0 || videoWidth > layerWidth) ? layerWidth : videoWidth;
    const double margin = (layerWidth - v) / 2;
    // With a layer of 1000 and a picture of 800 the margin is 100 and the zone 196; a picture of
    // 1000 gives 250.
    return margin > 0.5 ? margin + 0.12 * v : 0.25 * v;
}

double holdSpeedForPosition(const QList<double>& speeds, double x, double layerWidth, double videoWidth)
{
    if (layerWidth <= 0 || speeds.isEmpty()) {
        return 0.0;
    }
    const double zone = holdZoneWidth(layerWidth, videoWidth);
    const double d = layerWidth - x;
    if (x <= layerWidth / 2 || d < 0 || d > zone) {
        return 0.0;
    }
    const auto count = static_cast<int>(speeds.size());
    const double band = zone / count;
    // With a zone of 250 and five speeds a band is 50: x = 890 gives d = 110, k = 2, index 2. At d
    // = 250 k is 5, one too many, hence the clamp.
    const int k = band > 0 ? static_cast<int>(std::floor(d / band)) : 0;
    return speeds.at(std::clamp(count - 1 - k, 0, count - 1));
}

QString speedLabel(double speed)
{
    // The bound keeps the cast within qint64.
    if (std::isfinite(speed) && speed == std::trunc(speed) && std::abs(speed) < 1e15) {
        return QString::number(static_cast<qint64>(speed)) + u'x';
    }
    QString text = QString::number(speed, 'g', QLocale::FloatingPointShortest);
    if (text.startsWith(u"0."_s)) {
        text.remove(0, 1);
    }
    return text + u'x';
}

QString jumpBackLabel(double seconds)
{
    return u"-"_s + QString::number(static_cast<qint64>(std::trunc(seconds))) + u's';
}
