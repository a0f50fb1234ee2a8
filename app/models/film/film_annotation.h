#pragma once

#include <app/models/film/annotation_stroke.h>
#include <app/models/film/document_read_result.h>

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A drawing at one moment of a game's film (top-level document filmAnnotations/{annotationId}).
struct FilmAnnotation {
    QString id;
    // The film position in seconds.
    double timeSec = 0.0;
    QList<AnnotationStroke> strokes;

    // Each entry of "strokes" must be a map; also checks "teamId", "gameId", "videoId", "cutId",
    // "createdBy", "updatedBy" (text) and "createdAt", "updatedAt" (timestamps), not kept.
    static DocumentReadResult<FilmAnnotation> fromDoc(const QString& id, const QVariantMap& data);
};

// The default distance, in seconds, within which a drawing shows at a film position.
inline constexpr double kAnnotationTolerance = 0.15;

// The drawing nearest to `timeSec` within `tolerance`, the earlier in the list on equal distance;
// nothing when none is that near (or the time is not a number).
std::optional<FilmAnnotation> annotationAt(const QList<FilmAnnotation>& annotations, double timeSec,
                                           double tolerance = kAnnotationTolerance);
