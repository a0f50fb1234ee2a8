/*
 * Turns the trim sheet's times in seconds into texts, comparisons and storable ranges. Each path
 * first goes through wholeMilliseconds, so floating-point noise below a millisecond affects
 * neither what is shown nor whether a range counts as changed.
 */
#include "trim_sheet_texts.h"

#include <app/models/film/film_cut.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Beyond this a time has no millisecond worth showing, and the integer could overflow.
constexpr double kLargestTrimSeconds = 9.0e12;

// "whole.tenth" of a count of tenths, the sign in front.
QString tenthsText(qint64 tenths)
{
    // The sign is written separately because -3 / 10 is 0 and would lose it: -3 tenths reads
    // "-0.3".
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? u"-"_s : QString()) + QString::number(magnitude / 10) + u'.' + QString::number(magnitude % 10);
}

} // namespace

qint64 wholeMilliseconds(double seconds)
{
    if (!std::isfinite(seconds)) {
        return 0;
    }
    return std::llround(std::clamp(seconds, -kLargestTrimSeconds, kLargestTrimSeconds) * 1000.0);
}

qint64 tenthsOfSecond(qint64 milliseconds)
{
    // Integer division cuts toward zero, so negatives are mirrored: 75250 gives 753 and -75250
    // gives -753.
    return milliseconds >= 0 ? (milliseconds + 50) / 100 : -((-milliseconds + 50) / 100);
}

QString trimTimeText(double seconds)
{
    const qint64 tenths = tenthsOfSecond(wholeMilliseconds(seconds));
    return formatCutTime(static_cast<double>(tenths / 10)) + u'.' + QString::number((tenths < 0 ? 0 : tenths % 10));
}

QString trimLengthText(double startSec, double endSec)
{
    // Subtracts the rounded ends, so the length shown matches the range storedTrimRange gives.
    return tenthsText(tenthsOfSecond(wholeMilliseconds(endSec) - wholeMilliseconds(startSec))) + u" s"_s;
}

bool trimRangeDiffers(double startSec, double endSec, const FilmCut& stored)
{
    return wholeMilliseconds(startSec) != wholeMilliseconds(stored.startSec)
           || wholeMilliseconds(endSec) != wholeMilliseconds(stored.endSec);
}

TimeSpan storedTrimRange(double startSec, double endSec)
{
    return {static_cast<double>(wholeMilliseconds(startSec)) / 1000.0, static_cast<double>(wholeMilliseconds(endSec)) / 1000.0};
}
