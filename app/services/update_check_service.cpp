/*
 * Decides whether to offer an update by setting the manifest's build against the installed and the
 * dismissed one. The checks run from the stored dismissal through the fetch to the address and the
 * build numbers, and the first that fails ends in no offer. Both coroutines use members after a
 * wait, so the service must outlive them.
 */
#include "update_check_service.h"

#include <platform/preferences/preferences_store.h>
#include <platform/update/update_feed.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

UpdateCheckService::UpdateCheckService(std::unique_ptr<platform::UpdateFeed> feed,
                                       platform::PreferencesStore& preferences, QString installedBuild,
                                       QString manifestHost)
    : m_feed(std::move(feed)), m_preferences(preferences), m_installedBuild(std::move(installedBuild)),
      m_manifestHost(std::move(manifestHost))
{
}

// Defined here because deleting the feed needs its full type, which the header only declares.
UpdateCheckService::~UpdateCheckService() = default;

int UpdateCheckService::installedBuildNumber(const QString& text)
{
    // The pattern refuses the surrounding spaces that toInt would accept: "+12" gives 12, "12 "
    // gives 0. Digits beyond the range of int also give 0.
    static const QRegularExpression decimal(u"^[+-]?[0-9]+\\z"_s);
    if (!decimal.match(text).hasMatch()) {
        return 0;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : 0;
}

bool UpdateCheckService::isAllowedDownload(const QUrl& url, const QString& manifestHost)
{
    if (manifestHost.isEmpty() || !url.isValid() || url.scheme() != "https"_L1 || !url.userInfo().isEmpty()) {
        return false;
    }
    const QUrl host(u"https://"_s + manifestHost, QUrl::StrictMode);
    if (!host.isValid() || host.host().isEmpty()) {
        return false;
    }
    // A missing port counts as 443 on both sides, so "host" matches "host:443" but not
    // "host:8443".
    return url.host().compare(host.host(), Qt::CaseInsensitive) == 0 && url.port(443) == host.port(443);
}

QCoro::Task<std::optional<UpdateManifest>> UpdateCheckService::check()
{
    if (!m_feed) {
        co_return std::nullopt;
    }
    try {
        const int installed = installedBuildNumber(m_installedBuild);
        const std::optional<qint64> dismissed = co_await m_preferences.getInt(QString::fromLatin1(kDismissedBuildKey));
        const platform::UpdateFeedAnswer answer = co_await m_feed->fetchManifest();
        if (answer.httpStatus != 200) {
            co_return std::nullopt;
        }
        const std::optional<UpdateManifest> manifest = UpdateManifest::parse(answer.body);
        if (!manifest || !isAllowedDownload(QUrl(manifest->url, QUrl::StrictMode), m_manifestHost)) {
            co_return std::nullopt;
        }
        // With build 14 on offer, installed 12 and dismissed 13 give an offer; dismissed 14 gives
        // none.
        if (installed >= manifest->build || (dismissed && *dismissed >= manifest->build)) {
            co_return std::nullopt;
        }
        co_return manifest;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> UpdateCheckService::dismiss(UpdateManifest manifest)
{
    try {
        co_await m_preferences.setInt(QString::fromLatin1(kDismissedBuildKey), manifest.build);
    } catch (...) {
        // The offer comes back at the next start.
    }
}
