/*
 * Drives a team page: it resolves the active team, follows that team's join code, upload links and
 * members, and runs the edits a user may make. reload() resolves and _apply() installs the result,
 * which restarts the streams. Edits pass through run(), which holds m_busy while one is in
 * progress, and their effect on codes, links and members comes back through the streams rather
 * than being written here. _updateCommands() derives the state of the commands from access, card
 * states and m_busy, so it has to follow changes to those. Coroutines check that the controller
 * still exists after they resume.
 */
#include "team_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/team_members_model.h>
#include <app/controllers/film/team_prompts.h>
#include <app/models/film/team_role.h>
#include <app/models/film/team_texts.h>
#include <app/providers/cached_image_loader.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>
#include <app/services/team_service.h>
#include <app/services/text_clipboard.h>

#include <platform/clock.h>
#include <platform/documents/timestamp.h>
#include <platform/log.h>

#include <QAction>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

TeamController::TeamController(Dependencies dependencies, std::optional<ResolvedTeam> initialTeam, QObject* parent)
    : ScreenController(parent),
      m_teams(dependencies.teams),
      m_images(dependencies.images),
      m_photoSize(dependencies.photoSize),
      m_clipboard(dependencies.clipboard),
      m_webAppAddress(std::move(dependencies.webAppAddress)),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &platform::Clock::system()),
      m_members(new TeamMembersModel(this))
{
    // Commands come first because both paths below lead to _updateCommands(), which looks each one
    // up by name and dereferences it.
    _makeCommands();
    if (initialTeam) {
        _apply(std::move(*initialTeam));
    } else {
        detach(reload(), u"Couldn't load your team: "_s);
    }
}

TeamController::~TeamController() = default;

TeamPageAccess TeamController::access() const
{
    // Until the team is ready this is a default TeamPageAccess, so a reload also withdraws the
    // rights of the team still held in m_team.
    return m_team && m_loadState == LoadState::ready ? teamPageAccess(*m_team) : TeamPageAccess();
}

QString TeamController::displayName() const
{
    return team_texts::teamDisplayName(m_team ? m_team->teamName : QString());
}

QString TeamController::roleLabel() const
{
    return team_texts::roleLabel(m_team ? m_team->role : QString());
}

QString TeamController::codeUsageLine() const
{
    return m_code ? team_texts::codeUsageLine(*m_code) : QString();
}

QString TeamController::linkAddress(const QString& token) const
{
    return uploadLinkUrl(m_webAppAddress, token);
}

QString TeamController::linkSubtitle(const TeamUploadLink& link) const
{
    // Time comes from the injected clock, so the subtitle can be computed for a chosen moment.
    return team_texts::uploadLinkSubtitle(link, platform::Timestamp::fromMSecs(m_clock->nowMs()));
}

QString TeamController::emptyRosterText() const
{
    return m_team && m_team->canEdit() ? u"Just you so far. Share the join code."_s : u"No one else here yet."_s;
}

// ---- Commands ----

void TeamController::_makeCommands()
{
    addCommand(u"rename"_s, u"Rename team"_s, u"edit"_s, [this] { detach(rename(), QString()); });
    addCommand(u"generateCode"_s, u"Generate"_s, QString(),
               [this] { detach(createCode(u"New code ready"_s), QString()); });
    QAction* revoke = addCommand(u"revokeCode"_s, u"Revoke"_s, QString(), [this] { detach(revokeCode(), QString()); });
    setDestructiveCommand(revoke, true);
    addCommand(u"regenerateCode"_s, u"Regenerate"_s, QString(),
               [this] { detach(createCode(u"New code ready — the old one no longer works"_s), QString()); });
    addCommand(u"copyCode"_s, u"Copy code"_s, u"content_copy"_s, [this] { copyCode(); });
    addCommand(u"createLink"_s, u"Create link"_s, QString(), [this] { detach(createLink(), QString()); });
    addCommand(u"editProfile"_s, u"Edit my name & photo"_s, u"person"_s,
               [this] { detach(editProfile(), QString()); });
    addCommand(u"joinTeam"_s, u"Join a team with a code"_s, u"group_add"_s,
               [this] { detach(joinAnother(), QString()); });
    // The member commands are shared by the whole roster: m_menuUid is read when the command
    // fires, so openMemberMenu() must set it beforehand.
    addCommand(u"makeCoach"_s, u"Make coach"_s, QString(),
               [this] { detach(setMemberRole(m_menuUid, QString(TeamRole::coach)), QString()); });
    addCommand(u"makePlayer"_s, u"Make player"_s, QString(),
               [this] { detach(setMemberRole(m_menuUid, QString(TeamRole::player)), QString()); });
    QAction* remove = addCommand(u"removeMember"_s, u"Remove from team"_s, QString(),
                                 [this] { detach(removeMember(m_menuUid), QString()); });
    setDestructiveCommand(remove, true);
    setCommandStartsGroup(remove, true);
    _updateCommands();
}

