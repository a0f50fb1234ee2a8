#pragma once

#include <app/models/field_mode.h>
#include <app/models/play.h>

#include <QImage>
#include <QSize>
#include <QSizeF>

class QPainter;
class BoxShadowCache;
class SpriteCache;

// Paints a play the way the designer's canvas shows it, without selection or editing state: the
// field view (background, border and field; level and end zone for tackle plays), then inside the
// border the routes, the players, the text labels, the defensive shapes and the watermark. For
// exports (PNG, PDF) and previews at canvas size; it uses the canvas' own painters and views.
struct PlayScenePainter {
    Play play;
    FieldMode fieldMode = FieldMode::defaultMode;
    bool showLineOfScrimmage = false;
    bool showWatermark = true;
    // The caches of shape and shadow pictures of a view that repaints the scene; none for one-off
    // pictures.
    SpriteCache* sprites = nullptr;
    BoxShadowCache* shadows = nullptr;

    // Paints the whole field view into the rectangle (0, 0, size).
    void paint(QPainter& painter, QSizeF size) const;
    QImage toImage(QSize size, qreal devicePixelRatio = 1.0) const;
};
