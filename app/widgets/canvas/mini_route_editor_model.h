#pragma once

#include <app/models/play_enums.h>
#include <app/models/play_route.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class PlayProvider;

// What the floating route editor shows and what its controls do, decided from the provider alone.
//
// It shows in a window wider than 900 px when only routes are multi-selected (it then edits those
// routes through the multi-route operations and stands at the bottom), or when a route is
// single-selected and nothing is multi-selected (it then edits that route, or the selected segment
// of it, and stands near it). It shows nothing when no listed route exists.
struct MiniRouteEditorModel {
    static constexpr int kMinWindowWidth = 900;

    // The routes edited, in the play's order.
    QList<PlayRoute> routes;
    // The routes come from the multi-selection (only routes in it).
    bool fromMultiSelection = false;
    std::optional<int> segmentIndex;
    QString title;
    // The values the pills and dots mark; none when they differ or do not apply.
    std::optional<LineStyle> currentStyle;
    std::optional<LineTip> currentTip;
    std::optional<QRgb> currentColor;
    // Where the card is anchored (normalised), for a single route; none for bottom placement.
    std::optional<QPointF> anchor;

    static std::optional<MiniRouteEditorModel> from(const PlayProvider& provider, int windowWidth);

    // The controls. Each reads the provider's selection at the time it is used.
    static void chooseColor(PlayProvider& provider, const QColor& color);
    static void chooseStyle(PlayProvider& provider, LineStyle style);
    static void chooseTip(PlayProvider& provider, LineTip tip);
    static void close(PlayProvider& provider);
    static void remove(PlayProvider& provider);
};
