// The call-sheet editor, each figure beside its anchor from the same run (medians; Google
// Benchmark prints the machine's load average in its context lines, and load1 repeats it):
//
// - Opening a sheet, timed as the coach waits (BM_CallSheetCardClickToFirstChip): a playbook of
//   200 or 2,000 plays (20 players and 10 routes each) on the flag playbook screen, the call-sheet
//   list pushed over it in a 1280 x 800 window, one sheet of the first built-in template with 120
//   filled slots. The clock starts at the click on the sheet's card and stops at the first frame
//   in which the editor's first chip shows: its concept's fill and the play name's white text,
//   read from what the window has put on screen (its backing store), never from a render made
//   for the purpose. The frame it stopped at is kept as a picture (GRIDWRIGHT_BENCH_PICTURES,
//   else gridwright-bench-pictures in the temporary folder), the chip marked in red.
//   Goal: within 150 ms at 2,000 plays, and no turn of the event loop (the click's own handling
//   included) over 16.7 ms meanwhile (longest_turn_ms).
//   Anchor, interleaved with the product: from the same click on the card, the same sheet read
//   from the same store, then a QListView over its 120 slots' names in the columns' place, whose
//   delegate fills each slot with its concept's colour and writes the name, to the same
//   detector's frame.
// - The columns' own share: the columns area of the same sheet from making the column cards to
//   the first paint of the area at 1400 x 900. Anchor: a QScrollArea holding the same 120 texts as
//   plain labels in the same four columns, made and painted the same way.
// - One called toggle: the column of the toggled slot shown anew and repainted. Aim: under 16 ms
//   and at most 1.2 x the anchor. Anchor: repainting that one column card as it stands.

#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/call_sheet/call_sheet_editor_screen.h>
#include <app/screens/call_sheet/call_sheet_list_screen.h>
#include <app/screens/call_sheet/sheet_card.h>
#include <app/screens/playbook_screen.h>
#include <app/services/call_sheet_service.h>
#include <app/services/firebase_service.h>
#include <app/services/print_service.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <app/widgets/call_sheet/call_sheet_column_widget.h>
#include <app/widgets/call_sheet/play_chip.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_book.h>
#include <bench/support/bench_frames.h>
#include <bench/support/bench_playbook_window.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QVBoxLayout>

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

const QSize kEditorArea(1400, 900);

// The template's slots filled: 4 to a bucket group, 11 in the script, one elsewhere; the names are
// `names` in turn (none given: made-up ones).
CallSheet filledSheet(const CallSheetTemplate& option1, const QStringList& names = {})
{
    CallSheet sheet;
    sheet.templateId = option1.id;
    sheet.colorKey = defaultColorKey();
    int n = 0;
    for (int c = 0; c < option1.columns.size(); ++c) {
        const TemplateColumn& column = option1.columns.at(c);
        for (int g = 0; g < column.groups.size(); ++g) {
            int count = 1;
            if (column.type == CallSheetColumnType::buckets) {
                count = 4;
            } else if (column.type == CallSheetColumnType::script) {
                count = 11;
            }
            sheet.slotCounts.insert(CallSheetKeys::group(c, g), count);
            for (int s = 0; s < count; ++s, ++n) {
                sheet.slotEntries.insert(CallSheetKeys::slot(c, g, s),
                                         SlotEntry{names.isEmpty() ? u"Trips right %1 mesh"_s.arg(n) : names.at(n % names.size()), defaultColorKey().at(n % 6).id, n % 3 == 0});
            }
        }
    }
    return sheet;
}

// A scroll area over a row of columns, as the editor lays its columns out.
std::unique_ptr<QScrollArea> columnsArea(QWidget*& row)
{
    auto area = std::make_unique<QScrollArea>();
    area->resize(kEditorArea);
    area->setWidgetResizable(true);
    row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    area->setWidget(row);
    AppTheme::applyTo(area.get(), Brightness::light);
    return area;
}

