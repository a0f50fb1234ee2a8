// The call-sheet editor's columns, each figure beside its anchor from the same run (medians;
// Google Benchmark prints the machine's load average in its context lines):
//
// - Opening: the columns area of the first built-in template with 120 filled slots (bucket groups
//   at 4, the script at 11), from making the column cards to the first paint of the area at
//   1400 x 900. Aim: under 150 ms and at most 2 x the anchor. Anchor: a QScrollArea holding the
//   same 120 texts as plain labels in the same four columns, made and painted the same way.
// - One called toggle: the column of the toggled slot shown anew and repainted. Aim: under 16 ms
//   and at most 1.2 x the anchor. Anchor: repainting that one column card as it stands.

#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/theme/app_theme.h>
#include <app/widgets/call_sheet/call_sheet_column_widget.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QSize kEditorArea(1400, 900);

CallSheet filledSheet(const CallSheetTemplate& option1)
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
                                         SlotEntry{u"Trips right %1 mesh"_s.arg(n), defaultColorKey().at(n % 6).id, n % 3 == 0});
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

} // namespace