void TeamController::_updateCommands()
{
    const TeamPageAccess can = access();
    const bool ready = m_loadState == LoadState::ready;
    const bool idle = !m_busy;
    // Both conditions matter. A ready card with no code offers Generate; a ready card with a code
    // offers Revoke, Regenerate and Copy; a loading or failed card offers none of them.
    const bool hasCode = m_codeState == CardState::ready && m_code.has_value();
    auto set = [this](const char16_t* name, bool visible, bool enabled) {
        QAction* action = command(QString::fromUtf16(name));
        action->setVisible(visible);
        // A hidden command is disabled as well, so isEnabled() alone tells a caller whether it may
        // be triggered.
        action->setEnabled(visible && enabled);
    };
    set(u"rename", can.rename, idle);
    set(u"generateCode", can.manageCode && m_codeState == CardState::ready && !hasCode, idle);
    set(u"revokeCode", can.manageCode && hasCode, idle);
    set(u"regenerateCode", can.manageCode && hasCode, idle);
    set(u"copyCode", can.codeCard && hasCode, true);
    set(u"createLink", can.linkCard && offersLinks() && m_linksState == CardState::ready, idle);
    command(u"createLink"_s)->setText(m_links.isEmpty() ? u"Create link"_s : u"New link"_s);
    set(u"editProfile", ready, idle);
    set(u"joinTeam", ready, idle);
    // With no target the role is empty, which equals neither coach nor player, so both role
    // entries stay enabled when idle. If the member has left, setMemberRole() is then what reports
    // it.
    const std::optional<TeamMember> target = _member(m_menuUid);
    const QString targetRole = target ? target->role : QString();
    command(u"makeCoach"_s)->setText(team_texts::memberRoleEntry(QString(TeamRole::coach), targetRole));
    command(u"makePlayer"_s)->setText(team_texts::memberRoleEntry(QString(TeamRole::player), targetRole));
    set(u"makeCoach", can.memberMenus, idle && targetRole != TeamRole::coach);
    set(u"makePlayer", can.memberMenus, idle && targetRole != TeamRole::player);
    set(u"removeMember", can.memberMenus, idle);
}

void TeamController::_setBusy(bool busy)
{
    // Repeating the current value does nothing, which spares listeners a needless stateChanged().
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    m_members->setMenusEnabled(!busy);
    _updateCommands();
    emit stateChanged();
}

// ---- Resolution and streams ----

QCoro::Task<void> TeamController::reload()
{
    QPointer<TeamController> self(this);
    // Each call takes a new number and a result counts only while its number is current. If one
    // reload takes 4 and a second takes 5 before the first resumes, the first finds 4 != 5 and
    // drops its answer.
    const int generation = ++m_generation;
    // The signal goes out only on entering the loading state, not when a reload overtakes another
    // that is still loading.
    if (m_loadState != LoadState::loading) {
        m_loadState = LoadState::loading;
        _updateCommands();
        emit stateChanged();
    }
    // An exception leaves this empty, and the check after the await turns that into the failed
    // state.
    std::optional<ResolvedTeam> resolved;
    try {
        resolved = co_await m_teams->resolveActiveTeam();
    } catch (const std::exception& error) {
        platform::logLine(u"[TeamScreen] resolving the team failed: "_s + cloud_error_text::loggable(error));
    }
    // self must be tested first, since m_generation is a member and cannot be read once the
    // controller is gone.
    if (!self || generation != m_generation) {
        co_return;
    }
    if (!resolved) {
        m_loadState = LoadState::failed;
        _updateCommands();
        emit stateChanged();
        co_return;
    }
    _apply(std::move(*resolved));
}

