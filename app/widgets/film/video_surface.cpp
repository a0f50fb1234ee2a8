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
    m_shownFrame = {};
    m_shownImage = {};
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

QImage VideoSurface::frameImage(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        return {};
    }
    QImage image = frame.toImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    return image;
}

void VideoSurface::paintEvent(QPaintEvent* /*event*/)
{
    if (m_player != nullptr) {
        const QVideoFrame frame = m_player->currentFrame();
        if (!(frame == m_shownFrame)) {
            m_shownFrame = frame;
            m_shownImage = frameImage(frame);
        }
    } else if (!m_shownImage.isNull()) {
        m_shownFrame = {};
        m_shownImage = {};
    }
    QPainter painter(this);
    paintFrame(painter, m_shownImage, rect());
}
