#pragma once

#include <app/render/box_shadow_cache.h>
#include <app/render/defense_shape_widget.h>
#include <app/render/player_widget.h>
#include <app/render/sprite_cache.h>
#include <app/render/text_label_widget.h>

#include <platform/clock.h>

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PlayProvider;
class QPainter;

// The element views of the canvas: one PlayerWidget per player, one TextLabelWidget per text label
// and one DefenseShapeWidget per defense shape of the open play, each list in the play's order and
// painted in that order (shapes above labels above players).
//
// sync() rebuilds the lists from the play and the selection, but keeps each view object by its
// element's identifier and hands it its new inputs, so a drag in progress and a player's pending
// double tap survive every rebuild. Views of elements that left the play are dropped. The views'
// callbacks report the element's kind and identifier.
class PlayCanvasElements {
public:
    enum class Kind { player, text, defense };

    struct Callbacks {
        std::function<void(Kind, const QString&)> tap;
        std::function<void(Kind, const QString&)> longPress;
        std::function<void(const QString&)> playerDoubleTap;
        std::function<void(Kind, const QString&, QPointF)> dragUpdate;
        std::function<void(Kind, const QString&)> dragEnd;
    };

    explicit PlayCanvasElements(const platform::Clock& clock, Callbacks callbacks);

    // `ignorePointer` is true while route-drawing mode holds.
    void sync(const PlayProvider& provider, QSizeF canvas, bool ignorePointer);
    void clear();

    struct Found {
        Kind kind = Kind::player;
        QString id;
    };
    // The topmost view at the pixel that takes the pointer (shapes first, then labels, then
    // players, each list from its end), if any.
    std::optional<Found> viewAt(QPointF canvasPoint) const;
    PlayElementView* find(Kind kind, const QString& id) const;

    void paint(QPainter& painter) const;

    const std::vector<std::unique_ptr<PlayerWidget>>& players() const { return m_players; }
    const std::vector<std::unique_ptr<TextLabelWidget>>& labels() const { return m_labels; }
    const std::vector<std::unique_ptr<DefenseShapeWidget>>& shapes() const { return m_shapes; }

private:
    // Rebuilds one list: a view per element, reusing the view of the same identifier; `makeView`
    // makes a view from inputs.
    template <typename View, typename Element, typename MakeInputs, typename MakeView>
    static void rebuild(std::vector<std::unique_ptr<View>>& views, const QList<Element>& elements, const MakeInputs& makeInputs,
                        const MakeView& makeView);

    const platform::Clock& m_clock;
    Callbacks m_callbacks;
    std::vector<std::unique_ptr<PlayerWidget>> m_players;
    std::vector<std::unique_ptr<TextLabelWidget>> m_labels;
    // The pictures of the shapes and of the shadows and glows, kept across the repaints of a drag.
    SpriteCache m_sprites;
    BoxShadowCache m_shadows;
    std::vector<std::unique_ptr<DefenseShapeWidget>> m_shapes;
};
