#pragma once

#include <app/models/field_mode.h>
#include <app/models/play.h>

#include <QColor>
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

    // The box a thumbnail sits in: its ground by field mode (defaultMode 0xFFE0E0E0, grass
    // 0xFF4A8F50, chalkboard 0xFF1F2937) and its border (black at 0.15). Like the play drawn in
    // it, the box keeps this look under every theme.
    static QColor boxBackground(FieldMode mode);
    static QColor boxBorder();
};
