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
    update();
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
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    painter.end();
    return image;
}

void TintedSvgIcon::paintEvent(QPaintEvent*)
{
    const QImage image = render(m_path, m_size, effectiveColor(), devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}
