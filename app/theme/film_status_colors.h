#pragma once

#include <app/models/film/film_status_rgb.h>

#include <QColor>

// The film screens' status colours: ready or done in green, failed or errored in red, anything
// else in amber; starting and running uploads take the theme's primary colour instead.
namespace film_status_colors {

inline QColor ready()
{
    return QColor::fromRgba(film_status_rgb::kGreen);
}
inline QColor waiting()
{
    return QColor::fromRgba(film_status_rgb::kAmber);
}
inline QColor failed()
{
    return QColor::fromRgba(film_status_rgb::kRed);
}

} // namespace film_status_colors
