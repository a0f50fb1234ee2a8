// Opening the wristband print screen from the playbook, timed as the coach waits: a book of 200
// or 2,000 plays (20 players and 10 routes each) on the flag playbook screen in a 1280 x 800
// window, the overflow menu open; the clock starts at the click on its "Print" item and stops at
// the first frame in which the first card of the picker shows its thumbnail: drawn pixels of a
// play inside that card's thumbnail box, read from what the window has put on screen (its backing
// store, as the screen shows it), never from a render made for the purpose. The frame it stopped
// at is kept as a picture (GRIDWRIGHT_BENCH_PICTURES, else gridwright-bench-pictures in the
// temporary folder), the card marked in red. Thumbnails start cold every time.
// Goal: within 150 ms at 2,000 plays, and no turn of the event loop over 16.7 ms meanwhile
// (longest_turn_ms).
//
// Anchor, measured in the same iterations (interleaved with the product): a QListView in icon mode
// of the same size and place over the same plays (five cards a row), whose delegate paints each
// visible card's thumbnail with the same painter into the same pixmap cache, from its creation to
// the same detector's frame.

#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/print_playbook_screen.h>
#include <app/services/firebase_service.h>
#include <app/services/print_service.h>
#include <app/render/thumbnail_painter.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/shared_print_service.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_book.h>
#include <bench/support/bench_frames.h>
#include <bench/support/bench_playbook_window.h>
#include <bench/support/bench_window.h>
#include <platform/cloud_app.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using bench_frames::click;
using bench_frames::keepPicture;
using bench_frames::picturesFolder;
using bench_frames::shown;
using bench_frames::untilShown;

constexpr QSize kBenchWindow(1280, 800);
constexpr int kColumns = 5;

class NoPrinting : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QString, QByteArray) override { co_return PrintOutcome{}; }
    QCoro::Task<PrintOutcome> savePdf(QString, QByteArray) override { co_return PrintOutcome{}; }
};

// The thumbnail box of the first card of a five-a-row grid of 2:1 cards whose top left is `grid`
// (window coordinates) and width `width`: the card's top part, its border, padding and the name
// row left out.
QRect firstThumbnailBox(QRect grid)
{
    const int card = grid.width() / kColumns - 8;
    return QRect(grid.left() + 10, grid.top() + 10, card - 20, std::max(0, card / 2 - 40));
}

// Whether the box holds a drawn play: field background for most of it, and a few dozen pixels of
// drawing (players, routes) that stand out from it.
bool showsThumbnail(const QImage& image, const QRect& box)
{
    const QColor field = PlayThumbnail::backgroundColor(FieldMode::defaultMode);
    int background = 0;
    int drawn = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb px = line[x];
            const int distance = std::abs(qRed(px) - field.red()) + std::abs(qGreen(px) - field.green()) + std::abs(qBlue(px) - field.blue());
            if (distance < 12) {
                ++background;
            } else if (distance > 120) {
                ++drawn;
            }
        }
    }
    const int area = inside.width() * inside.height();
    return area > 0 && background * 2 > area && drawn >= 30;
}

// The flag playbook screen over a stored book, in a shown window with the providers it reads.
struct PrintBench : bench_playbook_window::PlaybookWindow {
    explicit PrintBench(int plays)
        : PlaybookWindow(kBenchWindow, QString::fromUtf8(platform::jsonListText(bench_book::bookElementsOf(plays))))
    {
        print = std::make_unique<SharedPrintService>(std::make_unique<NoPrinting>());
        registry.provide<SharedPrintService>(print.get());
        playbook = pushPlaybook();
        bench_window::spinUntil([] { return false; }, 500);
    }

