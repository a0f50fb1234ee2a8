/*
 * Builds synthetic strokes for benchmarks; the random generator starts from a fixed seed, so the
 * same arguments give the same strokes on every run.
 */
#include <bench/support/bench_strokes.h>

#include <QRandomGenerator>

#include <cmath>

namespace bench_strokes {

QList<AnnotationStroke> sampleStrokes(int count, int points, bool penOnly)
{
    static const char* const tools[] = {"pen", "arrow", "line", "circle"};
    static const char* const colors[] = {"#FFEB3B", "#F44336", "#2196F3", "#FFFFFF"};
    QRandomGenerator random(7);
    QList<AnnotationStroke> strokes;
    for (int i = 0; i < count; ++i) {
        AnnotationStroke stroke;
        stroke.tool = QString::fromLatin1(penOnly ? "pen" : tools[i % 4]);
        stroke.color = QString::fromLatin1(colors[i % 4]);
        // Widths run 2, 4, 6, 8, 10, 12 and start over at i = 6.
        stroke.width = 2 + 2 * (i % 6);
        const double x0 = random.bounded(0.6);
        const double y0 = 0.15 + random.bounded(0.7);
        if (stroke.tool == QLatin1String("pen")) {
            for (int p = 0; p < points; ++p) {
                // Runs from 0 at the first point to 1 at the last; the divisor needs `points` to
                // be at least 2.
                const double t = double(p) / (points - 1);
                stroke.points << x0 + 0.35 * t << y0 + 0.12 * std::sin(t * 9.0 + i);
            }
        } else {
            stroke.points << x0 << y0 << x0 + 0.1 + random.bounded(0.3) << random.bounded(1.0);
        }
        strokes.append(stroke);
    }
    return strokes;
}

} // namespace bench_strokes