void firstPaint(QWidget* widget)
{
    widget->show();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_CallSheetColumnsOpen120Slots(benchmark::State& state)
{
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    const CallSheet sheet = filledSheet(option1);
    for (auto _ : state) {
        QWidget* row = nullptr;
        std::unique_ptr<QScrollArea> area = columnsArea(row);
        for (int c = 0; c < option1.columns.size(); ++c) {
            auto* column = new CallSheetColumnWidget(c, option1.columns.at(c), {}, row);
            column->setSheet(sheet);
            row->layout()->addWidget(column);
        }
        firstPaint(area.get());
    }
    state.counters["slots"] = double(sheet.slotEntries.size());
}
BENCHMARK(BM_CallSheetColumnsOpen120Slots)->Unit(benchmark::kMillisecond);

void BM_CallSheetColumnsAnchorLabels(benchmark::State& state)
{
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    const CallSheet sheet = filledSheet(option1);
    for (auto _ : state) {
        QWidget* row = nullptr;
        std::unique_ptr<QScrollArea> area = columnsArea(row);
        for (int c = 0; c < option1.columns.size(); ++c) {
            auto* column = new QWidget(row);
            column->setFixedWidth(CallSheetColumnWidget::kColumnWidth);
            auto* texts = new QVBoxLayout(column);
            for (auto it = sheet.slotEntries.cbegin(); it != sheet.slotEntries.cend(); ++it) {
                if (it.key().startsWith(QString::number(c) + u"/"_s)) {
                    texts->addWidget(new QLabel(it.value().playName, column));
                }
            }
            row->layout()->addWidget(column);
        }
        firstPaint(area.get());
    }
}
BENCHMARK(BM_CallSheetColumnsAnchorLabels)->Unit(benchmark::kMillisecond);

void BM_CallSheetCalledToggleRepaint(benchmark::State& state)
{
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    CallSheet sheet = filledSheet(option1);
    CallSheetColumnWidget column(0, option1.columns.at(0), {});
    AppTheme::applyTo(&column, Brightness::light);
    column.setSheet(sheet);
    column.show();
    QImage image(column.size(), QImage::Format_ARGB32_Premultiplied);
    const QString key = CallSheetKeys::slot(0, 0, 1);
    for (auto _ : state) {
        SlotEntry entry = sheet.slotEntries.value(key);
        sheet.slotEntries.insert(key, entry.copyWith(!entry.called));
        column.setSheet(sheet);
        column.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CallSheetCalledToggleRepaint)->Unit(benchmark::kMillisecond);

void BM_CallSheetCalledToggleAnchorColumnRepaint(benchmark::State& state)
{
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    const CallSheet sheet = filledSheet(option1);
    CallSheetColumnWidget column(0, option1.columns.at(0), {});
    AppTheme::applyTo(&column, Brightness::light);
    column.setSheet(sheet);
    column.show();
    QImage image(column.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        column.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CallSheetCalledToggleAnchorColumnRepaint)->Unit(benchmark::kMillisecond);

// ---- Opening a sheet from the list, with the playbook beneath ----

constexpr QSize kBenchWindow(1280, 800);
const QString kSheetPath = u"teams/T1/callSheets/s1"_s;

class NoPrinting : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QString, QByteArray) override { co_return PrintOutcome{}; }
    QCoro::Task<PrintOutcome> savePdf(QString, QByteArray) override { co_return PrintOutcome{}; }
};

// Whether `box` (wholly inside the picture) shows a filled chip of `fill`: the fill over most of it
// and a few dozen pixels of the white name.
bool showsChip(const QImage& image, const QRect& box, QColor fill)
{
    if (box.isEmpty() || !image.rect().contains(box)) {
        return false;
    }
    int filled = 0;
    int white = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb px = line[x];
            if (std::abs(qRed(px) - fill.red()) + std::abs(qGreen(px) - fill.green()) + std::abs(qBlue(px) - fill.blue()) < 12) {
                ++filled;
            } else if (qRed(px) > 225 && qGreen(px) > 225 && qBlue(px) > 225) {
                ++white;
            }
        }
    }
    return filled * 2 > box.width() * box.height() && white >= 30;
}

QCoro::Task<void> readSheet(CallSheetService& service, std::optional<CallSheet>& into, bool& done)
{
    into = co_await service.getCallSheet(u"T1"_s, u"s1"_s);
    done = true;
}

