// Printing the wristband sheet. The print screen's preview rebuilds the sheet after every change
// of selection or option, so the figure is buildPlaybookPdf of 24 dense plays (12 players, 10
// routes of every style and end mark, 4 defensive shapes and 3 labels each) at 100 % (3 pages of 3
// copies, 72 diagrams): aim under 50 ms. Its anchors, from the same run: the sheet of no plays (one
// page of empty card grids: the writer's fixed cost) and the same 24 plays painted as thumbnails at
// cell size into an image.

#include <app/controllers/playbook/print_playbook_controller.h>
#include <app/models/json_codec.h>
#include <app/providers/play_provider.h>
#include <app/render/pdf/pdf_builder.h>
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/render/thumbnail_painter.h>
#include <app/services/preview_document.h>
#include <app/widgets/desktop_print_service.h>

#include <platform/uuid_source.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPlays = 24;
// A wristband cell at 100 %: 81 x 66.24 points.
constexpr QSize kCell(81, 66);

// Play i: twelve labelled players, ten routes through every line style and end mark (one with
// per-segment styles, tips and colours), four shapes and three labels, nudged by i.
Play densePlay(int i)
{
    Play play(QStringLiteral("dense-%1").arg(i), LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    play.name = QStringLiteral("Trips Right Slant Wheel %1").arg(i + 1);
    play.isTackle = i % 2 == 1;
    play.tags = {PlayTag{QStringLiteral("tag"), static_cast<TagColor>(i % 6)}};
    const double nudge = 0.002 * i;
    const QRgb colors[] = {0xFF2196F3, 0xFFF44336, 0xFF4CAF50, 0xFF9C27B0, 0xFF000000, 0xFFFFEB3B};
    const QString labels[] = {QStringLiteral("QB"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                              QStringLiteral("H"), QStringLiteral("RB")};
    for (int p = 0; p < 12; ++p) {
        play.players.append(Player{.id = QStringLiteral("p%1").arg(p),
                                   .position = {0.08 + 0.075 * p + nudge, p < 6 ? 0.7 : 0.3},
                                   .color = QColor::fromRgba(colors[p % 6]),
                                   .label = labels[p % 6],
                                   .shape = static_cast<PlayerShape>(p % 4)});
    }
    const LineStyle styles[] = {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly};
    const LineTip tips[] = {LineTip::arrow, LineTip::block, LineTip::none};
    for (int r = 0; r < 10; ++r) {
        const QPointF from = play.players[r].position;
        PlayRoute route{.id = QStringLiteral("r%1").arg(r),
                        .playerId = play.players[r].id,
                        .points = {from, from + QPointF(0.02, -0.2), from + QPointF(0.15, -0.3), from + QPointF(0.1, -0.45)},
                        .color = QColor::fromRgba(colors[r % 6]),
                        .lineStyle = styles[r % 3],
                        .lineTip = tips[(r / 3) % 3],
                        .strokeWidth = 3.0};
        if (r == 9) {
            route.segmentStyles = QList<LineStyle>{LineStyle::squiggly, LineStyle::dashed, LineStyle::solid};
            route.segmentTips = QList<std::optional<LineTip>>{LineTip::block, std::nullopt, LineTip::arrow};
            route.segmentColors = QList<std::optional<QColor>>{QColor::fromRgba(0xFFFF9800), std::nullopt, QColor::fromRgba(0xFFF44336)};
        }
        play.routes.append(route);
    }
    const ShapeType shapes[] = {ShapeType::circle, ShapeType::triangle, ShapeType::square, ShapeType::zone};
    for (int s = 0; s < 4; ++s) {
        play.defenseShapes.append(DefenseShape{.id = QStringLiteral("s%1").arg(s),
                                               .position = {0.2 + 0.2 * s, 0.12 + nudge},
                                               .shapeType = shapes[s],
                                               .color = QColor::fromRgba(colors[s]),
                                               .size = 36.0,
                                               .zoneWidth = s == 3 ? std::optional<double>(120.0) : std::nullopt});
    }
    for (int t = 0; t < 3; ++t) {
        play.textLabels.append(TextLabel{.id = QStringLiteral("t%1").arg(t),
                                         .text = QStringLiteral("COVER %1").arg(t + 1),
                                         .position = {0.05 + 0.3 * t, 0.9},
                                         .color = Qt::black,
                                         .fontSize = 16.0});
    }
    return play;
}

QList<Play> densePlays()
{
    QList<Play> plays;
    for (int i = 0; i < kPlays; ++i) {
        plays.append(densePlay(i));
    }
    return plays;
}

void BM_WristbandSheet24DensePlays(benchmark::State& state)
{
    const PdfFonts fonts;
    const QList<Play> plays = densePlays();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const PdfResult sheet = PlaybookPdfService::buildPlaybookPdf(fonts, plays, {});
        bytes = sheet.bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_WristbandSheet24DensePlays)->Unit(benchmark::kMillisecond);

void BM_WristbandSheetAnchorEmpty(benchmark::State& state)
{
    const PdfFonts fonts;
    for (auto _ : state) {
        const PdfResult sheet = PlaybookPdfService::buildPlaybookPdf(fonts, {}, {});
        benchmark::DoNotOptimize(sheet.bytes().size());
    }
}
BENCHMARK(BM_WristbandSheetAnchorEmpty)->Unit(benchmark::kMillisecond);

void BM_WristbandAnchorThumbnails24AtCellSize(benchmark::State& state)
{
    const QList<Play> plays = densePlays();
    QImage target(kCell, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const Play& play : plays) {
            target.fill(Qt::white);
            QPainter painter(&target);
            ThumbnailPainter{play, FieldMode::defaultMode}.paint(painter, QSizeF(kCell));
        }
    }
}
BENCHMARK(BM_WristbandAnchorThumbnails24AtCellSize)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The playbook PDF ---------------------------------------------------------------------------
// A 200-play book beside the 1-play book: the cost and size of an added play page (header, diagram,
// notes rail, assignments, notes box, footer). Anchor from the same run: drawDiagram of the same
// 200 plays on bare pages. Aims: time per added page at most 1.5 x the bare diagram's, at most
// 20 kB per added page, and no event-loop stall of 50 ms or more while a book is built (the longest
// gap between turns of a 0 ms timer is reported as stallMs).

namespace {

constexpr int kBookPlays = 200;

Play bookPlay(int i)
{
    Play play = densePlay(i % kPlays);
    play.id = QStringLiteral("book-%1").arg(i);
    play.groupId = QStringLiteral("all");
    play.notes.conceptFamily = QStringLiteral("Spacing");
    play.notes.formation = QStringLiteral("Trips Right");
    play.notes.progression = QStringLiteral("Flat, curl, post");
    play.notes.generalNotes = QStringLiteral("Read the flat defender; if he widens, hit the curl.\nHot: fade.");
    play.notes.positionNotes = {{QStringLiteral("QB"), QStringLiteral("Three-step drop")},
                                {QStringLiteral("X"), QStringLiteral("Post at 12")}};
    return play;
}

PdfBuilder::Book book(int plays)
{
    PdfBuilder::Book result;
    PlayGroup all;
    all.id = QStringLiteral("all");
    all.name = QStringLiteral("All plays");
    for (int i = 0; i < plays; ++i) {
        result.plays.append(bookPlay(i));
        all.playIds.append(result.plays.last().id);
    }
    result.folders = {all};
    result.name = QStringLiteral("Benchmark Book");
    result.selectedFolderIds = {all.id};
    return result;
}

void runBook(benchmark::State& state, int plays)
{
    const PdfFonts fonts;
    const PdfBuilder::Faces faces = PdfBuilder::Faces::fromSystem(fonts);
    const PdfBuilder::Book pages = book(plays);
    PdfBuilder::Options options;
    options.generatedOn = QDate(2025, 3, 15);
    options.footerSiteAddress = QStringLiteral("gridwright.test");
    qsizetype bytes = 0;
    qint64 longestStall = 0;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTurn.elapsed());
        sinceTurn.restart();
    });
    for (auto _ : state) {
        sinceTurn.start();
        turns.start();
        const QByteArray pdf = QCoro::waitFor(PdfBuilder::build(faces, pages, options));
        turns.stop();
        bytes = pdf.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["stallMs"] = static_cast<double>(longestStall);
}

