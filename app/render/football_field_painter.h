#pragma once

#include <app/models/field_level.h>
#include <app/models/field_mode.h>

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

// Paints the field under a play at the size it is given (FieldGeometry says where): end bands or
// the end zone, yard numbers of a tackle field, yard lines, hash ticks and the line of scrimmage,
// in the colours of the field mode. Lines and ticks have butt ends; bands have no outline.
struct FootballFieldPainter {
    // The colours of one field mode.
    struct Colors {
        QColor endBand;
        QColor endZone;
        QColor lines;
        QColor yardNumbers;
        QColor lineOfScrimmage;
    };

    FieldMode fieldMode = FieldMode::defaultMode;
    bool showLineOfScrimmage = false;
    // Absent for a flag play.
    std::optional<FieldLevel> fieldLevel;
    bool endZoneEnabled = false;

    void paint(QPainter& painter, QSizeF size) const;
    // True when any input differs.
    bool shouldRepaint(const FootballFieldPainter& previous) const;

    static Colors colorsFor(FieldMode mode);
};
