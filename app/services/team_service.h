#pragma once

#include <app/models/film/join_team_result.h>
#include <app/models/film/resolved_team.h>
#include <app/models/film/team.h>
#include <app/models/film/team_code.h>
#include <app/models/film/team_member.h>
#include <app/models/film/team_upload_link.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class CloudApp;
class Clock;
class CollectionReference;
class DocumentReference;
} // namespace platform

// Every screen's way to teams: memberships, the user's own team and which team is active, joining
// with a code, roles, the member profile, join codes, upload links and renaming. A plain object
// holding the handles of one cloud app; it keeps no state, so screens make one whenever they need
// it. An operation copies the handles it needs before its first wait, so it runs to its end even
// when the screen drops the service meanwhile (the own-team fallback makes its FilmGamesService for
// the call).
//
// What only the server may do (making a team's member documents, codes and links, provisioning
// the own team) goes through the backend's team functions; everything else is read and written
// as the signed-in user, and the access rules decide. Failures reach the caller as
// FilmServiceException (a refused function: kind Function with its code), except where an
// operation says otherwise; joining fails with JoinTeamException.
//
// Log lines: "[TeamService] myMemberships failed: <error>" and "[TeamService] ensureFilmTeam fn
// failed (<code>); falling back to client provisioning".
class TeamService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    enum class JoinMode { Join, DryRun };

    // `clock` (the system clock when null) decides which upload links are still usable.
    explicit TeamService(platform::CloudApp& app, const platform::Clock* clock = nullptr);

    // ---- Teams and memberships ----

    platform::CollectionReference membersRef(const QString& teamId) const;
    // Owners first, then by joinedAt (members without one first).
    FilmSubscription membersStream(QString teamId, QObject* context, OnValue<QList<TeamMember>> onValue,
                                   OnError onError = {});
    // None when signed out or without a member document.
    QCoro::Task<std::optional<TeamMember>> myMember(QString teamId);
    // Every membership of the signed-in user, read once; empty when signed out or on any failure
    // (which is logged).
    QCoro::Task<QList<TeamMember>> myMemberships();
    // None while the team document does not exist.
    FilmSubscription teamStream(QString teamId, QObject* context, OnValue<std::optional<Team>> onValue,
                                OnError onError = {});
    // None when it does not exist or cannot be read.
    QCoro::Task<std::optional<Team>> getTeam(QString teamId);
    // Trims the name; a name of blanks writes nothing.
    QCoro::Task<void> renameTeam(QString teamId, QString name);

    // ---- The own team and the active team ----

    // The backend's "ensureFilmTeam". Only when the backend cannot be reached ("unavailable",
    // "deadline-exceeded", "internal") does the application provision the team itself
    // (FilmGamesService::ensureFilmTeam, which makes no member document); a refusal reaches the
    // caller. `sport` ("flag" or "tackle") is the new team's when one is made.
    QCoro::Task<QString> ensureOwnTeam(QString sport = QStringLiteral("flag"));
    // "activeFilmTeamId" of users/{uid}; none when signed out, missing, empty or unreadable.
    QCoro::Task<std::optional<QString>> preferredTeamId();
    // Signed out: nothing.
    QCoro::Task<void> setPreferredTeamId(QString teamId);
    // The preferred team when it is a joined team that still exists, else the own team; a
    // preferred joined team that is gone is replaced by the own team as the preference.
    QCoro::Task<ResolvedTeam> resolveActiveTeam();
    QCoro::Task<QString> activeTeamId();

    // ---- Joining ----

    // Normalises the code and checks its form before calling anything; `role` other than "coach"
    // or "player" is sent as "coach". Fails with JoinTeamException.
    QCoro::Task<JoinTeamResult> joinWithCode(QString code, QString role = QStringLiteral("coach"),
                                             JoinMode mode = JoinMode::Join);
    // Checks a code and names its team without joining.
    QCoro::Task<JoinTeamResult> previewCode(QString code);

    // ---- Members ----

    // `role` must be "coach" or "player" (an argument error otherwise, writing nothing).
    QCoro::Task<void> setMemberRole(QString teamId, QString memberUid, QString role);
    QCoro::Task<void> removeMember(QString teamId, QString memberUid);
    // The signed-in member's display name (trimmed) and, given picture bytes, a photo: resized
    // (image_resize), stored at "team_profiles/<uid>/avatar.png" and linked as "photoUrl". Fails
    // "not signed in" when nobody is; a failed resize, upload or update leaves the member
    // document as it was.
    QCoro::Task<void> updateMyProfile(QString displayName, std::optional<QByteArray> picture, QString teamId);

    // ---- Join codes ----

    // The team's one active code, or none.
    FilmSubscription activeCodeStream(QString teamId, QObject* context, OnValue<std::optional<TeamCode>> onValue,
                                      OnError onError = {});
    QCoro::Task<QString> createCode(QString teamId);
    QCoro::Task<void> revokeCode(QString code);

    // ---- Upload links ----

    // The links usable when each snapshot arrives, newest first.
    FilmSubscription uploadLinksStream(QString teamId, QObject* context, OnValue<QList<TeamUploadLink>> onValue,
                                       OnError onError = {});
    QCoro::Task<QString> createUploadLink(QString teamId);
    QCoro::Task<void> revokeUploadLink(QString token);
    // Status "invalid" when the backend names none.
    QCoro::Task<UploadLinkResolution> resolveUploadLink(QString token);

private:
    // What an operation needs, copied into its frame. The app is held weakly: an operation still
    // waiting when the app closes finds it gone at its next use (_app) instead of reading it freed.
    struct Handles {
        QPointer<platform::CloudApp> app;
        platform::DocumentStore firestore;
    };

    // The operation's app; fails "unavailable" (FilmServiceException of kind Database) once it is
    // gone.
    static platform::CloudApp& _app(const Handles& handles);
    // None when signed out, and once the app is gone.
    static std::optional<QString> _uid(const Handles& handles);
    platform::DocumentReference teamDoc(const QString& teamId) const;
    platform::CollectionReference _codesRef() const;
    platform::CollectionReference _linksRef() const;
    // A callable function's answer; its failure as FilmServiceException of kind Function.
    static QCoro::Task<QVariantMap> callFunction(Handles handles, QString name, QVariantMap data);
    // Calls a function that makes something for a team ({"teamId"}) and answers its `answerKey`.
    static QCoro::Task<QString> _makeForTeam(Handles handles, QString function, QString teamId, QString answerKey);

    static QCoro::Task<QList<TeamMember>> _myMemberships(Handles handles);
    static QCoro::Task<std::optional<Team>> _getTeam(Handles handles, QString teamId);
    static QCoro::Task<std::optional<QString>> _preferredTeamId(Handles handles);
    static QCoro::Task<void> _setPreferredTeamId(Handles handles, QString teamId);
    static QCoro::Task<QString> _ensureOwnTeam(Handles handles, QString sport = QStringLiteral("flag"));
    static QCoro::Task<ResolvedTeam> _resolveActiveTeam(Handles handles);
    static QCoro::Task<QString> _activeTeamId(Handles handles);
    static QCoro::Task<void> _updateMyProfile(Handles handles, QString displayName, std::optional<QByteArray> picture,
                                              QString teamId);

    Handles m_handles;
    const platform::Clock* m_clock = nullptr;
};
