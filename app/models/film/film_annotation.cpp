/*
 * Builds drawings from stored documents and picks the one that belongs to a film position. Reading
 * sends every key through one DocumentReader, whose finish() makes the result; the lookup is a
 * plain pass over a list that needs no order.
 */
#include "film_annotation.h"

#include <app/models/film/document_reader.h>

#include <cmath>

using namespace Qt::StringLiterals;

DocumentReadResult<FilmAnnotation> FilmAnnotation::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmAnnotation annotation;
    annotation.id = id;
    annotation.timeSec = reader.real("timeSec"_L1, 0.0);
    annotation.strokes = reader.maps<AnnotationStroke>("strokes"_L1, &AnnotationStroke::fromMap);
    for (const auto key : {"teamId"_L1, "gameId"_L1, "videoId"_L1, "cutId"_L1, "createdBy"_L1, "updatedBy"_L1}) {
        reader.checkText(key);
    }
    reader.checkTimestamp("createdAt"_L1);
    reader.checkTimestamp("updatedAt"_L1);
    return reader.finish(std::move(annotation));
}

std::optional<FilmAnnotation> annotationAt(const QList<FilmAnnotation>& annotations, double timeSec, double tolerance)
{
    const FilmAnnotation* best = nullptr;
    double bestDistance = 0.0;
    for (const FilmAnnotation& annotation : annotations) {
        const double distance = std::abs(annotation.timeSec - timeSec);
        // The strict < keeps the first of two equally near drawings: at 10.125, those at 10.0 and
        // 10.25 are both 0.125 away, and the one listed first stays. A time that is not a number
        // fails the <= test for every drawing, so none is chosen.
        if (distance <= tolerance && (!best || distance < bestDistance)) {
            best = &annotation;
            bestDistance = distance;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best;
}