void TeamController::_apply(ResolvedTeam team)
{
    // Taking another number here makes any reload still in flight stale, so it cannot replace the
    // team being installed. The same number then guards the membership read below.
    const int generation = ++m_generation;
    m_team = std::move(team);
    m_loadState = LoadState::ready;
    m_members->setMenusOffered(teamPageAccess(*m_team).memberMenus);
    // m_team must be set by now, because _subscribe() reads the team id and access rights from it.
    _subscribe();
    _rebuildRows();
    _updateCommands();
    emit stateChanged();
    if (m_team->joinedTeamCount > 0) {
        detach(_readMemberships(generation), QString());
    }
}

void TeamController::_subscribe()
{
    const QString teamId = m_team->teamId;
    const TeamPageAccess can = teamPageAccess(*m_team);
    // The previous team's streams are cancelled before its data is cleared, so that its code,
    // links and members do not mix with the new team's.
    m_codeSubscription.cancel();
    m_linksSubscription.cancel();
    m_membersSubscription.cancel();
    m_code.reset();
    m_links.clear();
    m_codeState = CardState::loading;
    m_linksState = CardState::loading;
    m_membersState = CardState::loading;
    m_members->setItems({});
    // Without the right to see this card no stream is opened and m_codeState stays at loading,
    // which keeps the code commands hidden.
    if (can.codeCard) {
        m_codeSubscription = m_teams->activeCodeStream(
            teamId, this,
            [this](const std::optional<TeamCode>& code) {
                m_code = code;
                m_codeState = CardState::ready;
                _updateCommands();
                emit codeChanged();
            },
            [this](const FilmServiceException&) {
                m_codeState = CardState::failed;
                // The code is dropped on failure, so copyCode() and revokeCode() cannot act on a
                // code that is no longer being followed.
                m_code.reset();
                _updateCommands();
                emit codeChanged();
            });
    }
    // Links need both the access right and offersLinks(); otherwise the state stays at loading and
    // createLink stays hidden.
    if (can.linkCard && offersLinks()) {
        m_linksSubscription = m_teams->uploadLinksStream(
            teamId, this,
            [this](const QList<TeamUploadLink>& links) {
                m_links = links;
                m_linksState = CardState::ready;
                _updateCommands();
                emit linksChanged();
            },
            [this](const FilmServiceException&) {
                m_linksState = CardState::failed;
                _updateCommands();
                emit linksChanged();
            });
    }
    // The roster is followed whatever the access rights are; they only decide whether its menus
    // are offered.
    m_membersSubscription = m_teams->membersStream(
        teamId, this,
        [this](const QList<TeamMember>& members) {
            // The model is filled before _updateCommands(), which looks up the menu's target in
            // it, and before _loadPhotos(), which walks its items.
            m_members->setItems(members);
            m_membersState = CardState::ready;
            _updateCommands();
            emit membersStateChanged();
            _loadPhotos();
        },
        [this](const FilmServiceException&) {
            m_membersState = CardState::failed;
            emit membersStateChanged();
        });
    // These announce the reset to loading, so views drop what they showed for the previous team.
    emit codeChanged();
    emit linksChanged();
    emit membersStateChanged();
}

QCoro::Task<void> TeamController::_readMemberships(int generation)
{
    QPointer<TeamController> self(this);
    const QList<TeamMember> memberships = co_await m_teams->myMemberships();
    // A team applied during the read has started its own read, so this older list is discarded.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_memberships = memberships;
    _rebuildRows();
}

