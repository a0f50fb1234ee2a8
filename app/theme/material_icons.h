#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// Icons of the Material Icons font, looked up by their names ("lock", "visibility_off",
// "arrow_back"). The font and its name-to-codepoint table come from the system's icon-font
// package and are read once, on first use (from any thread). An unknown name draws nothing.
class MaterialIcons {
public:
    // An icon in one colour, drawn sharp at any size (size is its natural size); its disabled mode
    // uses the colour at 38 % opacity.
    static QIcon icon(const QString& name, const QColor& color, int size = 24);
    static QPixmap pixmap(const QString& name, const QColor& color, int size = 24, qreal devicePixelRatio = 1.0);

    // Draws the glyph centred in the rectangle, as large as the rectangle's shorter side.
    static void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color);

    // The glyph's code point; 0 for an unknown name.
    static char32_t codepoint(const QString& name);
    static bool has(const QString& name) { return codepoint(name) != 0; }

    // Whether the icon font and its table could be read.
    static bool available();
};
