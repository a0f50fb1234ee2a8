#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/time_span.h>

#include <QList>
#include <QString>

// A crowded two-hour game film for the cut strip's pictures, benchmark and harness: a play every
// 24 s lasting 6 to 18 s, deleted film inside every tenth play, an annotation every 72 s.
namespace sample_film_strip {

inline constexpr double kFilmSec = 7200.0;

inline QList<FilmCut> cuts(int count = 300)
{
    QList<FilmCut> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        FilmCut cut;
        cut.id = QStringLiteral("c%1").arg(i);
        cut.startSec = i * 24.0;
        cut.endSec = cut.startSec + 6 + (i % 5) * 3.0;
        result.append(cut);
    }
    return result;
}

inline QList<TimeSpan> removedSpans(int count = 300)
{
    QList<TimeSpan> removed;
    for (int i = 5; i < count; i += 10) {
        removed.append({i * 24.0 + 20, i * 24.0 + 23});
    }
    return removed;
}

inline QList<double> markerTimes(int count = 100)
{
    QList<double> markers;
    markers.reserve(count);
    for (int i = 0; i < count; ++i) {
        markers.append(i * 72.0 + 3);
    }
    return markers;
}

} // namespace sample_film_strip
