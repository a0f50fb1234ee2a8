/*
 * Paints a round avatar from the best material it has: the image, else initials on a coloured
 * disc, else a person icon. The setters store their value and request a repaint; paintEvent()
 * makes the choice afresh each time and looks the theme up then, so no theme colours are stored
 * here.
 */
#include "app_avatar.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

AppAvatar::AppAvatar(const QString& name, int diameter, QWidget* parent)
    : QWidget(parent), m_name(name), m_diameter(diameter)
{
    // Fixed in both directions, so layouts keep to sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
}

void AppAvatar::setName(const QString& name)
{
    m_name = name;
    setAccessibleName(name);
    update();
}

void AppAvatar::setImage(const QImage& image)
{
    // A null image brings the disc back.
    m_image = image;
    update();
}

void AppAvatar::setDiameter(int diameter)
{
    m_diameter = diameter;
    // The layout has to ask for sizeHint() again; a repaint alone would leave the old size.
    updateGeometry();
    update();
}

QString AppAvatar::initialsFor(const QString& name)
{
    QString base = name.trimmed();
    // Only the part before the "@" of an e-mail address counts: "anna.b.lee@club" splits into
    // three words and gives "AL". A name that starts with "@" leaves nothing and so no initials.
    if (const qsizetype at = base.indexOf(u'@'); at >= 0) {
        base = base.left(at);
    }
    static const QRegularExpression separators(u"[\\s._\\-]+"_s);
    const QStringList words = base.split(separators, Qt::SkipEmptyParts);
    QString initials;
    // Skips leading punctuation, so "(Bob)" gives "B"; a word without a letter or digit adds
    // nothing.
    auto firstLetter = [](const QString& word) {
        for (const QChar ch : word) {
            if (ch.isLetterOrNumber()) {
                return QString(ch);
            }
        }
        return QString();
    };
    if (!words.isEmpty()) {
        initials += firstLetter(words.first());
    }
    // A single word gives one letter, not the same one twice.
    if (words.size() > 1) {
        initials += firstLetter(words.last());
    }
    return initials.toUpper();
}

QSize AppAvatar::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void AppAvatar::setInitials(const QString& initials)
{
    // An empty text returns to the initials derived from the name.
    m_initials = initials;
    update();
}

void AppAvatar::setDiscColor(const QColor& color)
{
    m_discColor = color;
    update();
}

void AppAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTheme& theme = AppTheme::of(this);
    // The circle takes the shorter side and is centred, so it stays round in a widget that is not
    // square.
    const qreal side = qMin(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath clip;
    clip.addEllipse(circle);

    if (!m_image.isNull()) {
        painter.setClipPath(clip);
        // Fill the disc, cropping the longer side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // The overhang is split evenly: a 200 by 100 image in a circle of 40 is drawn 80 by 40 and
        // loses 20 at the left and right.
        const QRectF target(circle.center().x() - scaled.width() / 2.0, circle.center().y() - scaled.height() / 2.0,
                            scaled.width(), scaled.height());
        painter.drawImage(target, m_image);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_discColor.isValid() ? m_discColor : theme.colors.primaryContainer);
    painter.drawEllipse(circle);
    // A disc colour set by the caller has no matching theme colour, so the ink is white there.
    const QColor ink = m_discColor.isValid() ? QColor(Qt::white) : theme.colors.onPrimaryContainer;
    const QString initials = m_initials.isEmpty() ? initialsFor(m_name) : m_initials;
    if (initials.isEmpty()) {
        const qreal icon = side * 0.6;
        MaterialIcons::paint(&painter,
                             QRectF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0, icon, icon),
                             u"person"_s, ink);
        return;
    }
    QFont font = theme.text.titleMedium;
    // Two letters get a smaller font to fit the circle: at a side of 40 they are 15 pixels high, a
    // single one 18. Tiny avatars stop at 8.
    font.setPixelSize(qMax(8, qRound(side * (initials.size() > 1 ? 0.38 : 0.45))));
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(circle, Qt::AlignCenter, initials);
}
