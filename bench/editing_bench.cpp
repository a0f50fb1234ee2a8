// The designer's editing hot paths: ending a 10,000-point freehand stroke (simplification and
// smoothing), one undo snapshot of a full play (22 players, 30 routes) taken by a real edit,
// 1,000 consecutive edits with undo steps followed by undoing every kept state, and one pointer
// update of a group drag of the whole play with a view listening. Anchors, measured in the same
// run: one plain pass of the distance measure over the stroke, Qt's own JSON writer on the same
// play, and the drag's clamped move of the same points in a plain loop.

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/providers/play_provider.h>
#include <app/utils/stroke_simplifier.h>

#include <platform/clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <platform/uuid_source.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStrokePoints = 10'000;
constexpr int kPlayers = 22;
constexpr int kRoutes = 30;
constexpr int kEdits = 1'000;

// A hand-drawn curve: a slow sweep with a small tremor, as a pointer reports it.
QList<QPointF> freehandStroke()
{
    QList<QPointF> points;
    points.reserve(kStrokePoints);
    for (int i = 0; i < kStrokePoints; ++i) {
        const double t = double(i) / (kStrokePoints - 1);
        points.append({0.1 + 0.8 * t + 0.002 * std::sin(i * 0.7), 0.8 - 0.5 * std::sin(3.0 * t) + 0.002 * std::cos(i * 1.3)});
    }
    return points;
}

Play fullPlay(platform::UuidSource& uuids)
{
    Play play(uuids.newUuid(), LocalDateTime::now(platform::Clock::system()));
    play.name = u"Trips Right Mesh"_s;
    play.tags = {PlayTag{u"Red zone"_s, TagColor::red}};
    play.notes.generalNotes = u"Read the safety, then the flat."_s;
    for (int p = 0; p < kPlayers; ++p) {
        play.players.append(Player{.id = uuids.newUuid(),
                                   .position = {0.04 * p + 0.05, p < 11 ? 0.6 : 0.4},
                                   .color = QColor::fromRgba(0xFF1078D2),
                                   .label = u"P%1"_s.arg(p),
                                   .playerPosition = PlayerPosition::receiver,
                                   .isDefender = p >= 11});
    }
    for (int r = 0; r < kRoutes; ++r) {
        PlayRoute route{.id = uuids.newUuid(), .playerId = play.players.at(r % kPlayers).id,
                        .color = QColor::fromRgba(0xFF000000), .strokeWidth = 4.0};
        // A smoothed route of 3 kept corners has 10 points.
        for (int k = 0; k < 10; ++k) {
            route.points.append({0.03 * r + 0.01 * k, 0.6 - 0.03 * k});
        }
        play.routes.append(route);
    }
    play.defenseShapes.append(DefenseShape{.id = uuids.newUuid(), .position = {0.5, 0.3}, .shapeType = ShapeType::zone,
                                           .color = QColor::fromRgba(0xFFE53935), .zoneWidth = 100.0, .zoneHeight = 80.0});
    return play;
}

struct OpenPlay {
    OpenPlay() : provider(preferences, platform::Clock::system(), uuids)
    {
        provider.editor().loadPlay(fullPlay(uuids));
        shapeId = provider.currentPlay()->defenseShapes.at(0).id;
    }

    platform::FakePreferencesStore preferences;
    platform::SequentialUuidSource uuids;
    PlayProvider provider;
    QString shapeId;
};

void BM_EndFreehandStroke10k(benchmark::State& state)
{
    const QList<QPointF> stroke = freehandStroke();
    qsizetype kept = 0;
    qsizetype smoothed = 0;
    for (auto _ : state) {
        const QList<QPointF> simplified = StrokeSimplifier::simplify(stroke, StrokeSimplifier::kFreehandTolerance);
        const QList<QPointF> route = StrokeSimplifier::smoothWithChaikin(simplified);
        kept = simplified.size();
        smoothed = route.size();
        benchmark::DoNotOptimize(route);
    }
    state.counters["kept"] = double(kept);
    state.counters["routePoints"] = double(smoothed);
    state.SetItemsProcessed(state.iterations() * stroke.size());
}
BENCHMARK(BM_EndFreehandStroke10k)->Unit(benchmark::kMicrosecond);

