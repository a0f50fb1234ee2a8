#include "video_surface.h"

#include <platform/video/video_player.h>

#include <QPainter>
#include <QRegion>

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoSurface::setPlayer(platform::VideoPlayer* player)
{
    if (player == m_player) {
        return;
    }
    if (m_player != nullptr) {
        disconnect(m_player, nullptr, this, nullptr);
    }
    m_player = player;
    if (m_player != nullptr) {
        connect(m_player, &platform::VideoPlayer::tick, this, [this] { update(); });
    }
    update();
}

QRectF VideoSurface::fittedRect(QSizeF imageSize, const QRectF& target)
{
    if (imageSize.isEmpty() || target.isEmpty()) {
        return {};
    }
    const QSizeF fitted = imageSize.scaled(target.size(), Qt::KeepAspectRatio);
    return {target.x() + (target.width() - fitted.width()) / 2, target.y() + (target.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

void VideoSurface::paintFrame(QPainter& painter, const QImage& image, const QRectF& target)
{
    const QRectF fitted = image.isNull() ? QRectF() : fittedRect(image.size(), target);
    if (fitted.isEmpty()) {
        painter.fillRect(target, Qt::black);
        return;
    }
    // Black only around the picture (each frame of a playing film is painted: the picture's area
    // need not be filled first). The black reaches a pixel into the picture, so that no pixel on
    // its edges keeps what an earlier frame left there.
    const QRegion bars = QRegion(target.toAlignedRect()).subtracted(QRegion(fitted.adjusted(1, 1, -1, -1).toRect()));
    for (const QRect& bar : bars) {
        painter.fillRect(bar, Qt::black);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted, image);
}

void VideoSurface::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintFrame(painter, m_player != nullptr ? m_player->currentFrame() : QImage(), rect());
}
