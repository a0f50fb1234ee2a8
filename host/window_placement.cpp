/*
 * Grows the client area by its frame, tests that outer rectangle against the free area, and takes
 * the frame off again for the answer.
 */
#include "window_placement.h"

#include <algorithm>

namespace host {

QRect clientGeometryWithin(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum)
{
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect outer(client.topLeft() - QPoint(frame.left(), frame.top()), client.size() + frameSize);
    if (available.isEmpty() || available.contains(outer)) {
        return client;
    }
    const QSize size = client.size().boundedTo(available.size() - frameSize).expandedTo(minimum);
    QRect placed(QPoint(0, 0), size + frameSize);
    placed.moveCenter(available.center());
    // With a minimum larger than the area, centring would push the top left corner outside, so it
    // is held at the area's edge.
    placed.moveTopLeft(QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
    return {placed.topLeft() + QPoint(frame.left(), frame.top()), size};
}

} // namespace host