// Builds the team list from the user's own team and the memberships, and keeps one name stream per
// listed team. It runs again whenever a name, a failure or the memberships arrive, so it must be
// cheap to repeat and must not reopen streams.
void TeamController::_rebuildRows()
{
    QList<TeamRow> rows;
    if (m_team && m_team->joinedTeamCount > 0) {
        QStringList ids;
        QHash<QString, QString> roles;
        if (!m_team->ownTeamId.isEmpty()) {
            ids.append(m_team->ownTeamId);
        }
        for (const TeamMember& membership : std::as_const(m_memberships)) {
            // The own team goes first and repeats are skipped. With own team A and memberships A,
            // B, B the ids become A, B, and only B gets an entry in roles.
            if (!membership.teamId.isEmpty() && !ids.contains(membership.teamId)) {
                ids.append(membership.teamId);
                roles.insert(membership.teamId, membership.role);
            }
        }
        for (const QString& id : std::as_const(ids)) {
            TeamRow row;
            row.teamId = id;
            row.isOwnTeam = id == m_team->ownTeamId;
            row.isActive = id == m_team->teamId;
            // An id with no event yet reads as false here, so a row counts as available until its
            // stream reports a failure.
            row.available = !m_rowFailed.value(id);
            row.title = team_texts::teamRowTitle(m_rowNames.value(id), row.isOwnTeam);
            row.subtitle = team_texts::teamRowSubtitle(row.isOwnTeam, roles.value(id), row.available);
            rows.append(row);
            // Streams outlive a rebuild. Their callbacks call _rebuildRows() again, and without
            // this check each event would open another stream for the same team.
            if (m_rowSubscriptions.find(id) == m_rowSubscriptions.end()) {
                m_rowSubscriptions.emplace(
                    id, m_teams->teamStream(
                            id, this,
                            [this, id](const std::optional<Team>& team) {
                                m_rowNames.insert(id, team ? team->name : QString());
                                m_rowFailed.insert(id, false);
                                _rebuildRows();
                            },
                            [this, id](const FilmServiceException&) {
                                m_rowFailed.insert(id, true);
                                _rebuildRows();
                            }));
            }
        }
        // Teams no longer listed stop being followed.
        for (auto it = m_rowSubscriptions.begin(); it != m_rowSubscriptions.end();) {
            // erase() returns the next iterator, so the loop advances exactly once on either
            // branch.
            it = ids.contains(it->first) ? std::next(it) : m_rowSubscriptions.erase(it);
        }
    } else {
        // With no joined teams there are no rows, so no team names need following.
        m_rowSubscriptions.clear();
    }
    // Many rebuilds change nothing visible; comparing first keeps them from emitting.
    if (rows != m_rows) {
        m_rows = rows;
        emit teamRowsChanged();
    }
}

// ---- Photos ----

void TeamController::_loadPhotos()
{
    if (m_images == nullptr) {
        return;
    }
    for (const TeamMember& member : m_members->items()) {
        // The cheapest checks come first: members without an address or with a photo already set
        // are skipped, then the loader's cache is tried, and only a miss starts a fetch.
        if (!member.photoUrl || member.photoUrl->isEmpty() || m_members->hasPhoto(*member.photoUrl)) {
            continue;
        }
        if (std::optional<QImage> hit = m_images->cached(*member.photoUrl, m_photoSize)) {
            m_members->setPhoto(*member.photoUrl, *hit);
            continue;
        }
        detach(_loadPhoto(*member.photoUrl), QString());
    }
}

// The address is taken by value because the coroutine outlives the loop that started it, and the
// roster may be replaced meanwhile.
QCoro::Task<void> TeamController::_loadPhoto(QString address)
{
    QPointer<TeamController> self(this);
    QPointer<CachedImageLoader> images = m_images;
    if (!images) {
        co_return;
    }
    ++m_photoFetches;
    const QUrl url(address);
    const QSize shown = m_photoSize;
    const std::optional<QImage> image = co_await images->load(url, shown);
    // The photo is stored by address, not by row, so a roster reordered during the load does no
    // harm. Without an image the model is left as it was.
    if (self && image) {
        m_members->setPhoto(address, *image);
    }
}

