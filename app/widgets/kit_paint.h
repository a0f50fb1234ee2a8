#pragma once

#include <QColor>

class AppTheme;
#include <QRectF>
#include <Qt>

class QPainter;
class QWidget;

// Drawing steps the kit's widgets share: interaction state layers, the keyboard focus ring and
// the indeterminate progress arc.
namespace kit_paint {

// Opacity of the state layer for a widget's current interaction (pressed > focused > hovered).
qreal stateLayerOpacity(bool hovered, bool pressed, bool keyboardFocused);

// Records how a widget got focus; call from focusInEvent. Focus reached by the keyboard shows a
// ring, focus given by a click or by a screen opening does not.
void noteFocusIn(QWidget* widget, Qt::FocusReason reason);

// Whether the widget has focus that came from the keyboard.
bool hasVisibleFocus(const QWidget* widget);

// The colour of icons and text on a highlight tinted with the primary colour: the primary colour
// itself in the light theme; in the dark theme, whose primary colour is as dark as the tint, the
// light colour on the primary container, so that the text still reads.
QColor highlightContent(const AppTheme& theme);

// A 2-pixel ring just inside the rounded rectangle.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// The ring of a control with focus reached by the keyboard: drawFocusRing in the focus ring colour
// of the theme the widget lives under, with a 1-pixel line of the theme's surface colour just
// inside it; nothing while the widget has no such focus. Every focusable
// control that paints itself shows its focus with this.
void paintFocusRing(QPainter& painter, const QWidget* widget, const QRectF& rect, qreal radius);

// One frame of the indeterminate spinner: phase runs 0..1 over one full cycle.
void drawSpinnerArc(QPainter& painter, const QRectF& rect, qreal phase, qreal strokeWidth, const QColor& color);

// A determinate ring filled to value (0..1), over a faint track.
void drawProgressArc(QPainter& painter, const QRectF& rect, qreal value, qreal strokeWidth, const QColor& color,
                     const QColor& track);

} // namespace kit_paint
