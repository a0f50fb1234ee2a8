/*
 * Paints a round avatar from either a photo or initials. setContent stores both and schedules a
 * repaint, and paintEvent then lets the photo win whenever it is not null.
 */
#include "account_avatar_disc.h"

#include <app/render/app_fonts.h>
#include <app/theme/app_theme.h>

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

AccountAvatarDisc::AccountAvatarDisc(int radius, QRgb discColor, QWidget* parent)
    : QWidget(parent), m_discColor(discColor)
{
    setObjectName(u"accountAvatar"_s);
    setFixedSize(2 * radius, 2 * radius);
}

void AccountAvatarDisc::setContent(const QString& initials, const QImage& photo)
{
    m_initials = initials;
    m_photo = photo;
    update();
}

void AccountAvatarDisc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(rect());
    QPainterPath clip;
    clip.addEllipse(disc);
    if (!m_photo.isNull()) {
        painter.setClipPath(clip);
        // The photo is scaled in device pixels until it covers the square, then its middle is cut
        // out. For a radius of 40 at a pixel ratio of 2, a 400 x 200 photo becomes 320 x 160, and
        // the source is the 160 x 160 part starting at x = 80.
        const QImage scaled =
            m_photo.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
                            (scaled.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
                            height() * devicePixelRatioF());
        painter.drawImage(disc, scaled, source);
        // The initials are drawn only without a photo; the clip set above would otherwise still
        // apply.
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_discColor));
    painter.drawEllipse(disc);
    painter.setPen(AppTheme::of(this).roles.darkPage.text);
    QFont font(AppFonts::family());
    font.setPixelSize(32);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(disc, Qt::AlignCenter, m_initials);
}
