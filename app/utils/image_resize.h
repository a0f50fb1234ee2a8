#pragma once

#include <QByteArray>
#include <QString>

// Shrinking a member's profile photo before it is stored: any image Qt can decode becomes a PNG
// of the largest square at its centre, at most kProfilePhotoSide pixels a side. A smaller
// square keeps its size (nothing is enlarged), and nothing is stretched.
namespace image_resize {

inline constexpr int kProfilePhotoSide = 256;

// The PNG bytes, or why there are none.
struct ResizedImage {
    QByteArray png;
    // The decoder's reason for bytes it cannot read, or "Could not encode the resized image".
    QString error;

    bool ok() const { return error.isEmpty(); }
};

ResizedImage resizeImageBytes(const QByteArray& encoded, int side = kProfilePhotoSide);

} // namespace image_resize
