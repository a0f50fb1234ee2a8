#pragma once

#include <app/models/film/time_span.h>

#include <QString>
#include <QtGlobal>

struct FilmCut;

// The numbers and texts of the trim sheet. Times are compared and stored in whole milliseconds,
// so that half-second steps that come back to where they started compare equal whatever the
// floating point made of them.

// round(seconds × 1000), halves away from zero; 0 for a value that is not a finite number.
qint64 wholeMilliseconds(double seconds);
// Whole milliseconds rounded to tenths of a second, halves away from zero (the one rounding of
// the sheet's texts: 75.25 s is 753 tenths, never 752).
qint64 tenthsOfSecond(qint64 milliseconds);

// formatCutTime of the whole seconds, "." and the tenths digit, after rounding to the
// millisecond and then to the tenth:
// 12.96 s reads "0:13.0", 75.25 s "1:15.3".
QString trimTimeText(double seconds);
// The working length with one decimal and " s": "0.5 s".
QString trimLengthText(double startSec, double endSec);

// Whether the working range differs from the cut's stored one, in whole milliseconds.
bool trimRangeDiffers(double startSec, double endSec, const FilmCut& stored);
// The range as it is written: each end rounded to the millisecond.
TimeSpan storedTrimRange(double startSec, double endSec);
