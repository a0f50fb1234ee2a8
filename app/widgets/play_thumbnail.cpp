/*
 * Draws a play as a rounded, bordered picture and caches the result at two levels. paintEvent
 * calls preparePicture, which keeps the widget's own pixmap while its key still fits; otherwise
 * cachedPicture looks in the application-wide QPixmapCache and renders only on a miss. The key is
 * built from content, field mode, size, pixel ratio and corner radius, so the setters just store a
 * value and ask for a repaint.
 */
#include "play_thumbnail.h"

#include <app/render/thumbnail_painter.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

// play has been moved from by the time the key is computed, so the key is taken from m_play; the
// class must therefore declare m_play before m_contentKey.
PlayThumbnail::PlayThumbnail(Play play, FieldMode fieldMode, QWidget* parent)
    : QWidget(parent), m_play(std::move(play)), m_fieldMode(fieldMode), m_contentKey(ThumbnailPainter::contentKey(m_play))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlayThumbnail::setPlay(Play play)
{
    m_play = std::move(play);
    const size_t key = ThumbnailPainter::contentKey(m_play);
    // The new play is stored in any case, but a repaint is needed only if its content key differs.
    if (key != m_contentKey) {
        m_contentKey = key;
        update();
    }
}

void PlayThumbnail::setFieldMode(FieldMode mode)
{
    if (mode != m_fieldMode) {
        m_fieldMode = mode;
        update();
    }
}

void PlayThumbnail::setCornerRadius(double radius)
{
    if (radius != m_cornerRadius) {
        m_cornerRadius = radius;
        update();
    }
}

QSize PlayThumbnail::sizeHint() const
{
    return QSize(250, 170);
}

QColor PlayThumbnail::backgroundColor(FieldMode mode)
{
    return ThumbnailPainter::boxBackground(mode);
}

void PlayThumbnail::paintThumbnail(QPainter& painter, const QRectF& bounds, const Play& play, FieldMode mode, double cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(box, Qt::IntersectClip);
    painter.fillRect(bounds, backgroundColor(mode));

    const QRectF inner = bounds.adjusted(1, 1, -1, -1);
    if (inner.width() > 0 && inner.height() > 0) {
        painter.save();
        // Keeps the play's drawing off the outermost pixel, where the border goes, while the
        // rounded clip still applies.
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.translate(inner.topLeft());
        ThumbnailPainter{play, mode}.paint(painter, inner.size());
        painter.restore();
    }
    painter.setPen(QPen(ThumbnailPainter::boxBorder(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen centred half a pixel inside fills just the outermost pixel; the radius shrinks
    // by the same half and stops at 0.
    const double radius = std::max(cornerRadius - 0.5, 0.0);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

QString PlayThumbnail::cacheKey(size_t contentKey, FieldMode mode, QSize pixelSize, qreal ratio, double cornerRadius)
{
    // The ratio counts beside the pixel size: 100x50 at ratio 2 and 200x100 at ratio 1 both have
    // 200x100 pixels, but their borders and corners differ in scale.
    return u"gridwright-thumbnail:%1:%2:%3x%4:%5:%6"_s.arg(QString::number(contentKey, 16))
        .arg(static_cast<int>(mode))
        .arg(pixelSize.width())
        .arg(pixelSize.height())
        .arg(ratio)
        .arg(cornerRadius);
}

QString PlayThumbnail::pictureKey(size_t contentKey, FieldMode mode, QSize size, qreal ratio, double cornerRadius)
{
    // Rounds the same way as renderImage, so the key names the size really rendered: 125x85 at
    // ratio 1.5 becomes 188x128.
    return cacheKey(contentKey, mode, (QSizeF(size) * ratio).toSize(), ratio, cornerRadius);
}

QImage PlayThumbnail::renderImage(const Play& play, FieldMode mode, QSize size, qreal ratio, double cornerRadius)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that painting works in logical units and the picture is
    // scaled to the real pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, and the corners outside the rounded box are not
    // painted over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintThumbnail(painter, QRectF(QPointF(0, 0), QSizeF(size)), play, mode, cornerRadius);
    painter.end();
    return image;
}

QPixmap PlayThumbnail::cachedPicture(const Play& play, size_t contentKey, FieldMode mode, QSize size, qreal ratio,
                                     double cornerRadius)
{
    if (size.isEmpty()) {
        return {};
    }
    const QString key = pictureKey(contentKey, mode, size, ratio, cornerRadius);
    QPixmap picture;
    // A hit is returned without looking at play, so contentKey must be the key of that same play.
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap::fromImage(renderImage(play, mode, size, ratio, cornerRadius));
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

bool PlayThumbnail::hasPicture() const
{
    // Compares against the widget's present state without rendering, so a change of size, ratio or
    // content makes this false until preparePicture runs again.
    return !m_pixmap.isNull() &&
           m_pixmapKey == pictureKey(m_contentKey, m_fieldMode, size(), devicePixelRatioF(), m_cornerRadius);
}

void PlayThumbnail::preparePicture()
{
    if (width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QString key = pictureKey(m_contentKey, m_fieldMode, size(), ratio, m_cornerRadius);
    // The widget holds on to its pixmap, so an eviction from the shared cache costs no new render
    // while the key stays the same.
    if (key != m_pixmapKey || m_pixmap.isNull()) {
        m_pixmap = cachedPicture(m_play, m_contentKey, m_fieldMode, size(), ratio, m_cornerRadius);
        m_pixmapKey = key;
    }
}

void PlayThumbnail::paintEvent(QPaintEvent*)
{
    preparePicture();
    // Still null when the widget has no area, as preparePicture then returns early.
    if (m_pixmap.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}
