/*
 * Draws the open play back to front and turns Qt's widget events into calls on the controller. A
 * repaint reads the play, the selection and the drawing state from the provider at that moment, so
 * the only state of its own is the flag that forces the name. The players, labels and shapes come
 * from the controller's element views. Size changes go to the controller too, and leaving the
 * active window or being hidden cancels the pointer there.
 */
#include "play_canvas_surface.h"

#include <app/providers/play_provider.h>
#include <app/render/box_selection_painter.h>
#include <app/render/gridwright_watermark.h>
#include <app/render/route_painter.h>
#include <app/widgets/canvas/play_canvas_controller.h>

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Pixels from the surface's top edge; paintName also takes them off the height, so the text's
// rectangle still ends at the bottom edge.
constexpr double kNameTop = 12.0;
constexpr int kNamePixelSize = 22;
constexpr double kNameLetterSpacing = 0.5;

} // namespace

PlayCanvasSurface::PlayCanvasSurface(PlayProvider& provider, PlayCanvasController& controller, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_controller(controller)
{
    setObjectName(u"PlayCanvasSurface"_s);
    // Without tracking, Qt sends moves only while a button is held; with it the controller also
    // gets hover moves, whose button set is empty.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

void PlayCanvasSurface::setForceShowName(bool force)
{
    if (force != m_forceShowName) {
        m_forceShowName = force;
        update();
    }
}

void PlayCanvasSurface::paintName(QPainter& painter, const QString& name) const
{
    QFont font(u"Helvetica"_s);
    font.setPixelSize(kNamePixelSize);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kNameLetterSpacing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // On a 600 x 400 surface the rectangle starts at (0, 12) and measures 600 x 388. Only the
    // drawn text is upper case; the play's name keeps its spelling.
    painter.drawText(QRectF(0.0, kNameTop, width(), height() - kNameTop), Qt::AlignHCenter | Qt::AlignTop, name.toUpper());
}

void PlayCanvasSurface::paintLayers(QPainter& painter)
{
    const std::optional<Play>& play = m_provider.currentPlay();
    // With no open play nothing is painted, the watermark included.
    if (!play) {
        return;
    }
    const QSizeF canvas = size();
    if ((m_forceShowName || play->showNameOnPlay) && !play->name.isEmpty()) {
        paintName(painter, play->name);
    }

    const bool drawing = m_provider.isDrawing();
    // One reference serves both ends of the range below, so begin and end belong to the same list.
    const QStringList& multiRoutes = m_provider.multiSelectedRouteIds();
    // Points and cursor are passed on only in drawing mode; otherwise the painter gets no value,
    // whatever the provider still holds.
    RoutePainter routes{.routes = play->routes,
                        .selectedRouteId = m_provider.selectedRouteId(),
                        .selectedSegmentIndex = m_provider.selectedSegmentIndex(),
                        .multiSelectedRouteIds = QSet<QString>(multiRoutes.begin(), multiRoutes.end()),
                        .drawingPoints = drawing ? std::optional(m_provider.drawingPoints()) : std::nullopt,
                        .cursorPosition = drawing ? m_provider.cursorPosition() : std::nullopt,
                        .selectedColor = m_provider.selectedColor(),
                        .lineStyle = m_provider.selectedLineStyle(),
                        .drawMode = m_provider.selectedDrawMode(),
                        .isTackle = m_provider.isTackleMode()};
    routes.paint(painter, canvas);

    // Both corners are optional and are dereferenced below, so the flag alone is not enough to
    // paint the rectangle.
    if (m_provider.isBoxSelecting() && m_provider.boxSelectionStart() && m_provider.boxSelectionEnd()) {
        BoxSelectionPainter{*m_provider.boxSelectionStart(), *m_provider.boxSelectionEnd()}.paint(painter, canvas);
    }
    m_controller.elements().paint(painter);
    GridwrightWatermark().paint(painter, canvas);
}

void PlayCanvasSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLayers(painter);
}

void PlayCanvasSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_controller.setCanvasSize(QSizeF(size()));
}

void PlayCanvasSurface::mousePressEvent(QMouseEvent* event)
{
    m_controller.pointerPress(event->position(), event->button(), event->modifiers());
    event->accept();
}

void PlayCanvasSurface::mouseMoveEvent(QMouseEvent* event)
{
    // A move has no single button that caused it, so the held buttons are passed here, where press
    // and release pass the one that changed.
    m_controller.pointerMove(event->position(), event->buttons());
    event->accept();
}

void PlayCanvasSurface::mouseReleaseEvent(QMouseEvent* event)
{
    m_controller.pointerRelease(event->position(), event->button(), event->modifiers());
    event->accept();
}

bool PlayCanvasSurface::event(QEvent* event)
{
    // The window's deactivation reaches every widget in it.
    if (event->type() == QEvent::WindowDeactivate) {
        // Cancels whether or not a gesture is running; the event still goes on to the base class
        // below.
        m_controller.pointerCancel();
    }
    return QWidget::event(event);
}

void PlayCanvasSurface::hideEvent(QHideEvent* event)
{
    m_controller.pointerCancel();
    QWidget::hideEvent(event);
}
