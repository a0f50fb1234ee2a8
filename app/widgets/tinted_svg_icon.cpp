/*
 * Turns an SVG resource into a one-colour image and keeps the last one for repainting. setColor()
 * may start a rendering on another thread; paintEvent() asks pictureFor(), which tries the kept
 * picture, then the one started ahead, and otherwise renders on the spot. A picture is reused only
 * while both colour and pixel ratio match.
 */
#include "tinted_svg_icon.h"

#include <app/theme/app_theme.h>

#include <QPainter>
#include <QSvgRenderer>

TintedSvgIcon::TintedSvgIcon(const QString& resourcePath, QSize size, QWidget* parent)
    : QWidget(parent), m_path(resourcePath), m_size(size)
{
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TintedSvgIcon::setColor(const QColor& color)
{
    m_color = color;
    const qreal ratio = devicePixelRatioF();
    const bool known =
        (m_rendered && m_rendered->matches(color, ratio)) || (m_aheadOf && m_aheadOf->matches(color, ratio));
    if (color.isValid() && !known) {
        m_aheadOf = Rendering{color.rgba(), ratio};
        // The task works on copies, so it never touches the widget. Replacing a future from
        // std::async waits for its task if that is still running.
        m_ahead = std::async(std::launch::async, [path = m_path, size = m_size, color, ratio] {
            return render(path, size, color, ratio);
        });
    }
    update();
}

QImage TintedSvgIcon::pictureFor(const QColor& color, qreal devicePixelRatio)
{
    if (m_rendered && m_rendered->matches(color, devicePixelRatio)) {
        return m_picture;
    }
    // get() waits for the task and empties the future, so a second request for that rendering
    // finds valid() false and renders here.
    if (m_aheadOf && m_aheadOf->matches(color, devicePixelRatio) && m_ahead.valid()) {
        m_picture = m_ahead.get();
    } else {
        m_picture = render(m_path, m_size, color, devicePixelRatio);
    }
    // Recorded even for a null picture, so a file that fails is not read again at each paint.
    m_rendered = Rendering{color.rgba(), devicePixelRatio};
    return m_picture;
}

QColor TintedSvgIcon::effectiveColor() const
{
    return m_color.isValid() ? m_color : AppTheme::of(this).colors.onSurface;
}

QImage TintedSvgIcon::render(const QString& resourcePath, QSize size, const QColor& color, qreal devicePixelRatio)
{
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keep the picture's proportions inside the box.
    QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target(QPointF((size.width() - drawn.width()) / 2.0, (size.height() - drawn.height()) / 2.0), drawn);
    renderer.render(&painter, target);
    // SourceIn takes the fill's colour but scales it by the alpha already drawn, so the shapes
    // stay and the rest remains transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    painter.end();
    return image;
}

void TintedSvgIcon::paintEvent(QPaintEvent*)
{
    const QImage image = pictureFor(effectiveColor(), devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}
