#pragma once

#include <app/models/update_manifest.h>

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class PreferencesStore;
class UpdateFeed;
} // namespace platform

// Whether a newer desktop build is on offer: one read of the deployment's update manifest, set
// against the running build and the last build the user dismissed ("update_dismissed_build", not
// per user). It keeps no state of its own.
//
// A manifest is offered only when its download address is an https address on the manifest's own
// host (the same host and port), so that a manifest can never send the user elsewhere. Without a
// feed (no manifest host configured) no check is made.
class UpdateCheckService {
public:
    static constexpr char kDismissedBuildKey[] = "update_dismissed_build";

    // `installedBuild` is the running application's build number as text; `feed` may be null.
    UpdateCheckService(std::unique_ptr<platform::UpdateFeed> feed, platform::PreferencesStore& preferences,
                       QString installedBuild, QString manifestHost);
    ~UpdateCheckService();
    UpdateCheckService(const UpdateCheckService&) = delete;
    UpdateCheckService& operator=(const UpdateCheckService&) = delete;

    // The manifest to offer, or nothing. Never fails and logs nothing: any failure on the way
    // (the store, the connection, the time-out, the status, the body) gives nothing.
    QCoro::Task<std::optional<UpdateManifest>> check();
    // Stores the manifest's build as the dismissed one; a failure to store is ignored.
    QCoro::Task<void> dismiss(UpdateManifest manifest);

    // Whether `url` may be opened as the download of a manifest from `manifestHost` (host[:port]).
    static bool isAllowedDownload(const QUrl& url, const QString& manifestHost);
    // The installed build number: the text as a decimal integer, 0 when it is not one.
    static int installedBuildNumber(const QString& text);

    const QString& manifestHost() const { return m_manifestHost; }

private:
    std::unique_ptr<platform::UpdateFeed> m_feed;
    platform::PreferencesStore& m_preferences;
    QString m_installedBuild;
    QString m_manifestHost;
};
