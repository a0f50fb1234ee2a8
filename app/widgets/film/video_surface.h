#pragma once

#include <platform/video/video_player.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;

// Paints the frame on screen of a video player itself (never a QVideoWidget), so that drawings,
// badges and buttons can lie over it as child widgets. The frame is fitted into the surface at
// its aspect ratio on black and repainted on the player's ticks.
// Pointer events pass through to the layers around it.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // Not owned; none shows black.
    void setPlayer(platform::VideoPlayer* player);
    platform::VideoPlayer* player() const { return m_player; }

    // Where an image of the size lands inside a target rectangle at its aspect ratio, centred.
    static QRectF fittedRect(QSizeF imageSize, const QRectF& target);
    // The image fitted into the target, black around it (all black without an image).
    static void paintFrame(QPainter& painter, const QImage& image, const QRectF& target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<platform::VideoPlayer> m_player;
};
