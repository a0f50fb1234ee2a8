#pragma once

#include <app/models/field_mode.h>
#include <app/models/play.h>

#include <QSizeF>

class QPainter;

// Paints the miniature of a play at the size it is given, scaled by s = W / 500
// (ThumbnailMetrics): nine field lines, then the routes with their styles and end marks, the
// defensive shapes (outlines; zones filled), the player markers with their shades and the text
// labels. No selection look, no labels on players or shapes, no end zone or numbers. Play colours
// pass through remapPlayColor; text labels keep their stored colour.
struct ThumbnailPainter {
    Play play;
    FieldMode fieldMode = FieldMode::defaultMode;

    void paint(QPainter& painter, QSizeF size) const;
    // True when the play drawn (anything the thumbnail shows of it) or the mode differ.
    bool shouldRepaint(const ThumbnailPainter& previous) const;

    // A fingerprint of everything the thumbnail draws of `play`: equal plays draw equal pictures.
    static size_t contentKey(const Play& play);
};
