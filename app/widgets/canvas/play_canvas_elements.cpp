/*
 * Keeps one view per player, text label and defense shape of the open play, in the play's order. A
 * sync hands the views fresh inputs and callbacks, reusing those whose element is still there, and
 * drops the rest. Painting goes from players through labels to shapes, and the search for the view
 * under a point runs exactly the other way, so what is drawn on top is hit first. Gestures leave
 * through the stored callbacks, tagged with kind and identifier.
 */
#include "play_canvas_elements.h"

#include <app/providers/play_provider.h>

#include <QPainter>

#include <unordered_map>

PlayCanvasElements::PlayCanvasElements(const platform::Clock& clock, Callbacks callbacks)
    : m_clock(clock), m_callbacks(std::move(callbacks))
{
}

// Rebuilds one list in the order of `elements`, matching old views by identifier. From views A, B
// and elements C, A the result is a new C followed by the old A; B is destroyed with the map when
// the function returns. `makeInputs` runs for every element, `makeView` just for those without a
// view to reuse.
template <typename View, typename Element, typename MakeInputs, typename MakeView>
void PlayCanvasElements::rebuild(std::vector<std::unique_ptr<View>>& views, const QList<Element>& elements,
                                 const MakeInputs& makeInputs, const MakeView& makeView)
{
    std::unordered_map<QString, std::unique_ptr<View>> previous;
    previous.reserve(views.size());
    for (std::unique_ptr<View>& view : views) {
        // If two views share an identifier, the first one enters the map. try_emplace leaves the
        // second unmoved, and the clear() below destroys it.
        previous.try_emplace(view->elementId(), std::move(view));
    }
    views.clear();
    views.reserve(static_cast<std::size_t>(elements.size()));
    for (const Element& element : elements) {
        auto reused = previous.find(element.id);
        // A moved-out entry stays in the map as a null pointer. Testing for it gives a second
        // element with the same identifier a view of its own instead of a null one.
        if (reused != previous.end() && reused->second) {
            // Updating the object in place, instead of replacing it, is what lets a drag in
            // progress carry on.
            reused->second->setInputs(makeInputs(element));
            views.push_back(std::move(reused->second));
        } else {
            views.push_back(makeView(makeInputs(element)));
        }
    }
}

