/*
 * Decides what the route editor shows and turns its controls into provider calls. The snapshot is
 * built in steps that rest on one another: the routes, the title, the current values, then the
 * anchor. The choose functions do not use it; they read the selection again when called and test
 * for a segment first, then for a selection of routes only, and otherwise act on the single
 * selection.
 */
#include "mini_route_editor_model.h"

#include <app/providers/play_provider.h>
#include <app/render/mini_editor_placement.h>

using namespace Qt::StringLiterals;

namespace {

bool multiSelectionEmpty(const PlayProvider& provider)
{
    return provider.multiSelectedPlayerIds().isEmpty() && provider.multiSelectedRouteIds().isEmpty()
           && provider.multiSelectedTextIds().isEmpty() && provider.multiSelectedDefenseIds().isEmpty();
}

// The one value every route shares, or none.
template <typename T, typename Get>
std::optional<T> common(const QList<PlayRoute>& routes, Get get)
{
    // The first route only sets the value, and a later one that differs ends the search. Solid,
    // solid, dashed gives none, solid twice gives solid, and an empty list gives none.
    std::optional<T> value;
    for (const PlayRoute& route : routes) {
        const T v = get(route);
        if (value && *value != v) {
            return std::nullopt;
        }
        value = v;
    }
    return value;
}

} // namespace

std::optional<MiniRouteEditorModel> MiniRouteEditorModel::from(const PlayProvider& provider, int windowWidth)
{
    const std::optional<Play>& play = provider.currentPlay();
    // The bound itself is excluded: a window of 900 px shows nothing, one of 901 px can show the
    // editor.
    if (windowWidth <= kMinWindowWidth || !play) {
        return std::nullopt;
    }
    MiniRouteEditorModel model;
    if (provider.hasOnlyRoutesSelected()) {
        model.fromMultiSelection = true;
        model.routes = provider.selectedRoutes();
    } else if (provider.selectedRouteId() && multiSelectionEmpty(provider)) {
        for (const PlayRoute& route : play->routes) {
            // The selected id may name no route of the play; the list then stays empty and the
            // result below is none.
            if (route.id == *provider.selectedRouteId()) {
                model.routes.append(route);
                break;
            }
        }
    }
    if (model.routes.isEmpty()) {
        return std::nullopt;
    }
    model.segmentIndex = provider.selectedSegmentIndex();

    const qsizetype count = model.routes.size();
    if (model.segmentIndex) {
        model.title = u"Segment"_s;
    } else {
        // Three routes give "Routes (3)", a single one plain "Route".
        model.title = count == 1 ? u"Route"_s : u"Route"_s + u"s ("_s + QString::number(count) + u")"_s;
    }

    // A segment's values can be read only from a single route. With a segment index and several
    // routes neither branch runs, and nothing is marked.
    if (model.segmentIndex && count == 1) {
        const PlayRoute& route = model.routes.constFirst();
        const int i = *model.segmentIndex;
        // The list of segment styles may be absent or shorter than the route, so the index is
        // checked first; outside it the route's own style counts.
        model.currentStyle = route.segmentStyles && i >= 0 && i < route.segmentStyles->size() ? route.segmentStyles->at(i) : route.lineStyle;
        if (route.segmentTips && i >= 0 && i < route.segmentTips->size()) {
            // An entry without a value means no end mark, and does not fall back to the route's.
            model.currentTip = route.segmentTips->at(i).value_or(LineTip::none);
        } else if (i == route.points.size() - 2) {
            // Without an entry the route's end mark belongs to its last segment. Four points make
            // three segments, so index 2 shows it, while 0 and 1 show none.
            model.currentTip = route.lineTip;
        } else {
            model.currentTip = LineTip::none;
        }
        // Here an entry without a value does fall back to the route, unlike the end mark above.
        const bool ownColor = route.segmentColors && i >= 0 && i < route.segmentColors->size() && route.segmentColors->at(i).has_value();
        model.currentColor = ownColor ? route.segmentColors->at(i)->rgba() : route.color.rgba();
    } else if (!model.segmentIndex) {
        model.currentStyle = common<LineStyle>(model.routes, [](const PlayRoute& r) { return r.lineStyle; });
        model.currentTip = common<LineTip>(model.routes, [](const PlayRoute& r) { return r.lineTip; });
        // Only a single route marks a colour; several mark none, even when they share one.
        if (count == 1) {
            model.currentColor = model.routes.constFirst().color.rgba();
        }
    }

    if (!model.fromMultiSelection) {
        // The list is not empty here, as that case has already returned, and outside a
        // multi-selection it holds exactly one route.
        model.anchor = MiniEditorPlacement::routeAnchor(model.routes.constFirst(), model.segmentIndex, provider.clickPosition());
    }
    return model;
}

void MiniRouteEditorModel::chooseColor(PlayProvider& provider, const QColor& color)
{
    if (const std::optional<int> segment = provider.selectedSegmentIndex()) {
        provider.updateSegmentColor(*segment, color);
    } else if (provider.hasOnlyRoutesSelected()) {
        provider.updateSelectedWidgetsColor(color);
    } else {
        provider.setSelectedColor(color);
    }
}

void MiniRouteEditorModel::chooseStyle(PlayProvider& provider, LineStyle style)
{
    if (const std::optional<int> segment = provider.selectedSegmentIndex()) {
        provider.updateSegmentStyle(*segment, style);
        provider.setSelectedLineStyle(style);
    } else if (provider.hasOnlyRoutesSelected()) {
        provider.updateSelectedRoutesStyle(style);
    } else {
        provider.setSelectedLineStyle(style);
    }
}

void MiniRouteEditorModel::chooseTip(PlayProvider& provider, LineTip tip)
{
    if (const std::optional<int> segment = provider.selectedSegmentIndex()) {
        provider.updateSegmentTip(*segment, tip);
    } else if (provider.hasOnlyRoutesSelected()) {
        provider.updateSelectedRoutesTip(tip);
    } else {
        provider.setSelectedLineTip(tip);
    }
}

void MiniRouteEditorModel::close(PlayProvider& provider)
{
    // The two kinds of selection are emptied by different calls, so the kind is settled first.
    if (provider.hasOnlyRoutesSelected()) {
        provider.clearMultiSelection();
    } else {
        provider.clearSelection();
    }
}

void MiniRouteEditorModel::remove(PlayProvider& provider)
{
    provider.deleteSelected();
}
