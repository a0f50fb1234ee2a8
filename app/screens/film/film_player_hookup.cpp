/*
 * Gathers what a film player screen needs from the providers around a widget: the player maker,
 * the watch session parts, the cloud app and a recorder. A missing registry, kit, auth provider or
 * cloud app gives an empty or null result, so callers have to allow for absent parts.
 */
#include <app/screens/film/film_player_hookup.h>

#include <app/providers/auth_provider.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/provider_registry.h>
#include <app/services/firebase_service.h>
#include <app/services/watch_session_recorder.h>

#include <QWidget>

FilmPlayerHookup FilmPlayerHookup::fromKit(QWidget* context)
{
    FilmPlayerHookup hookup;
    if (ProviderRegistry::of(context) == nullptr) {
        return hookup;
    }
    if (FilmPlayerKit* kit = ProviderRegistry::lookup<FilmPlayerKit>(context)) {
        hookup.makePlayer = kit->makePlayer();
        hookup.lifecycle = kit->lifecycle();
        hookup.recentSessions = kit->recentSessions();
        // The callback can outlive the kit, so it holds it weakly; once the kit is gone, the write
        // is not handed on.
        QPointer<FilmPlayerKit> keeper(kit);
        hookup.keepWrite = [keeper](QCoro::Task<void> write) {
            if (keeper) {
                keeper->keepWrite(std::move(write));
            }
        };
    }
    return hookup;
}

platform::CloudApp* FilmPlayerHookup::cloudApp(QWidget* screen)
{
    if (ProviderRegistry::of(screen) == nullptr) {
        return nullptr;
    }
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(screen);
    return auth != nullptr ? auth->service().cloudApp() : nullptr;
}

std::unique_ptr<WatchSessionRecorder> FilmPlayerHookup::makeRecorder(platform::CloudApp* cloud) const
{
    if (cloud == nullptr) {
        return nullptr;
    }
    WatchSessionRecorder::Options watch;
    watch.app = cloud;
    // Filled only by fromKit when a kit was found, or by whoever made the hookup.
    watch.recent = recentSessions;
    return std::make_unique<WatchSessionRecorder>(std::move(watch));
}