// Returns true when the change may go ahead and nothing was said; false means a message was shown.
// A true result also guarantees that the member has a value, which callers rely on before
// dereferencing it. Being busy is reported ahead of a missing member.
bool TeamController::_saysWhyMemberWaits(const std::optional<TeamMember>& member)
{
    if (m_busy) {
        showMessage(QString::fromUtf16(kStillSaving));
        return false;
    }
    if (!member) {
        showMessage(QString::fromUtf16(kMemberGone));
        return false;
    }
    return true;
}

std::optional<TeamMember> TeamController::_member(const QString& uid) const
{
    // An empty uid, as before any menu was opened, is treated as not found without asking the
    // model.
    const int row = uid.isEmpty() ? -1 : m_members->rowOf(uid);
    if (row < 0) {
        return std::nullopt;
    }
    // The result is a copy, so it stays usable across an await even if the roster changes.
    return m_members->at(row);
}

namespace {

// Discards whatever createCode() yields, giving run() the plain Task<void> it takes.
QCoro::Task<void> createCodeAction(TeamService* teams, QString teamId)
{
    co_await teams->createCode(std::move(teamId));
}

// Joins creation and copying into one action for run(). If creation throws, the clipboard keeps
// its content and run() reports the failure.
QCoro::Task<void> createAndCopyLink(TeamService* teams, TextClipboard* clipboard, QString webAppAddress, QString teamId)
{
    const QString token = co_await teams->createUploadLink(std::move(teamId));
    if (clipboard != nullptr) {
        clipboard->setText(uploadLinkUrl(webAppAddress, token));
    }
}

} // namespace

// ---- The action runner and the flows ----

QCoro::Task<void> TeamController::run(QCoro::Task<void> action, QString done)
{
    // Shared path for edits: sets busy, awaits the action, reports the outcome and clears busy. It
    // does not test m_busy itself, so callers must do so before they create the action.
    QPointer<TeamController> self(this);
    _setBusy(true);
    QString failure;
    try {
        // A failure inside the action surfaces at this await and ends here, so callers continue
        // after run() whether or not the edit succeeded.
        co_await std::move(action);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
        platform::logLine(u"[TeamScreen] action failed: "_s + cloud_error_text::loggable(error));
    }
    if (!self) {
        co_return;
    }
    // A null failure marks success, so an error whose text is empty but not null still counts as a
    // failure. An empty done text means success is silent.
    if (!failure.isNull()) {
        showMessage(u"Something went wrong: "_s + failure);
    } else if (!done.isEmpty()) {
        showMessage(done);
    }
    _setBusy(false);
}

QCoro::Task<void> TeamController::rename()
{
    if (m_prompts == nullptr || !m_team || m_busy || !access().rename) {
        co_return;
    }
    QPointer<TeamController> self(this);
    const QString current = m_team->teamName;
    const std::optional<QString> name = co_await m_prompts->askTeamName(current);
    // No value means the question was dismissed, and a blank name is treated the same way. A name
    // such as "  Lions " is sent as "Lions".
    if (!self || !name || name->trimmed().isEmpty() || !m_team) {
        co_return;
    }
    const QString teamId = m_team->teamId;
    const QString trimmed = name->trimmed();
    QCoro::Task<void> action = m_teams->renameTeam(teamId, trimmed);
    const QString noConfirmation;
    co_await run(std::move(action), noConfirmation);
    // The team's name is held in m_team, which no stream refreshes, so it takes a reload to show
    // the new one.
    if (self) {
        co_await reload();
    }
}

