#include "window_geometry_rules.h"

#include <QDataStream>

#include <algorithm>

namespace {

// QWidget::saveGeometry's bytes: a magic number, the format's major and minor version, the frame,
// the normal geometry, the screen's number, whether maximised and full screen, then from version 2
// the screen's width and from version 3 the geometry. QWidget::restoreGeometry does not notice
// bytes cut short, so they are read here in full first.
constexpr quint32 kSavedGeometryMagic = 0x1D9D0CB;
constexpr quint16 kSavedGeometryNewestMajor = 3;

} // namespace

std::optional<QRect> WindowGeometryRules::frameOf(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (stream.status() != QDataStream::Ok || magic != kSavedGeometryMagic || major < 1
        || major > kSavedGeometryNewestMajor) {
        return std::nullopt;
    }
    QRect frame;
    QRect normal;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> frame >> normal >> screenNumber >> maximized >> fullScreen;
    if (major >= 2) {
        qint32 screenWidth = 0;
        stream >> screenWidth;
    }
    if (major >= 3) {
        QRect shown;
        stream >> shown;
    }
    if (stream.status() != QDataStream::Ok || !frame.isValid() || !normal.isValid()) {
        return std::nullopt;
    }
    return frame;
}

bool WindowGeometryRules::isOnAScreen(const QRect& frame, const QList<QRect>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(), [&frame](const QRect& screen) { return screen.intersects(frame); });
}
