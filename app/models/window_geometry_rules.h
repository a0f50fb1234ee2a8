#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

// The rules for the window frame kept between starts: the bytes of QWidget::saveGeometry.
class WindowGeometryRules {
public:
    // The window's frame (in the desktop's coordinates) that saved bytes hold; none when the bytes
    // are not a whole saved geometry (also when they are cut short).
    static std::optional<QRect> frameOf(const QByteArray& geometry);
    // Whether any part of the frame lies on one of the screens (their geometries). A frame off
    // every screen (one that was unplugged since) is not put back.
    static bool isOnAScreen(const QRect& frame, const QList<QRect>& screens);
};
