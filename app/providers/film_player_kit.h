#pragma once

#include <app/utils/app_lifecycle.h>
#include <platform/video/video_player.h>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

class RecentWatchSessions;

// What every film player of the application shares: the player factory (players of the video
// player plug-in in the program, scripted players in tests), the life-cycle source that tells the
// players to flush their watch time, and the recent watch sessions every recorder continues.
// One instance, kept by the root view's registry.
class FilmPlayerKit : public QObject {
    Q_OBJECT
public:
    FilmPlayerKit(platform::VideoPlayerFactory makePlayer, AppLifecycle* lifecycle,
                  std::shared_ptr<RecentWatchSessions> recent, QObject* parent = nullptr);
    ~FilmPlayerKit() override;

    const platform::VideoPlayerFactory& makePlayer() const { return m_makePlayer; }
    AppLifecycle* lifecycle() const { return m_lifecycle; }
    const std::shared_ptr<RecentWatchSessions>& recentSessions() const { return m_recent; }

    // A watch-time write the players started as they closed or as the application went inactive
    // or quit; it runs to its end (a recorder's write never fails).
    void keepWrite(QCoro::Task<void> write);
    int pendingWrites() const { return *m_pending; }
    // Runs the event loop until no kept write is pending or `timeoutMs` passed (the root view waits
    // before the stores close); answers whether none is pending.
    bool waitForWrites(int timeoutMs);

private:
    platform::VideoPlayerFactory m_makePlayer;
    QPointer<AppLifecycle> m_lifecycle;
    std::shared_ptr<RecentWatchSessions> m_recent;
    // Shared with the writes, which may end after the kit.
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
};
