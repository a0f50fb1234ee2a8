#pragma once

#include <app/widgets/canvas/canvas_gesture_recognizer.h>
#include <app/widgets/canvas/play_canvas_elements.h>

#include <platform/clock.h>

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PlayProvider;
class TimerSource;

// The decisions of the play canvas, kept apart from its widget so that tests drive them without a
// window: which gesture reaches which element view or canvas handler, and which editing operation
// of PlayProvider each one calls. It keeps no play state: everything comes from the provider.
//
// Pointer events (in canvas pixels, the canvas being W x H) go through a CanvasGestureRecognizer.
// A gesture belongs to the element view under the press (the topmost of them) unless route-drawing
// mode holds (a play that is not a formation with the drawRoute tool), in which case every gesture
// belongs to the canvas so that a stroke can start on and pass over players. Element views get
// taps, long presses and drags; the canvas gets taps (after the double-tap test), drags (selection
// rectangle or stroke) and hover. A right click always goes to the canvas.
//
// The double tap of the canvas: two taps at most 300 ms apart on the injected monotonic clock and
// less than 30 px apart select the route segment within 20 px of the second tap and switch to the
// select tool.
//
// The element views are rebuilt lazily: invalidate() (on every change of the provider) only marks
// them stale, and they are rebuilt before the next pointer event or paint, never from inside a
// callback of a view that is still running. A view is kept across rebuilds, so a drag survives them.
class PlayCanvasController {
public:
    using Kind = PlayCanvasElements::Kind;

    static constexpr qint64 kDoubleTapMs = 300;
    static constexpr double kDoubleTapDistancePx = 30.0;

    PlayCanvasController(PlayProvider& provider, const platform::Clock& clock, std::unique_ptr<TimerSource> longPressTimer,
                         int longPressMs);
    ~PlayCanvasController();

    PlayCanvasController(const PlayCanvasController&) = delete;
    PlayCanvasController& operator=(const PlayCanvasController&) = delete;

    // The canvas' size in pixels, W x H.
    void setCanvasSize(QSizeF size);
    QSizeF canvasSize() const { return m_canvas; }
    // Called with the normalised point of an addText tap; the widget asks for the text there.
    void setTextRequestHandler(std::function<void(QPointF)> handler) { m_textRequest = std::move(handler); }

    // The provider changed: the element views are rebuilt before they are next used.
    void invalidate() { m_stale = true; }
    // The element views, rebuilt first when stale.
    const PlayCanvasElements& elements();

    bool hasPlay() const;
    bool isFormation() const;
    bool isRouteDrawingMode() const;

    // ---- Pointer input from the widget ----
    void pointerPress(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void pointerMove(QPointF position, Qt::MouseButtons buttons);
    void pointerRelease(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // The canvas lost the pointer (focus or window gone, hidden): a drag ends as it does on release.
    void pointerCancel();
    bool isGestureActive() const { return m_recognizer.isPressed(); }

    // ---- The canvas' gesture handlers ----
    void tapDown(QPointF pixel);
    void tap();
    void secondaryTap(QPointF pixel);
    void panStart(QPointF pixel);
    void panUpdate(QPointF pixel);
    void panEnd();
    void hover(QPointF pixel);

    // ---- The element views' gestures ----
    void elementTap(Kind kind, const QString& id, Qt::KeyboardModifiers modifiers);
    void elementLongPress(Kind kind, const QString& id);
    void elementDoubleTap(const QString& playerId);
    // `proposed` is the element's new normalised position (within 0..1).
    void elementDragUpdate(Kind kind, const QString& id, QPointF proposed);
    void elementDragEnd();

    // The double-tap memory.
    const std::optional<QPointF>& lastTapDownPosition() const { return m_lastTapDownPosition; }
    const std::optional<QPointF>& lastTapPosition() const { return m_lastTapPosition; }
    const std::optional<qint64>& lastTapTime() const { return m_lastTapTime; }

private:
    // Who the gesture in progress belongs to.
    struct Target {
        bool isCanvas = true;
        Kind kind = Kind::player;
        QString id;
    };

    CanvasGestureRecognizer::Handlers recognizerHandlers();
    PlayCanvasElements::Callbacks elementCallbacks();
    void handleTap(QPointF pixel);
    void elementPick(QPointF pixel, QPointF point);
    void eraserPick(QPointF pixel);
    // The kind's multi-selection toggle.
    void toggle(Kind kind, const QString& id);
    QPointF normalised(QPointF pixel) const;
    std::optional<QPointF> elementPosition(Kind kind, const QString& id) const;
    PlayElementView* targetView();

    void onDown(QPointF position);
    void onTap(QPointF position, Qt::KeyboardModifiers modifiers);
    bool onLongPress(QPointF position);
    void onDragStart(QPointF position);
    void onDragUpdate(QPointF position);
    void onDragEnd();

    PlayProvider& m_provider;
    const platform::Clock& m_clock;
    QSizeF m_canvas;
    std::function<void(QPointF)> m_textRequest;
    PlayCanvasElements m_elements;
    bool m_stale = true;
    CanvasGestureRecognizer m_recognizer;
    Target m_target;
    Qt::KeyboardModifiers m_tapModifiers;

    std::optional<QPointF> m_lastTapDownPosition;
    std::optional<QPointF> m_lastTapPosition;
    std::optional<qint64> m_lastTapTime;
};