// The flag playbook screen over a stored book, the call-sheet list pushed over it, signed in as the
// owner of team T1 with one filled sheet.
struct EditorBench : bench_playbook_window::PlaybookWindow {
    explicit EditorBench(int plays)
        : PlaybookWindow(kBenchWindow, QString::fromUtf8(platform::jsonListText(bench_book::bookElementsOf(plays))),
                         {.beforeProviders = [](platform::CloudApp& backend) {
                             QCoro::waitFor(backend.auth().createUserWithEmailAndPassword(u"owner@example.com"_s,
                                                                                          u"secret1"_s));
                         }})
    {
        const QString owner = cloud->auth().currentUser().value().uid;
        QStringList names;
        for (const Play& play : store->library(AppMode::flag).plays()) {
            names.append(play.name);
        }
        sheet = filledSheet(builtin_templates::resolveTemplate(u"option_1"_s).value(), names);
        sheet.teamId = u"T1"_s;
        sheet.opponent = u"Rams"_s;
        QVariantMap stored = sheet.toMap();
        stored.insert(u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1700000000000)));
        platform::DocumentStore documents = cloud->privilegedFirestore();
        platform::WriteBatch batch = documents.batch();
        batch.set(documents.doc(u"teams/T1"_s), {{u"ownerId"_s, owner}, {u"name"_s, u"Hawks"_s}});
        batch.set(documents.doc(u"users/"_s + owner), {{u"filmTeamId"_s, u"T1"_s}});
        batch.set(documents.doc(kSheetPath), stored);
        QCoro::waitFor(batch.commit());

        print = std::make_shared<NoPrinting>();
        pushPlaybook();
        bench_window::spinUntil([] { return false; }, 500);
        list = new CallSheetListScreen(u"flag"_s, print);
        (void)navigator->push(list);
        bench_window::spinUntil([this] { return !list->cards().isEmpty(); }, 10000);
        bench_window::spinUntil([] { return false; }, 400);
    }

    CallSheetEditorScreen* editor() const { return window->findChild<CallSheetEditorScreen*>(); }

    // The first chip of the editor's first column, where it stands in the window now.
    QRect firstChip() const
    {
        CallSheetEditorScreen* shownEditor = editor();
        if (shownEditor == nullptr || shownEditor->columns().isEmpty() || shownEditor->columns().first()->chips(0).isEmpty()) {
            return {};
        }
        PlayChip* chip = shownEditor->columns().first()->chips(0).first();
        if (!chip->isVisible()) {
            return {};
        }
        return QRect(chip->mapTo(window.get(), QPoint(0, 0)), chip->size());
    }

    std::shared_ptr<NoPrinting> print;
    CallSheetListScreen* list = nullptr;
    CallSheet sheet;
};

// The anchor's slots: each filled with its concept's colour, the name in white.
class AnchorSlotDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(CallSheetColumnWidget::kColumnWidth - 24, PlayChip::kMinHeight + 6);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect chip = option.rect.adjusted(0, 3, 0, -3);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(Qt::DecorationRole).value<QColor>());
        painter->drawRoundedRect(chip, PlayChip::kCornerRadius, PlayChip::kCornerRadius);
        painter->setPen(Qt::white);
        painter->drawText(chip.adjusted(10, 0, -10, 0), Qt::AlignVCenter, index.data().toString());
    }
};

