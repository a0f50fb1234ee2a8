/*
 * Builds the pin as a closed silhouette with an inner shape cut out, giving an area to be filled
 * and not a line to be stroked.
 */
#include "outlined_push_pin.h"

QPainterPath outlinedPushPinPath()
{
    QPainterPath outer;
    outer.moveTo(7, 2);
    outer.lineTo(17, 2);
    outer.cubicTo(17.55, 2, 18, 2.45, 18, 3);
    outer.cubicTo(18, 3.55, 17.55, 4, 17, 4);
    outer.lineTo(16, 4);
    outer.lineTo(16, 9);
    outer.cubicTo(16, 10.66, 17.34, 12, 19, 12);
    outer.lineTo(19, 14);
    outer.lineTo(13, 14);
    outer.lineTo(13, 21);
    outer.lineTo(12, 22);
    outer.lineTo(11, 21);
    outer.lineTo(11, 14);
    outer.lineTo(5, 14);
    outer.lineTo(5, 12);
    outer.cubicTo(6.66, 12, 8, 10.66, 8, 9);
    outer.lineTo(8, 4);
    outer.lineTo(7, 4);
    outer.cubicTo(6.45, 4, 6, 3.55, 6, 3);
    outer.cubicTo(6, 2.45, 6.45, 2, 7, 2);
    outer.closeSubpath();

    // Its top lies on the lower edge of the head bar and its bottom on the upper edge of the base
    // bar, so both bars stay solid.
    QPainterPath hollow;
    hollow.moveTo(10, 4);
    hollow.lineTo(14, 4);
    hollow.lineTo(14, 9);
    hollow.cubicTo(14, 10.12, 14.37, 11.16, 15, 12);
    hollow.lineTo(9, 12);
    hollow.cubicTo(9.65, 11.14, 10, 10.1, 10, 9);
    hollow.closeSubpath();

    return outer.subtracted(hollow);
}
