#pragma once

#include <app/utils/app_lifecycle.h>

#include <platform/video/video_player.h>

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;
class RecentWatchSessions;
class WatchSessionRecorder;

namespace platform {
class CloudApp;
}

// What a film player screen takes from the application: the film player kit's factory, life-cycle
// source, recent watch sessions and write keeper. Standing alone (tests), a screen is handed one
// instead.
struct FilmPlayerHookup {
    platform::VideoPlayerFactory makePlayer;
    QPointer<AppLifecycle> lifecycle;
    std::shared_ptr<RecentWatchSessions> recentSessions;
    std::function<void(QCoro::Task<void>)> keepWrite;

    // From the registry above `context`; empty when there is no kit.
    static FilmPlayerHookup fromKit(QWidget* context);
    // The signed-in cloud app above `screen`; null for a screen outside the application.
    static platform::CloudApp* cloudApp(QWidget* screen);
    // A recorder on the cloud app continuing the application's recent sessions; none without one.
    std::unique_ptr<WatchSessionRecorder> makeRecorder(platform::CloudApp* cloud) const;
};