void BM_CallSheetCardClickToFirstChip(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    EditorBench bench(plays);
    const QColor fill = bench.sheet.conceptById(bench.sheet.slotEntries.value(CallSheetKeys::slot(0, 0, 0)).conceptId)->color();
    CallSheetService service(*bench.cloud);
    bench_frames::ClickRuns runs;
    QRect columnsPlace;
    int iteration = 0;
    for (auto _ : state) {
        ++iteration;
        // ---- The product: the click on the sheet's card to the editor's first chip on screen.
        bench_window::drainEvents();
        const QList<SheetCard*> cards = bench.list->cards();
        if (cards.isEmpty() || !cards.first()->isVisible()) {
            state.SkipWithError("the list shows no sheet");
            return;
        }
        const QPoint at = cards.first()->mapTo(bench.window.get(), QPoint(cards.first()->width() / 3, cards.first()->height() / 2));
        QElapsedTimer clock;
        clock.start();
        click(bench.window.get(), at);
        double longest = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QRect box;
        const std::optional<double> product = untilShown(bench.window.get(), clock, longest, [&](const QImage& image) {
            box = bench.firstChip();
            return showsChip(image, box, fill);
        });
        if (!product) {
            keepPicture(shown(bench.window.get()), box, u"call_sheet_click_%1_plays_failed.png"_s.arg(plays));
            state.SkipWithError("no chip in the editor within 10 s of the click");
            return;
        }
        keepPicture(shown(bench.window.get()), box, u"call_sheet_click_%1_plays_%2.png"_s.arg(plays).arg(iteration));
        runs.productMs.append(*product);
        runs.productTurnMs.append(longest);
        // Where the editor's columns stand once it is in place: the anchor's list goes there.
        bench_window::spinUntil([] { return false; }, 300);
        if (CallSheetEditorScreen* editor = bench.editor()) {
            columnsPlace = QRect(editor->columnsArea()->mapTo(bench.window.get(), QPoint(0, 0)), editor->columnsArea()->size());
            box = bench.firstChip();
        }
        bench.navigator->pop();
        bench_window::spinUntil([&] { return bench.editor() == nullptr; }, 5000);
        bench_window::spinUntil([] { return false; }, 100);

        // ---- The anchor: the same click on a card of its own in the list card's place, the same
        // sheet read from the same store, then a QListView of its slots' names in the columns' place.
        auto* anchorCard = new SheetCard(u"s1"_s, bench.window.get());
        anchorCard->setGeometry(QRect(cards.first()->mapTo(bench.window.get(), QPoint(0, 0)), cards.first()->size()));
        anchorCard->setTexts(cards.first()->titleText(), cards.first()->subtitleText());
        anchorCard->show();
        bench_window::drainEvents();
        std::optional<CallSheet> read;
        bool readDone = false;
        std::optional<QCoro::Task<void>> reading;
        QStandardItemModel slotNames;
        QListView* view = nullptr;
        QObject::connect(anchorCard, &SheetCard::tapped, anchorCard, [&] { reading.emplace(readSheet(service, read, readDone)); });
        clock.restart();
        click(bench.window.get(), at);
        longest = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const std::optional<double> anchor = untilShown(bench.window.get(), clock, longest, [&](const QImage& image) {
            if (readDone && view == nullptr && read) {
                for (auto it = read->slotEntries.cbegin(); it != read->slotEntries.cend(); ++it) {
                    auto* item = new QStandardItem(it.value().playName);
                    item->setData(read->conceptById(it.value().conceptId)->color(), Qt::DecorationRole);
                    slotNames.appendRow(item);
                }
                view = new QListView(bench.window.get());
                view->setUniformItemSizes(true);
                view->setFrameShape(QFrame::NoFrame);
                view->setGeometry(columnsPlace.adjusted(12, 12, -12, -12));
                view->setItemDelegate(new AnchorSlotDelegate(view));
                view->setModel(&slotNames);
                view->show();
                return false;
            }
            if (view == nullptr) {
                return false;
            }
            const QRect first = view->visualRect(slotNames.index(0, 0)).adjusted(0, 3, 0, -3);
            box = QRect(view->viewport()->mapTo(bench.window.get(), first.topLeft()), first.size());
            return showsChip(image, box, fill);
        });
        if (anchor) {
            keepPicture(shown(bench.window.get()), box, u"call_sheet_anchor_%1_plays_%2.png"_s.arg(plays).arg(iteration));
        }
        delete view;
        delete anchorCard;
        bench_window::drainEvents();
        if (!anchor) {
            state.SkipWithError("the anchor showed no chip");
            return;
        }
        runs.anchorMs.append(*anchor);
        runs.anchorTurnMs.append(longest);
        state.SetIterationTime(*product / 1000.0);
    }
    runs.report(state);
    std::fprintf(stderr, "BM_CallSheetCardClickToFirstChip/%d: pictures in %s\n", plays, qPrintable(picturesFolder()));
}
BENCHMARK(BM_CallSheetCardClickToFirstChip)->ArgName("plays")->Arg(200)->Arg(2000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
