#pragma once

#include <platform/cloud_app.h>

#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace bench_published_film {

// An embedded backend on a folder of its own with one film uploaded by a coach of "team1" and
// published by its loopback video service; a player of the team asks for playback addresses.
// Services answer through this thread's event loop, so it is made and used on that thread.
class PublishedFilm {
public:
    explicit PublishedFilm(const QString& filmPath);

    bool isReady() const { return !m_playbackId.isEmpty(); }
    platform::CloudApp& app() { return *m_app; }
    const QString& videoId() const { return m_videoId; }
    const QString& playbackId() const { return m_playbackId; }

    // "getFilmPlaybackToken" as the player; nothing when it failed.
    std::optional<QVariantMap> playbackToken(const QVariantMap& request);
    // A fresh playback address of the film with its token; empty when the token was refused.
    QUrl playbackAddress();

private:
    std::optional<QVariantMap> call(const QString& name, const QVariantMap& data, const QString& uid);

    QTemporaryDir m_dir;
    std::unique_ptr<platform::CloudApp> m_app;
    QString m_videoId;
    QString m_playbackId;
};

// The run's one published film: the 10-minute 1080p film (bench_media::film1080p10min), made on
// first use and closed while the application still exists.
PublishedFilm& film1080p();

} // namespace bench_published_film
