#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

namespace numbered_video {

// Videos whose every frame shows its own number: the top half of the picture is split into
// kFrameBits vertical bands, the least significant bit on the left; a band is white when its bit
// is set and black otherwise. The bottom half is grey.
inline constexpr int kFrameBits = 12;

// The ffmpeg arguments (after the global options) that write such a video of `seconds` at
// `fps`, `size` ("640x360"), H.264 with B-frames and a key frame every `keyFrameSeconds` (0: only
// the first), with a quiet AAC track, to the MP4 file at `path`.
inline QStringList ffmpegArguments(const QString& path, double seconds, const QString& size, int fps,
                                   double keyFrameSeconds)
{
    const int gop = keyFrameSeconds > 0 ? static_cast<int>(keyFrameSeconds * fps) : static_cast<int>(seconds * fps) + 1;
    // The bands are drawn on a picture two pixels per band wide and two high (fast), then scaled
    // up without smoothing.
    const QString bars = QStringLiteral("geq=lum='if(lt(Y,H/2),255*mod(floor(N/pow(2,floor(X*%1/W))),2),128)':cb=128:cr=128,"
                                        "scale=%2:flags=neighbor")
                             .arg(kFrameBits)
                             .arg(QString(size).replace(QLatin1Char('x'), QLatin1Char(':')));
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=black:s=%1x2:r=%2").arg(2 * kFrameBits).arg(fps), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=220:sample_rate=48000"), QStringLiteral("-t"),
            QString::number(seconds), QStringLiteral("-vf"), bars, QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"), QString::number(gop),
            QStringLiteral("-keyint_min"), QString::number(gop), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
            QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path};
}

// The number a picture of such a video shows; -1 for no picture.
inline int frameNumberOf(const QImage& picture)
{
    if (picture.isNull()) {
        return -1;
    }
    const int y = picture.height() / 4;
    int number = 0;
    for (int bit = 0; bit < kFrameBits; ++bit) {
        const int x = (2 * bit + 1) * picture.width() / (2 * kFrameBits);
        if (qGray(picture.pixel(x, y)) > 128) {
            number |= 1 << bit;
        }
    }
    return number;
}

inline int frameNumberOf(const QVideoFrame& frame)
{
    return frame.isValid() ? frameNumberOf(frame.toImage()) : -1;
}

} // namespace numbered_video