void BM_Book200Plays(benchmark::State& state)
{
    runBook(state, kBookPlays);
}
BENCHMARK(BM_Book200Plays)->Unit(benchmark::kMillisecond);

void BM_BookAnchor1Play(benchmark::State& state)
{
    runBook(state, 1);
}
BENCHMARK(BM_BookAnchor1Play)->Unit(benchmark::kMillisecond);

void BM_BookAnchorBareDiagrams200(benchmark::State& state)
{
    const PdfFonts fonts;
    QList<Play> plays;
    for (int i = 0; i < kBookPlays; ++i) {
        plays.append(bookPlay(i));
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        PdfDocument document;
        for (const Play& play : plays) {
            PdfCanvas& canvas = document.newPage();
            PlaybookPdfService::drawDiagram(canvas, play, fonts.robotoBold(), fonts.robotoRegular(),
                                            QRectF(10.0, 332.84, 469.6, 469.6 / 1.275));
        }
        bytes = document.finish().bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_BookAnchorBareDiagrams200)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The print screen's preview -----------------------------------------------------------------
// A selection change with 24 dense plays selected (one play swapped for another) to the preview's
// shown pages painted (the sheet's PDF made a page per event-loop turn, then the pages a 1000-pixel
// tall preview shows drawn at the preview's scale by the sheet's page drawing, as the screen's page
// views draw them when painted), beside building the same sheet's bytes alone (bytesOnlyMedianMs).
// Goal: at most 2 x, and no stall of the window of 50 ms or more (stallMs while the sheet is made,
// paintMs for the shown pages' paint). (Rendering the PDF's pages with QtPdf cost 0.5 to 0.7 s a
// page.)

namespace {

struct PreviewBook {
    PreviewBook()
    {
        QList<Play> plays = densePlays();
        Play extra = densePlay(kPlays);
        extra.id = QStringLiteral("dense-extra");
        plays.append(extra);
        for (Play& play : plays) {
            play.isTackle = false;
        }
        preferences.put(QStringLiteral("plays"), QString::fromUtf8(encodeJsonList(plays)));
        provider = std::make_unique<PlayProvider>(preferences, clock, uuids);
        QCoro::waitFor(provider->init());
    }

    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
};

// Renders the pages whose top lies within the first 1000 pixels of the preview's column (pages
// stacked 12 pixels apart), as painting the screen's page views does; answers how many.
int paintShownPages(const PrintPlaybookController::Preview& preview)
{
    constexpr int kShownHeight = 1000;
    constexpr int kSpacing = 12;
    int top = 0;
    int painted = 0;
    for (int page = 0; page < preview.pageCount() && top < kShownHeight; ++page) {
        const QSize pixels = PreviewDocument::pixelsOf(preview.document->pagePointSize(page),
                                                       PrintPlaybookController::kPreviewScale);
        benchmark::DoNotOptimize(preview.document->renderPage(page, pixels).constBits());
        top += pixels.height() + kSpacing;
        ++painted;
    }
    return painted;
}

void BM_PreviewSelectionChange24Plays(benchmark::State& state)
{
    PreviewBook book;
    DesktopPrintService print(nullptr, QString());
    PrintPlaybookController controller(book.provider->library(AppMode::flag), book.preferences, print);
    QCoro::waitFor(controller.loadOptions());
    const QList<Play> plays = controller.sourcePlays();
    for (qsizetype i = 0; i < kPlays; ++i) {
        controller.togglePlay(plays.at(i));
    }
    QEventLoop loop;
    QObject::connect(&controller, &PrintPlaybookController::previewChanged, &loop, [&] {
        if (!controller.preview().building) {
            loop.quit();
        }
    });
    loop.exec();
    bool swapped = false;
    // The longest gap between turns of a 0 ms timer while the sheet is made, and the longest paint
    // of the shown pages (one paint of the screen draws them all): the window's longest stall.
    qint64 longestStall = 0;
    qint64 longestPaint = 0;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTurn.elapsed());
        sinceTurn.restart();
    });
    for (auto _ : state) {
        // Play 1 leaves and the extra play comes, or back: 24 plays either way.
        controller.togglePlay(swapped ? plays.at(kPlays) : plays.at(0));
        controller.togglePlay(swapped ? plays.at(0) : plays.at(kPlays));
        swapped = !swapped;
        sinceTurn.start();
        turns.start();
        loop.exec();
        turns.stop();
        QElapsedTimer painting;
        painting.start();
        benchmark::DoNotOptimize(paintShownPages(controller.preview()));
        longestPaint = std::max(longestPaint, painting.elapsed());
    }
    state.counters["pages"] = static_cast<double>(controller.preview().pageCount());
    state.counters["stallMs"] = static_cast<double>(longestStall);
    state.counters["paintMs"] = static_cast<double>(longestPaint);
    // The anchor: the same selection's sheet bytes alone, in this run.
    const PdfFonts fonts;
    std::vector<double> bytesOnlyMs;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        const PdfResult sheet = PlaybookPdfService::buildPlaybookPdf(fonts, controller.selection(), {});
        benchmark::DoNotOptimize(sheet.bytes().size());
        bytesOnlyMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(bytesOnlyMs.begin(), bytesOnlyMs.end());
    state.counters["bytesOnlyMedianMs"] = bytesOnlyMs.at(bytesOnlyMs.size() / 2);
    if (!controller.preview().error.isEmpty()) {
        state.SkipWithError(controller.preview().error.toStdString().c_str());
    }
}
BENCHMARK(BM_PreviewSelectionChange24Plays)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
