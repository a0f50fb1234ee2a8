/*
 * Builds the small widgets from which the account page's cards are put together. Each maker
 * returns a widget already parented to the one it is given, so Qt's parent ownership frees it, and
 * the caller only has to place it in a layout. Icons are rendered as pixmaps at the pixel ratio of
 * a widget at hand so that they stay sharp.
 */
#include "account_page_parts.h"

#include <app/render/app_fonts.h>
#include <app/screens/auth/auth_look.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_card.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace account_page {

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont made(AppFonts::family());
    made.setPixelSize(pixelSize);
    made.setWeight(weight);
    return made;
}

QLabel* iconLabel(const QString& iconName, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(MaterialIcons::pixmap(iconName, QColor::fromRgba(color), size, parent->devicePixelRatioF()));
    return label;
}

// Both overloads replace only the picture. The label keeps the size it was made with, so `size`
// should match it.
void setIcon(QLabel* label, const QIcon& icon, int size)
{
    label->setPixmap(icon.pixmap(QSize(size, size), label->devicePixelRatioF()));
}

void setIcon(QLabel* label, const QString& iconName, QRgb color, int size)
{
    label->setPixmap(MaterialIcons::pixmap(iconName, QColor::fromRgba(color), size, label->devicePixelRatioF()));
}

AppCard* card(QWidget* parent, QVBoxLayout** content, QRgb outline)
{
    // An outline of 0 selects the filled variant, with an invalid outline colour and a width of 0.
    auto* made = new AppCard(outline != 0 ? AppCard::Variant::outlined : AppCard::Variant::filled, parent);
    made->setCornerRadius(kCardRadius);
    made->setCustomColors(AppTheme::of(parent).roles.darkPage.card,
                          outline != 0 ? QColor::fromRgba(outline) : QColor(), outline != 0 ? 1.5 : 0.0);
    // The layout belongs to the card, and the caller gets a plain pointer to it for adding rows.
    // `content` is written without a check, so it must not be null.
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(8);
    *content = layout;
    return made;
}

QWidget* cardHeading(const QString& iconName, QRgb iconColor, const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Without an icon name no space is kept for the icon, and the title starts at the row's left
    // edge.
    if (!iconName.isEmpty()) {
        layout->addWidget(iconLabel(iconName, iconColor, 22, row));
    }
    layout->addWidget(auth_look::makeLabel(title, AppTheme::of(parent).roles.darkPage.text, 17, true, row), 1);
    return row;
}

QFrame* rowDivider(QRgb color, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The frame is given no shape, so the visible line is just its background, which is filled
    // from the palette's Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(color));
    line->setPalette(palette);
    return line;
}

QLabel* chevron(QRgb color, QWidget* parent)
{
    QLabel* label = iconLabel(u"chevron_right"_s, color, 24, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace account_page
