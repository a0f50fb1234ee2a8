#include "video_surface.h"

#include <platform/video/video_player.h>

#include <QPainter>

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
    painter.fillRect(target, Qt::black);
    if (image.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(image.size(), target), image);
}

void VideoSurface::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintFrame(painter, m_player != nullptr ? m_player->currentFrame() : QImage(), rect());
}
