/*
 * Climbs a fixed ladder; the margin makes 1.9999999999 count as 2, giving 4.
 */
#include "shuttle_speed.h"

#include <initializer_list>

double nextShuttleSpeed(double current)
{
    for (double speed : {2.0, 4.0, 8.0}) {
        if (speed > current + 1e-9) {
            return speed;
        }
    }
    return 8.0;
}
