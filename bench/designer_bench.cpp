// Opening the play designer. The figure is the time from making the designer screen to its first
// paint in the wide layout (1280 x 800) on a flag playbook of 2,000 plays, the sidebar's list
// included: only the tiles in view draw their miniatures, the rest wait until they are scrolled to.
// Its anchor is the same opening of a designer on an empty playbook. A third figure scrolls the
// 2,000-play list by one page, drawing the miniatures that come into view.

#include <app/models/json_codec.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/play_designer_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/designer/designer_play_list.h>

#include <tests/app/support/sample_plays.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr QSize kDesignerWindow(1280, 800);

// A playbook of `count` flag plays, loaded, with one of them open.
struct DesignerBook {
    explicit DesignerBook(int count)
    {
        QList<Play> plays;
        const Play sample = sample_plays::flagPlay();
        for (int i = 0; i < count; ++i) {
            Play play = sample;
            play.id = QStringLiteral("play-%1").arg(i);
            play.name = QStringLiteral("Play %1").arg(i + 1);
            // Every miniature differs a little, so none is drawn from another's cache.
            play.players[0].position.rx() = 0.2 + 0.6 * (i % 97) / 97.0;
            plays.append(play);
        }
        preferences.put(QStringLiteral("plays"), QString::fromUtf8(encodeJsonList(plays)));
        provider = std::make_unique<PlayProvider>(preferences, clock, uuids);
        QCoro::waitFor(provider->init());
        if (!provider->library(AppMode::flag).plays().isEmpty()) {
            provider->editor().loadPlay(provider->library(AppMode::flag).plays().first());
        }
        settings = std::make_unique<SettingsProvider>(preferences, nullptr);
    }

    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
    std::unique_ptr<SettingsProvider> settings;
};

// A window as the application gives its screens: themed, with the providers found by type.
struct DesignerWindow {
    explicit DesignerWindow(DesignerBook& book)
    {
        window.resize(kDesignerWindow);
        AppTheme::applyTo(&window, Brightness::dark);
        registry.attachTo(&window);
        registry.provide<PlayProvider>(book.provider.get());
        registry.provide<SettingsProvider>(book.settings.get());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Makes the designer, shows it, runs its opening steps and paints it once.
    PlayDesignerScreen* open()
    {
        auto* screen = new PlayDesignerScreen();
        window.layout()->addWidget(screen);
        window.show();
        QApplication::processEvents();
        window.repaint();
        return screen;
    }

    QWidget window;
    ProviderRegistry registry;
};

void openDesigner(benchmark::State& state, int plays)
{
    DesignerBook book(plays);
    int drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<DesignerWindow>(book);
        state.ResumeTiming();
        PlayDesignerScreen* screen = window->open();
        state.PauseTiming();
        drawn = screen->playList() != nullptr ? screen->playList()->thumbnailsDrawn() : 0;
        window.reset();
        // Outside a running event loop processEvents() leaves deferred deletes alone: what the
        // closed designer deleted later would pile up and slow every later iteration.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["plays"] = plays;
    state.counters["miniatures_drawn"] = drawn;
}

void BM_OpenDesignerOn2000Plays(benchmark::State& state)
{
    openDesigner(state, 2000);
}
BENCHMARK(BM_OpenDesignerOn2000Plays)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDesignerAnchorEmptyBook(benchmark::State& state)
{
    openDesigner(state, 0);
}
BENCHMARK(BM_OpenDesignerAnchorEmptyBook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollDesignerListOnePage(benchmark::State& state)
{
    DesignerBook book(2000);
    DesignerWindow window(book);
    PlayDesignerScreen* screen = window.open();
    DesignerPlayList* list = screen->playList();
    QScrollBar* bar = list->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        list->viewport()->repaint();
    }
    state.counters["miniatures_drawn"] = list->thumbnailsDrawn();
}
BENCHMARK(BM_ScrollDesignerListOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
