/*
 * Draws a short text on a rounded label whose size follows the text. Setting a new text resizes
 * the widget to its size hint, and the paint code centres the text in that rectangle. Measuring
 * and painting go through the same font helper, so both have to keep using it for the text to fit.
 */
#include "film_badge.h"

#include <app/theme/app_theme.h>

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kFilmBadgePadX = 10;
constexpr int kFilmBadgePadY = 6;
constexpr qreal kFilmBadgeRadius = 8.0;

QFont filmBadgeFont(QFont font)
{
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}

} // namespace

FilmBadge::FilmBadge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FilmBadge::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    resize(sizeHint());
    // The resize alone repaints nothing when the new text happens to be as wide as the old one.
    update();
}

QSize FilmBadge::sizeHint() const
{
    const QFontMetrics metrics(filmBadgeFont(font()));
    return {metrics.horizontalAdvance(m_text) + 2 * kFilmBadgePadX, metrics.height() + 2 * kFilmBadgePadY};
}

void FilmBadge::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const AppColorRoles& roles = AppTheme::of(this).roles;
    painter.setBrush(roles.filmBadge);
    painter.drawRoundedRect(QRectF(rect()), kFilmBadgeRadius, kFilmBadgeRadius);
    painter.setPen(roles.filmBadgeText);
    painter.setFont(filmBadgeFont(font()));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
