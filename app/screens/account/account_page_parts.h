#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class AppCard;
class QFrame;
class QIcon;
class QLabel;
class QVBoxLayout;
class QWidget;

// The building blocks of the account page's cards: its font, icon labels, the card itself, a
// card's heading, and the divider and chevron of a card's rows.
namespace account_page {

constexpr int kCardPadding = 16;
constexpr int kCardRadius = 16;

// The application's family at a pixel size.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// A label of `size` pixels showing the Material icon in `color`.
QLabel* iconLabel(const QString& iconName, QRgb color, int size, QWidget* parent);
void setIcon(QLabel* label, const QIcon& icon, int size);
void setIcon(QLabel* label, const QString& iconName, QRgb color, int size);

// A card of the page (radius 16, padding 16, 8 between its rows) in the page's card colour, with a
// 1.5-pixel outline when `outline` is not 0; `content` receives its column.
AppCard* card(QWidget* parent, QVBoxLayout** content, QRgb outline = 0);

// A card's heading: an optional 22-pixel icon and the title (in the page's text colour, bold, 17).
QWidget* cardHeading(const QString& iconName, QRgb iconColor, const QString& title, QWidget* parent);

// A 1-pixel line between two rows of a card.
QFrame* rowDivider(QRgb color, QWidget* parent);
// The 24-pixel chevron at the end of a row; clicks go through it to the row.
QLabel* chevron(QRgb color, QWidget* parent);

} // namespace account_page