QCoro::Task<void> TeamController::switchTo(QString teamId)
{
    // Choosing the team already shown is ignored, which avoids restarting its streams.
    if (m_busy || !m_team || teamId == m_team->teamId) {
        co_return;
    }
    QPointer<TeamController> self(this);
    QCoro::Task<void> action = m_teams->setPreferredTeamId(teamId);
    const QString noConfirmation;
    co_await run(std::move(action), noConfirmation);
    if (!self) {
        co_return;
    }
    m_changed = true;
    // The new preference takes effect by resolving the active team again, not by editing m_team
    // here.
    co_await reload();
}

// Serves both Generate and Regenerate, which differ only in the message passed as done. The new
// code reaches m_code through the code stream.
QCoro::Task<void> TeamController::createCode(QString done)
{
    if (m_busy || !m_team || !access().manageCode) {
        co_return;
    }
    const QString teamId = m_team->teamId;
    QCoro::Task<void> action = createCodeAction(m_teams, teamId);
    co_await run(std::move(action), done);
}

QCoro::Task<void> TeamController::revokeCode()
{
    if (m_busy || !m_code || !access().manageCode) {
        co_return;
    }
    // Copied out because the stream may clear m_code while the action is running.
    const QString code = m_code->code;
    const QString done = u"Code revoked"_s;
    QCoro::Task<void> action = m_teams->revokeCode(code);
    co_await run(std::move(action), done);
}

void TeamController::copyCode()
{
    // Busy is not checked: copying changes nothing on the team, so it stays possible during a
    // save, as the command's enabled state also says.
    if (!m_code || m_clipboard == nullptr) {
        return;
    }
    m_clipboard->setText(m_code->code);
    showMessage(u"Code copied"_s);
}


QCoro::Task<void> TeamController::createLink()
{
    if (m_busy || !m_team || !access().linkCard || !offersLinks()) {
        co_return;
    }
    const QString teamId = m_team->teamId;
    const QString done = u"New link created and copied"_s;
    QCoro::Task<void> action = createAndCopyLink(m_teams, m_clipboard, m_webAppAddress, teamId);
    co_await run(std::move(action), done);
}

void TeamController::copyLink(const QString& token)
{
    // Returns silently, without the confirmation, when nothing would be copied.
    if (m_clipboard == nullptr || !offersLinks()) {
        return;
    }
    m_clipboard->setText(linkAddress(token));
    showMessage(u"Link copied"_s);
}

QCoro::Task<void> TeamController::revokeLink(QString token)
{
    if (m_busy || !access().revokeLink) {
        co_return;
    }
    const QString done = u"Link revoked"_s;
    // The link leaves m_links when the stream delivers the next list, not here.
    QCoro::Task<void> action = m_teams->revokeUploadLink(token);
    co_await run(std::move(action), done);
}

QCoro::Task<void> TeamController::setMemberRole(QString uid, QString role)
{
    const std::optional<TeamMember> member = _member(uid);
    // Missing rights end the call silently, while a save in progress or a vanished member gets a
    // message, since the user could not have foreseen those.
    if (!m_team || !access().memberMenus) {
        co_return;
    }
    if (!_saysWhyMemberWaits(member)) {
        co_return;
    }
    // The owner's role is never changed here, and setting the role a member already has would be a
    // pointless write.
    if (member->role == TeamRole::owner || member->role == role) {
        co_return;
    }
    const QString teamId = m_team->teamId;
    // The text is built before the await, from the member as it was when the change was requested.
    const QString done = team_texts::roleChangedText(team_texts::memberName(*member), role);
    QCoro::Task<void> action = m_teams->setMemberRole(teamId, uid, role);
    co_await run(std::move(action), done);
}

