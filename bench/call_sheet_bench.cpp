// Call sheets, each figure beside its anchor from the same run (medians; Google Benchmark prints
// the machine's load average in its context lines):
//
// - The PDF of the first built-in template with its bucket groups at 4 slots and its script at 11,
//   all 120 slots filled, in Roboto: the layout and the painting. Aim: under 100 ms, and at most
//   1.5 x the anchor. Anchor: the same boxes and texts painted at fixed places through PdfCanvas
//   (the layout computed once, before the loop), which leaves out the flow layout alone.
// - The first snapshot of callSheetsStream over 300 sheets of a team (a coach signed in, the
//   access rules judging every document), from subscribing to the list of CallSheet values. Aim:
//   at most 1.5 x the anchor. Anchor: the same query as a plain listener of the same user, which
//   touches every document's fields but reads no model.
//
// Wall time for the stream (UseRealTime): the work crosses to the database's worker thread.

#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/render/pdf/call_sheet_pdf_builder.h>
#include <app/render/pdf/call_sheet_pdf_layout.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/services/call_sheet_service.h>
#include <bench/support/bench_backend.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSheets = 300;

// ---- The PDF ----------------------------------------------------------------------------------

// Option 1 with every bucket group at 4 slots and the script at 11: 88 + 21 + 11 = 120 slots, each
// filled, every third called, concepts in turn.
CallSheet filledOptionOne(const CallSheetTemplate& option1)
{
    CallSheet sheet;
    sheet.id = u"s1"_s;
    sheet.templateId = option1.id;
    sheet.opponent = u"Bears"_s;
    sheet.week = u"3"_s;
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
            if (count != column.groups.at(g).slotCount) {
                sheet.slotCounts.insert(CallSheetKeys::group(c, g), count);
            }
            for (int s = 0; s < count; ++s, ++n) {
                sheet.slotEntries.insert(CallSheetKeys::slot(c, g, s),
                                         SlotEntry{u"Trips right %1 mesh"_s.arg(n), defaultColorKey().at(n % 6).id, n % 3 == 0});
            }
        }
    }
    return sheet;
}

void BM_CallSheetPdfOptionOne120Slots(benchmark::State& state)
{
    const PdfFonts fonts;
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    const CallSheet sheet = filledOptionOne(option1);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const PdfResult pdf = CallSheetPdfBuilder::build(fonts, fonts.robotoRegular(), fonts.robotoBold(), sheet, option1);
        bytes = pdf.bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["slots"] = double(sheet.slotEntries.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_CallSheetPdfOptionOne120Slots)->Unit(benchmark::kMillisecond);

void BM_CallSheetPdfAnchorFixedPlaces(benchmark::State& state)
{
    const PdfFonts fonts;
    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    const CallSheet sheet = filledOptionOne(option1);
    const CallSheetPdfLayout::Metrics metrics{CallSheetPdfLayout::FaceMetrics::of(fonts.robotoRegular()),
                                              CallSheetPdfLayout::FaceMetrics::of(fonts.robotoBold())};
    const QList<CallSheetPdfLayout::Page> pages = CallSheetPdfLayout::layout(sheet, option1, metrics);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const PdfResult pdf = CallSheetPdfBuilder::paint(pages, fonts.robotoRegular(), fonts.robotoBold(), sheet.title());
        bytes = pdf.bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pages"] = double(pages.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_CallSheetPdfAnchorFixedPlaces)->Unit(benchmark::kMillisecond);

// ---- The list stream --------------------------------------------------------------------------

void processUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Team T1 with a coach signed in and 300 sheets of 40 filled slots each.
struct SheetTeam {
    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> app;

    SheetTeam()
    {
        platform::CloudApp::Options options = bench_backend::options(dir.path());
        options.startServer = false;
        QString error;
        app = platform::CloudApp::create(options, &error);
        if (!app) {
            qFatal("Cannot start the backend: %s", qPrintable(error));
        }
        const QString coach =
            QCoro::waitFor(app->auth().createUserWithEmailAndPassword(u"coach@example.com"_s, u"secret1"_s)).user.uid;
        const platform::DocumentStore backend = app->privilegedFirestore();
        platform::WriteBatch team = backend.batch();
        team.set(backend.doc(u"teams/T1"_s), QVariantMap{{u"ownerId"_s, u"someone"_s}});
        team.set(backend.doc(u"teams/T1/members/"_s + coach), QVariantMap{{u"role"_s, u"coach"_s}});
        QCoro::waitFor(team.commit());
        const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
        for (int first = 0; first < kSheets; first += 100) {
            platform::WriteBatch batch = backend.batch();
            for (int i = first; i < first + 100; ++i) {
                CallSheet sheet = filledOptionOne(option1);
                sheet.teamId = u"T1"_s;
                sheet.mode = i % 2 ? u"flag"_s : u"tackle"_s;
                QMap<QString, SlotEntry> kept;
                for (auto it = sheet.slotEntries.cbegin(); it != sheet.slotEntries.cend() && kept.size() < 40; ++it) {
                    kept.insert(it.key(), it.value());
                }
                sheet.slotEntries = kept;
                QVariantMap data = sheet.toMap();
                data.insert(u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + i)));
                batch.set(backend.doc(u"teams/T1/callSheets/s%1"_s.arg(i, 3, 10, QLatin1Char('0'))), data);
            }
            QCoro::waitFor(batch.commit());
        }
    }
};

void BM_CallSheetsStreamFirstSnapshot300(benchmark::State& state)
{
    SheetTeam team;
    CallSheetService service(*team.app);
    qsizetype listed = 0;
    for (auto _ : state) {
        QObject screen;
        bool done = false;
        FilmSubscription subscription = service.callSheetsStream(
            u"T1"_s, u"flag"_s, &screen,
            [&](const QList<CallSheet>& sheets) {
                listed = sheets.size();
                done = true;
            },
            [](const FilmServiceException& error) { qFatal("The stream failed: %s", error.what()); });
        processUntil([&] { return done; });
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_CallSheetsStreamFirstSnapshot300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallSheetsStreamAnchorPlainQuery300(benchmark::State& state)
{
    SheetTeam team;
    const platform::Query query = team.app->firestore()
                                      .collection(u"teams/T1/callSheets"_s)
                                      .orderBy(u"updatedAt"_s, platform::QueryDirection::Descending);
    qsizetype fields = 0;
    for (auto _ : state) {
        QObject screen;
        bool done = false;
        platform::ListenerRegistration registration = query.onSnapshot(
            &screen,
            [&](const platform::QuerySnapshot& snapshot) {
                fields = 0;
                for (const platform::DocumentSnapshot& document : snapshot.documents()) {
                    fields += document.data().size();
                }
                done = true;
            },
            [](const platform::BackendError& error) { qFatal("The query failed: %s", error.what()); });
        processUntil([&] { return done; });
    }
    state.counters["fields"] = double(fields);
}
BENCHMARK(BM_CallSheetsStreamAnchorPlainQuery300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
