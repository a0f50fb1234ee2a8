#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/join_team_result.h>
#include <app/models/film/resolved_team.h>
#include <app/models/film/team_code.h>
#include <app/models/film/team_member.h>
#include <app/models/film/team_page_access.h>
#include <app/models/film/team_upload_link.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

class CachedImageLoader;
class TeamMembersModel;
class TeamPrompts;
class TeamService;
class TextClipboard;

namespace platform {
class Clock;
}

// The team page without its widgets: the film team the film room shows (resolved once, or handed
// in), the switcher between the own team and the joined teams, the live join code, upload links
// and roster, and every change the page makes. Every change goes through one action runner
// (run()): while it runs the page is busy and every command that starts an action is disabled
// (copying is not an action and stays enabled); success shows its confirmation, failure
// "Something went wrong: " and the error. Renaming, switching and joining resolve the team again;
// code, link and member changes come back through the live streams.
//
// A member's menu and its entries always act on the member as the roster shows it, and when they
// cannot act they say why: while the page saves another change (the menus are shown dimmed then),
// for a member no longer on the team, or for an entry that the member's change made moot while
// the menu was open.
//
// Commands (QActions, named for lookups): "rename", "generateCode", "revokeCode",
// "regenerateCode", "copyCode", "createLink" ("Create link" / "New link"), "editProfile",
// "joinTeam", and on the member whose menu is open (openMemberMenu) "makeCoach", "makePlayer"
// and "removeMember". The page's result is changed(): true after a switch (also a failed one) and
// after a join.
class TeamController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        TeamService* teams = nullptr;
        // Member photos; none: only initials are shown.
        CachedImageLoader* images = nullptr;
        // The size a member photo is shown at, in device pixels (empty: photos kept at full size).
        QSize photoSize;
        TextClipboard* clipboard = nullptr;
        // The web application's address that begins upload-link addresses; empty: links can't
        // be offered.
        QString webAppAddress;
        // Decides how long links have left; the system clock when null.
        const platform::Clock* clock = nullptr;
    };
    static constexpr char16_t kStillSaving[] = u"Still saving the last change — try again in a moment.";
    static constexpr char16_t kMemberGone[] = u"That member is no longer on the team.";

    enum class LoadState { loading, failed, ready };
    enum class CardState { loading, failed, ready };
    // One row of the team switcher.
    struct TeamRow {
        QString teamId;
        QString title;
        QString subtitle;
        bool isOwnTeam = false;
        bool isActive = false;
        // False once the team can no longer be read.
        bool available = true;

        bool operator==(const TeamRow&) const = default;
    };

    TeamController(Dependencies dependencies, std::optional<ResolvedTeam> initialTeam, QObject* parent = nullptr);
    ~TeamController() override;

    void setPrompts(TeamPrompts* prompts) { m_prompts = prompts; }

    LoadState loadState() const { return m_loadState; }
    const std::optional<ResolvedTeam>& team() const { return m_team; }
    TeamPageAccess access() const;
    bool isBusy() const { return m_busy; }
    bool changed() const { return m_changed; }
    // The header: the team's name ("My Team" when empty) and the user's role label.
    QString displayName() const;
    QString roleLabel() const;

    // The switcher's rows (only shown when access().switcher).
    const QList<TeamRow>& teamRows() const { return m_rows; }

    CardState codeState() const { return m_codeState; }
    const std::optional<TeamCode>& code() const { return m_code; }
    QString codeUsageLine() const;

    // Whether upload links can be offered at all (the web application's address is set).
    bool offersLinks() const { return !m_webAppAddress.isEmpty(); }
    CardState linksState() const { return m_linksState; }
    const QList<TeamUploadLink>& links() const { return m_links; }
    QString linkAddress(const QString& token) const;
    QString linkSubtitle(const TeamUploadLink& link) const;

    CardState membersState() const { return m_membersState; }
    TeamMembersModel* members() const { return m_members; }
    // "Just you so far. Share the join code." for an editor, else "No one else here yet.".
    QString emptyRosterText() const;
    // How many member photos were fetched (not found in the shared cache).
    int photoFetches() const { return m_photoFetches; }

    // The action runner: busy while `action` runs, then `done` (when not empty) or the failure.
    QCoro::Task<void> run(QCoro::Task<void> action, QString done);
    // Resolves the active team again.
    QCoro::Task<void> reload();

    // The flows; the commands start them detached, tests await them.
    QCoro::Task<void> rename();
    QCoro::Task<void> switchTo(QString teamId);
    QCoro::Task<void> createCode(QString done);
    QCoro::Task<void> revokeCode();
    void copyCode();
    QCoro::Task<void> createLink();
    void copyLink(const QString& token);
    QCoro::Task<void> revokeLink(QString token);
    QCoro::Task<void> setMemberRole(QString uid, QString role);
    QCoro::Task<void> removeMember(QString uid);
    QCoro::Task<void> editProfile();
    QCoro::Task<void> joinAnother();
    // Opens the menu of a member (when the viewer has one for that member) and runs the entry
    // chosen.
    QCoro::Task<void> openMemberMenu(QString uid);

signals:
    // The load state, the team, busy or the header changed.
    void stateChanged();
    void teamRowsChanged();
    void codeChanged();
    void linksChanged();
    void membersStateChanged();

private:
    void _makeCommands();
    void _updateCommands();
    void _setBusy(bool busy);
    void _apply(ResolvedTeam team);
    void _subscribe();
    void _rebuildRows();
    void _loadPhotos();
    QCoro::Task<void> _loadPhoto(QString address);
    QCoro::Task<void> _readMemberships(int generation);
    std::optional<TeamMember> _member(const QString& uid) const;
    // True when an action on `member` may run now; otherwise shows why not (another change is being
    // saved, or the member is no longer on the team) and answers false.
    bool _saysWhyMemberWaits(const std::optional<TeamMember>& member);

    TeamService* m_teams;
    CachedImageLoader* m_images;
    QSize m_photoSize;
    TextClipboard* m_clipboard;
    QString m_webAppAddress;
    const platform::Clock* m_clock;
    TeamPrompts* m_prompts = nullptr;

    LoadState m_loadState = LoadState::loading;
    std::optional<ResolvedTeam> m_team;
    int m_generation = 0;
    bool m_busy = false;
    bool m_changed = false;

    QList<TeamMember> m_memberships;
    QList<TeamRow> m_rows;
    QHash<QString, QString> m_rowNames;
    QHash<QString, bool> m_rowFailed;
    std::map<QString, FilmSubscription> m_rowSubscriptions;

    CardState m_codeState = CardState::loading;
    std::optional<TeamCode> m_code;
    CardState m_linksState = CardState::loading;
    QList<TeamUploadLink> m_links;
    CardState m_membersState = CardState::loading;
    TeamMembersModel* m_members;
    QString m_menuUid;
    int m_photoFetches = 0;

    FilmSubscription m_codeSubscription;
    FilmSubscription m_linksSubscription;
    FilmSubscription m_membersSubscription;
};
