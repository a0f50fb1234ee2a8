#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace host {

// Where a window's client area goes so that the whole window, its frame included, lies within
// `available` (the part of a screen that panels leave free). A window that fits keeps its place
// and size. One that does not is shrunk to what the area leaves beside the frame (never below
// `minimum`) and its frame is centred in the area, its top left kept inside it. Rectangles are in
// screen coordinates: `client` is the client area, `frame` the frame's width on each side.
QRect clientGeometryWithin(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum);

} // namespace host