QCoro::Task<void> TeamController::removeMember(QString uid)
{
    const std::optional<TeamMember> member = _member(uid);
    if (m_prompts == nullptr || !m_team || !access().memberMenus) {
        co_return;
    }
    if (!_saysWhyMemberWaits(member)) {
        co_return;
    }
    // The owner cannot be removed, and returns before any question is asked.
    if (member->role == TeamRole::owner) {
        co_return;
    }
    QPointer<TeamController> self(this);
    const QString name = team_texts::memberName(*member);
    ConfirmPrompt prompt;
    prompt.title = team_texts::removeMemberTitle(member->role);
    prompt.message = name + u" will lose access to the team's film. They can rejoin with a code."_s;
    prompt.actionText = u"Remove"_s;
    prompt.destructive = true;
    const bool confirmed = co_await m_prompts->confirm(prompt);
    // m_team is tested again because the answer may come much later, after other events have run.
    if (!self || !confirmed || !m_team) {
        co_return;
    }
    // Another change may have started, or the member gone, while the question was open.
    if (!_saysWhyMemberWaits(_member(uid))) {
        co_return;
    }
    const QString teamId = m_team->teamId;
    const QString done = u"Removed "_s + name;
    QCoro::Task<void> action = m_teams->removeMember(teamId, uid);
    co_await run(std::move(action), done);
}

QCoro::Task<void> TeamController::editProfile()
{
    if (m_busy || m_prompts == nullptr || !m_team) {
        co_return;
    }
    QPointer<TeamController> self(this);
    const QString teamId = m_team->teamId;
    std::optional<TeamMember> member;
    try {
        // Reads the user's own entry afresh instead of taking it from the roster. This happens
        // outside run(), so busy is not set and errors are reported here.
        member = co_await m_teams->myMember(teamId);
    } catch (const std::exception& error) {
        if (self) {
            showMessage(u"Something went wrong: "_s + filmFailureText(error));
        }
        co_return;
    }
    // The prompts are checked again because they may have been withdrawn during the read.
    if (!self || m_prompts == nullptr) {
        co_return;
    }
    co_await m_prompts->editProfile(member, teamId);
}

QCoro::Task<void> TeamController::joinAnother()
{
    if (m_busy || m_prompts == nullptr) {
        co_return;
    }
    QPointer<TeamController> self(this);
    const std::optional<JoinTeamResult> result = co_await m_prompts->joinTeam();
    // No result means the dialog ended without joining, so nothing is marked changed or reloaded.
    if (!self || !result) {
        co_return;
    }
    m_changed = true;
    showMessage(team_texts::joinedMessage(result->teamName, result->alreadyMember));
    // Joining can alter the active team and the team list, and a reload refreshes both.
    co_await reload();
}

QCoro::Task<void> TeamController::openMemberMenu(QString uid)
{
    const std::optional<TeamMember> member = _member(uid);
    if (m_prompts == nullptr || !access().memberMenus) {
        co_return;
    }
    if (!_saysWhyMemberWaits(member)) {
        co_return;
    }
    if (member->role == TeamRole::owner) {
        co_return;
    }
    // The target must be set before _updateCommands(), which takes the role labels and enabled
    // states from it.
    m_menuUid = uid;
    _updateCommands();
    CommandMenuPrompt prompt;
    prompt.kind = u"member"_s;
    prompt.commands = {command(u"makeCoach"_s), command(u"makePlayer"_s), command(u"removeMember"_s)};
    prompt.anchorId = uid;
    QPointer<TeamController> self(this);
    // Held as a QPointer, so an action destroyed by the time it is looked at reads as null, the
    // same as no choice.
    QPointer<QAction> chosen = co_await m_prompts->chooseCommand(std::move(prompt));
    if (!self || !chosen) {
        co_return;
    }
    // The enabled state is read after the menu closes, so it reflects changes made meanwhile.
    // Triggering runs the command's own flow, which repeats its checks against m_menuUid.
    if (chosen->isEnabled()) {
        chosen->trigger();
        co_return;
    }
    // The page or the member changed while the menu was open: say why the entry does nothing.
    const std::optional<TeamMember> now = _member(uid);
    // Busy and missing members are explained by the call itself. What remains is a role that
    // already matches: if a player was made coach while the menu was open, choosing the coach
    // entry says they are already a coach.
    if (_saysWhyMemberWaits(now)) {
        showMessage(team_texts::memberName(*now) + u" is already a "_s + team_texts::roleLabel(now->role).toLower() + u"."_s);
    }
}