// Anchor: the distance of every point to the stroke's chord, once.
void BM_AnchorOneDistancePass10k(benchmark::State& state)
{
    const QList<QPointF> stroke = freehandStroke();
    for (auto _ : state) {
        double largest = 0.0;
        for (const QPointF& point : stroke) {
            largest = std::max(largest, StrokeSimplifier::perpendicularDistance(point, stroke.first(), stroke.last()));
        }
        benchmark::DoNotOptimize(largest);
    }
    state.SetItemsProcessed(state.iterations() * stroke.size());
}
BENCHMARK(BM_AnchorOneDistancePass10k)->Unit(benchmark::kMicrosecond);

// One edit that records an undo step and changes two numbers: almost all of it is the snapshot.
void BM_UndoSnapshotFullPlay(benchmark::State& state)
{
    OpenPlay open;
    double width = 40;
    for (auto _ : state) {
        width = width >= 200 ? 40 : width + 10;
        open.provider.updateZoneDimensions(open.shapeId, width, 80);
    }
    state.counters["snapshotBytes"] = double(open.provider.undoStack().constLast().toUtf8().size());
}
BENCHMARK(BM_UndoSnapshotFullPlay)->Unit(benchmark::kMicrosecond);

// Anchor: Qt's own JSON writer on the same play.
void BM_AnchorQJsonDocumentFullPlay(benchmark::State& state)
{
    platform::SequentialUuidSource uuids;
    const QJsonDocument document(fullPlay(uuids).toJson());
    for (auto _ : state) {
        const QByteArray text = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_AnchorQJsonDocumentFullPlay)->Unit(benchmark::kMicrosecond);

// 1,000 edits, each with its undo step, then every kept state undone (50).
void BM_ThousandEditsThenUndo(benchmark::State& state)
{
    OpenPlay open;
    const QString playerId = open.provider.currentPlay()->players.at(0).id;
    for (auto _ : state) {
        for (int i = 0; i < kEdits; ++i) {
            open.provider.updateZoneDimensions(open.shapeId, 40 + i % 17, 80);
            open.provider.updatePlayerPosition(playerId, {0.001 * (i % 500), 0.5});
        }
        while (open.provider.canUndo()) {
            open.provider.undo();
        }
    }
    state.counters["undoneStates"] = double(open.provider.redoStack().size());
}
BENCHMARK(BM_ThousandEditsThenUndo)->Unit(benchmark::kMillisecond);

// One pointer update of a group drag that moves every element of the play, as the canvas sends it,
// with a view listening to the provider's change signal.
void BM_GroupDragUpdateFullPlay(benchmark::State& state)
{
    OpenPlay open;
    for (const Player& player : open.provider.currentPlay()->players) {
        open.provider.togglePlayerSelection(player.id);
    }
    for (const PlayRoute& route : open.provider.currentPlay()->routes) {
        open.provider.toggleRouteSelection(route.id);
    }
    qint64 notifications = 0;
    QObject view;
    QObject::connect(&open.provider, &PlayProvider::changed, &view, [&notifications] { ++notifications; });
    open.provider.startGroupDrag({0.5, 0.5});
    int step = 0;
    for (auto _ : state) {
        // Back and forth by a thousandth, so that nothing sticks at an edge.
        open.provider.updateGroupDrag({0.5 + 0.001 * (++step % 2), 0.5});
    }
    open.provider.endGroupDrag();
    state.counters["notifications"] = double(notifications);
}
BENCHMARK(BM_GroupDragUpdateFullPlay)->Unit(benchmark::kMicrosecond);

// Anchor: the same clamped move of the same points in a plain loop.
void BM_AnchorClampedMoveFullPlay(benchmark::State& state)
{
    platform::SequentialUuidSource uuids;
    Play play = fullPlay(uuids);
    const auto clamped = [](QPointF point) {
        return QPointF(std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0));
    };
    int step = 0;
    for (auto _ : state) {
        const QPointF delta((++step % 2) ? 0.001 : -0.001, 0.0);
        for (Player& player : play.players) {
            player.position = clamped(player.position + delta);
        }
        for (PlayRoute& route : play.routes) {
            for (QPointF& point : route.points) {
                point = clamped(point + delta);
            }
        }
        benchmark::DoNotOptimize(play.players.constFirst().position);
    }
}
BENCHMARK(BM_AnchorClampedMoveFullPlay)->Unit(benchmark::kMicrosecond);

} // namespace
