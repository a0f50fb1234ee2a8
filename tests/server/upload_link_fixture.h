#pragma once

#include "server_test_support.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace server_testing {

// A team server (public address "https://127.0.0.1") with the team "team1" ("Eagles <b>&</b>",
// its owner "owner" and coach "coach") and the documents of its upload links.
class UploadLinkTest : public InProcessServerTest {
protected:
    static const QString kTeam;
    static const QString kTeamName;

    enum class LinkState { Active, Expired, Revoked };

    void SetUp() override;

    // A link of the team made by its coach through "createTeamUploadLink"; its token.
    QString createLink();
    // A link document of the team in `state`, stored directly; its token.
    QString seedLink(LinkState state);
    // A callable function over HTTPS as `uid` (signed out when empty): its result, or the error's
    // "code" and "message".
    QVariantMap call(const QString& name, const QVariantMap& data, const QString& uid = {});
    // A document as `uid` reads it over HTTPS (empty when it cannot be read).
    QVariantMap read(const QString& path, const QString& uid);
    // The team's pending link uploads as its coach reads them: game film awaiting review.
    QList<QVariantMap> pendingLinkUploads();
    // `address` sent to this server instead of the public address it names (path and query kept).
    QUrl atServer(const QString& address) const;
    // FFmpeg's test pattern with a tone, H.264 and AAC in MP4, `seconds` long at about `kbps`,
    // written to the test's folder; its path (empty when FFmpeg failed).
    QString makeFilm(const QString& fileName, int seconds, int kbps);
};

} // namespace server_testing
