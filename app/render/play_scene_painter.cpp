/*
 * Paints a whole play in one pass, field first and elements over it. The field frame returns the
 * rectangle inside its border, and that rectangle's size becomes the canvas against which routes
 * and elements are placed. The element views are temporaries built from the play, painted once and
 * dropped, so no selection or callbacks are passed to them.
 */
#include "play_scene_painter.h"

#include <app/render/defense_shape_widget.h>
#include <app/render/field_frame.h>
#include <app/render/gridwright_watermark.h>
#include <app/render/player_widget.h>
#include <app/render/route_painter.h>
#include <app/render/text_label_widget.h>

#include <QPainter>

void PlayScenePainter::paint(QPainter& painter, QSizeF size) const
{
    FootballFieldPainter field;
    field.fieldMode = fieldMode;
    field.showLineOfScrimmage = showLineOfScrimmage;
    // Plays that are not tackle plays leave the field painter's own defaults for level and end
    // zone.
    if (play.isTackle) {
        field.fieldLevel = play.fieldLevel;
        field.endZoneEnabled = play.endZoneEnabled;
    }
    const QRectF inner = FieldFrame::paint(painter, QRectF(QPointF(), size), field);
    if (inner.isEmpty()) {
        return;
    }
    const QSizeF canvas = inner.size();

    painter.save();
    // The clip is set before the translation because inner is still in the caller's coordinates;
    // afterwards (0, 0) is the canvas corner.
    painter.setClipRect(inner, Qt::IntersectClip);
    painter.translate(inner.topLeft());

    RoutePainter routes;
    routes.routes = play.routes;
    routes.isTackle = play.isTackle;
    routes.paint(painter, canvas);

    // Later items cover earlier ones, so the order of these loops decides what stays visible where
    // elements overlap.
    for (const Player& player : play.players) {
        PlayerWidget({.player = player,
                      .isTackle = play.isTackle,
                      .canvasWidth = canvas.width(),
                      .canvasHeight = canvas.height(),
                      .shadows = shadows})
            .paint(painter);
    }
    for (const TextLabel& label : play.textLabels) {
        TextLabelWidget({.textLabel = label, .canvasWidth = canvas.width(), .canvasHeight = canvas.height(), .shadows = shadows})
            .paint(painter);
    }
    for (const DefenseShape& shape : play.defenseShapes) {
        DefenseShapeWidget({.defenseShape = shape,
                            .canvasWidth = canvas.width(),
                            .canvasHeight = canvas.height(),
                            .sprites = sprites,
                            .shadows = shadows})
            .paint(painter);
    }
    if (showWatermark) {
        GridwrightWatermark().paint(painter, canvas);
    }
    painter.restore();
}

QImage PlayScenePainter::toImage(QSize size, qreal devicePixelRatio) const
{
    // A 300 x 200 size at ratio 2 allocates 600 x 400 pixels, while painting still uses 300 x 200
    // coordinates.
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    // Ends painting while the image is still local, so that no active painter refers to it on
    // return.
    painter.end();
    return image;
}
