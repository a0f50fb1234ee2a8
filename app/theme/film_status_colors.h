#pragma once

#include <QColor>

// The film screens' status colours: ready or done in green, failed or errored in red, anything
// else in amber; starting and running uploads take the theme's primary colour instead.
namespace film_status_colors {

inline QColor ready()
{
    return QColor::fromRgba(0xFF34C759);
}
inline QColor waiting()
{
    return QColor::fromRgba(0xFFFFCC00);
}
inline QColor failed()
{
    return QColor::fromRgba(0xFFFF3B30);
}

} // namespace film_status_colors
