#pragma once

#include <platform/video/video_player.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// The players of a film screen that plays many videos one after the other: one player per video,
// opened at most once at a time, and never more than `cap` of them alive, so that a long tape
// does not keep a decoding pipeline per video.
//
// A load asked for while one runs for the same video waits for it. A load that gave no player
// (no token, not playable, failed to open) keeps giving none for the life of the pool. When a
// player is added beyond the cap, the players used longest ago are released, but never the
// pinned ones (the one on screen and the one preloaded next); a released video loads again when
// it is asked for. A player whose load ends after the pool is gone is released at once.
class VideoPlayerPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCap = 4;

    // Makes and opens the player of a video; none when the video cannot be played.
    using Loader = std::function<QCoro::Task<std::unique_ptr<platform::VideoPlayer>>(QString videoId)>;

    explicit VideoPlayerPool(Loader loader, int cap = kDefaultCap, QObject* parent = nullptr);
    ~VideoPlayerPool() override;

    // The video's player, loading it when needed; null when it cannot be played or the pool went
    // away meanwhile. The answer counts as a use of the player.
    QCoro::Task<platform::VideoPlayer*> player(QString videoId);
    // Starts the video's load when it has no player and none is loading.
    void preload(const QString& videoId);
    // The videos whose players are never released to make room (empty texts are ignored).
    void setPinned(const QStringList& videoIds);

    // The live player of a video, without loading; null when there is none.
    platform::VideoPlayer* livePlayer(const QString& videoId) const;
    int liveCount() const { return static_cast<int>(m_players.size()); }
    // The most players alive at one time since the pool was made.
    int peakCount() const { return m_peak; }
    bool isLoading(const QString& videoId) const { return m_loading.contains(videoId); }
    // Releases every player; loads in flight release theirs when they end.
    void releaseAll();

signals:
    // A player is about to be released to make room (whoever listens to it stops first).
    void released(const QString& videoId);
    // A load ended (or the pool is closing); waiters look again.
    void loadEnded(const QString& videoId);

private:
    QCoro::Task<void> runLoad(QString videoId);
    void store(const QString& videoId, std::unique_ptr<platform::VideoPlayer> player);
    void touch(const QString& videoId);
    void trim();

    Loader m_loader;
    int m_cap = kDefaultCap;
    std::map<QString, std::unique_ptr<platform::VideoPlayer>> m_players;
    // Oldest use first.
    QStringList m_recent;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QSet<QString> m_pinned;
    int m_peak = 0;
    bool m_closed = false;
};