    // Opens the overflow menu; answers the centre of its "Print" item in the menu's panel.
    std::optional<std::pair<QWidget*, QPoint>> openMenu()
    {
        auto* more = playbook->findChild<QWidget*>(u"overflowButton"_s);
        if (more == nullptr) {
            return std::nullopt;
        }
        // The menus of earlier iterations are gone first.
        bench_window::drainEvents();
        click(more, more->rect().center());
        // The open menu, settled (its opening played), once it is there.
        const auto openOne = [this]() -> PopupMenu* {
            for (PopupMenu* shown : window->findChildren<PopupMenu*>()) {
                if (shown->isVisible()) {
                    return shown;
                }
            }
            return nullptr;
        };
        if (!bench_window::spinUntil([&] { return openOne() != nullptr; }, 5000)) {
            return std::nullopt;
        }
        bench_window::spinUntil([] { return false; }, 300);
        PopupMenu* menu = openOne();
        if (menu == nullptr) {
            return std::nullopt;
        }
        for (int i = 0; i < menu->items().size(); ++i) {
            if (menu->items().at(i).text == u"Print"_s) {
                return std::pair{menu->panel(), menu->itemRect(i).center()};
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<SharedPrintService> print;
    PlaybookScreen* playbook = nullptr;
};

// The anchor's cards: the thumbnail above the name, painted with the same painter and cache.
class AnchorCardDelegate : public QStyledItemDelegate {
public:
    AnchorCardDelegate(const QList<Play>& plays, QObject* parent) : QStyledItemDelegate(parent), m_plays(plays) {}
    QSize cell;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect card = option.rect.adjusted(4, 4, -4, -4);
        painter->setPen(QColor(0xBD, 0xBD, 0xBD));
        painter->drawRoundedRect(card, 6, 6);
        const QRect thumb = card.adjusted(4, 4, -4, -24);
        const Play& play = m_plays.at(index.row());
        painter->drawPixmap(thumb.topLeft(), PlayThumbnail::cachedPicture(play, ThumbnailPainter::contentKey(play), FieldMode::defaultMode,
                                                                         thumb.size(), option.widget->devicePixelRatioF(), 0.0));
        painter->drawText(QRect(card.left() + 4, thumb.bottom() + 2, card.width() - 8, 20), Qt::AlignVCenter, index.data().toString());
    }

private:
    const QList<Play>& m_plays;
};

void BM_PrintMenuClickToFirstThumbnail(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    PrintBench bench(plays);
    const QList<Play> book = bench.store->library(AppMode::flag).plays();
    bench_frames::ClickRuns runs;
    int iteration = 0;
    for (auto _ : state) {
        ++iteration;
        // ---- The product: the click on "Print" to the first card's thumbnail on screen.
        const std::optional<std::pair<QWidget*, QPoint>> item = bench.openMenu();
        if (!item) {
            state.SkipWithError("the playbook's menu has no Print item");
            return;
        }
        QPixmapCache::clear();
        QElapsedTimer clock;
        clock.start();
        click(item->first, item->second);
        double longest = 0;
        QRect box;
        const std::optional<double> product = untilShown(bench.window.get(), clock, longest, [&](const QImage& image) {
            auto* screen = bench.window->findChild<PrintPlaybookScreen*>();
            auto* grid = screen != nullptr ? screen->findChild<QWidget*>(u"printPickerGrid"_s) : nullptr;
            if (grid == nullptr || !grid->isVisible()) {
                return false;
            }
            box = firstThumbnailBox(QRect(grid->mapTo(bench.window.get(), QPoint(0, 0)), grid->size()));
            return showsThumbnail(image, box);
        });
        if (!product) {
            keepPicture(shown(bench.window.get()), box, u"print_click_%1_plays_failed.png"_s.arg(plays));
            state.SkipWithError("no thumbnail in the picker within 30 s of the click");
            return;
        }
        keepPicture(shown(bench.window.get()), box, u"print_click_%1_plays_%2.png"_s.arg(plays).arg(iteration));
        runs.productMs.append(*product);
        runs.productTurnMs.append(longest);
        const QRect pickerArea(box.topLeft() - QPoint(10, 10), QSize(kBenchWindow.width() - 32, kBenchWindow.height() - box.top()));
        bench.navigator->pop();
        bench_window::drainEvents();

        // ---- The anchor: a QListView icon list of the same plays in the picker's place.
        QPixmapCache::clear();
        QStandardItemModel names;
        clock.restart();
        for (const Play& play : book) {
            names.appendRow(new QStandardItem(play.name));
        }
        auto* list = new QListView(bench.window.get());
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setUniformItemSizes(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setGeometry(pickerArea);
        auto* delegate = new AnchorCardDelegate(book, list);
        const int cellWidth = (pickerArea.width() - list->verticalScrollBar()->sizeHint().width()) / kColumns;
        delegate->cell = QSize(cellWidth, (cellWidth - 8) / 2 + 8);
        list->setGridSize(delegate->cell);
        list->setItemDelegate(delegate);
        list->setModel(&names);
        list->show();
        longest = 0;
        const std::optional<double> anchor = untilShown(bench.window.get(), clock, longest, [&](const QImage& image) {
            box = firstThumbnailBox(QRect(list->viewport()->mapTo(bench.window.get(), QPoint(0, 0)), QSize(cellWidth * kColumns, 1)));
            return showsThumbnail(image, box);
        });
        keepPicture(shown(bench.window.get()), box, u"print_anchor_%1_plays_%2.png"_s.arg(plays).arg(iteration));
        delete list;
        bench_window::drainEvents();
        if (!anchor) {
            state.SkipWithError("the anchor showed no thumbnail");
            return;
        }
        runs.anchorMs.append(*anchor);
        runs.anchorTurnMs.append(longest);
        state.SetIterationTime(*product / 1000.0);
    }
    runs.report(state);
    std::fprintf(stderr, "BM_PrintMenuClickToFirstThumbnail/%d: pictures in %s\n", plays, qPrintable(picturesFolder()));
}
BENCHMARK(BM_PrintMenuClickToFirstThumbnail)->ArgName("plays")->Arg(200)->Arg(2000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