// Brings the three lists in line with the provider. Without a play they are emptied, which
// destroys the views, so this must not run while a view's own callback is still on the stack.
void PlayCanvasElements::sync(const PlayProvider& provider, QSizeF canvas, bool ignorePointer)
{
    const std::optional<Play>& play = provider.currentPlay();
    if (!play) {
        clear();
        return;
    }
    const double w = canvas.width();
    const double h = canvas.height();
    // The stored lambdas outlive this call. Capturing this reference by reference binds them to
    // m_callbacks itself, not to the local name, so they stay valid as long as this object does
    // and is not moved.
    const Callbacks& callbacks = m_callbacks;
    // Callbacks capture the kind and the identifier, never the view: a view may be handed new
    // inputs while its own callback runs.
    const auto tap = [&callbacks](Kind kind, const QString& id) {
        return std::function<void()>([&callbacks, kind, id] { callbacks.tap(kind, id); });
    };
    const auto longPress = [&callbacks](Kind kind, const QString& id) {
        return std::function<void()>([&callbacks, kind, id] { callbacks.longPress(kind, id); });
    };
    const auto dragUpdate = [&callbacks](Kind kind, const QString& id) {
        return std::function<void(QPointF)>([&callbacks, kind, id](QPointF q) { callbacks.dragUpdate(kind, id, q); });
    };
    const auto dragEnd = [&callbacks](Kind kind, const QString& id) {
        return std::function<void()>([&callbacks, kind, id] { callbacks.dragEnd(kind, id); });
    };

    const bool isTackle = provider.isTackleMode();
    // Players alone get a double tap, the tackle flag and the clock. The inputs also point at
    // m_shadows, a member shared by all three kinds, so the views must not outlive this object.
    rebuild(
        m_players, play->players,
        [&](const Player& player) {
            return PlayerWidget::Inputs{
                .player = player,
                .isSelected = provider.selectedPlayerId() == player.id,
                .isMultiSelected = provider.isPlayerMultiSelected(player.id),
                .onTap = tap(Kind::player, player.id),
                .onLongPress = longPress(Kind::player, player.id),
                .onDoubleTap = std::function<void()>([&callbacks, id = player.id] { callbacks.playerDoubleTap(id); }),
                .isTackle = isTackle,
                .ignorePointer = ignorePointer,
                .onDragUpdate = dragUpdate(Kind::player, player.id),
                .onDragEnd = dragEnd(Kind::player, player.id),
                .canvasWidth = w,
                .canvasHeight = h,
                .shadows = &m_shadows};
        },
        [this](PlayerWidget::Inputs inputs) { return std::make_unique<PlayerWidget>(std::move(inputs), m_clock); });
    rebuild(
        m_labels, play->textLabels,
        [&](const TextLabel& label) {
            return TextLabelWidget::Inputs{.textLabel = label,
                                           .isSelected = provider.selectedTextId() == label.id,
                                           .isMultiSelected = provider.isTextMultiSelected(label.id),
                                           .onTap = tap(Kind::text, label.id),
                                           .onLongPress = longPress(Kind::text, label.id),
                                           .ignorePointer = ignorePointer,
                                           .onDragUpdate = dragUpdate(Kind::text, label.id),
                                           .onDragEnd = dragEnd(Kind::text, label.id),
                                           .canvasWidth = w,
                                           .canvasHeight = h,
                                           .shadows = &m_shadows};
        },
        [](TextLabelWidget::Inputs inputs) { return std::make_unique<TextLabelWidget>(std::move(inputs)); });
    // Shapes additionally share m_sprites, again by pointer.
    rebuild(
        m_shapes, play->defenseShapes,
        [&](const DefenseShape& shape) {
            return DefenseShapeWidget::Inputs{.defenseShape = shape,
                                              .isSelected = provider.selectedDefenseId() == shape.id,
                                              .isMultiSelected = provider.isDefenseMultiSelected(shape.id),
                                              .onTap = tap(Kind::defense, shape.id),
                                              .onLongPress = longPress(Kind::defense, shape.id),
                                              .ignorePointer = ignorePointer,
                                              .onDragUpdate = dragUpdate(Kind::defense, shape.id),
                                              .onDragEnd = dragEnd(Kind::defense, shape.id),
                                              .canvasWidth = w,
                                              .canvasHeight = h,
                                              .sprites = &m_sprites,
                                              .shadows = &m_shadows};
        },
        [](DefenseShapeWidget::Inputs inputs) { return std::make_unique<DefenseShapeWidget>(std::move(inputs)); });
}

// Destroys the views, so pointers obtained from find() dangle afterwards. The shared shadows and
// sprites are kept.
void PlayCanvasElements::clear()
{
    m_players.clear();
    m_labels.clear();
    m_shapes.clear();
}

// Returns a kind and an identifier instead of a pointer, so the answer can be held across a
// rebuild and resolved later with find().
std::optional<PlayCanvasElements::Found> PlayCanvasElements::viewAt(QPointF canvasPoint) const
{
    const auto topmost = [canvasPoint](const auto& views) -> const PlayElementView* {
        // Walks backwards because later views are painted over earlier ones: where labels A and B
        // overlap, in that order, B is found.
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            if ((*it)->hitTest(canvasPoint)) {
                return it->get();
            }
        }
        return nullptr;
    };
    if (const PlayElementView* view = topmost(m_shapes)) {
        return Found{Kind::defense, view->elementId()};
    }
    if (const PlayElementView* view = topmost(m_labels)) {
        return Found{Kind::text, view->elementId()};
    }
    if (const PlayElementView* view = topmost(m_players)) {
        return Found{Kind::player, view->elementId()};
    }
    return std::nullopt;
}

// The pointer is owned by this object and holds until a sync drops the view or clear() runs. The
// method is const yet hands out a view that can be changed, since a const unique_ptr does not make
// its object const.
PlayElementView* PlayCanvasElements::find(Kind kind, const QString& id) const
{
    const auto search = [&id](const auto& views) -> PlayElementView* {
        for (const auto& view : views) {
            if (view->elementId() == id) {
                return view.get();
            }
        }
        return nullptr;
    };
    switch (kind) {
    case Kind::player:
        return search(m_players);
    case Kind::text:
        return search(m_labels);
    case Kind::defense:
        return search(m_shapes);
    }
    return nullptr;
}

// This order decides what covers what; changing it means changing the order of the searches in
// viewAt() as well, or clicks would reach a covered view.
void PlayCanvasElements::paint(QPainter& painter) const
{
    for (const auto& view : m_players) {
        view->paint(painter);
    }
    for (const auto& view : m_labels) {
        view->paint(painter);
    }
    for (const auto& view : m_shapes) {
        view->paint(painter);
    }
}
