/*
 * Runs the two-step join as coroutines over the team service. validate() fills m_preview, which
 * opens the role step and unlocks joinAs(); a failed join empties it again and so leads back to
 * the code step. m_busy lets one request run at a time, and _update() derives the enabled state of
 * all four commands from m_busy, the code and the preview, so it must follow each change to them.
 * Listeners hear of changes through stateChanged() and of the end through finished().
 */
#include "join_team_controller.h"

#include <app/models/film/join_team_exception.h>
#include <app/models/film/team_code.h>
#include <app/models/film/team_role.h>
#include <app/models/film/team_texts.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

using namespace Qt::StringLiterals;

JoinTeamController::JoinTeamController(TeamService* teams, const QString& initialCode, QObject* parent)
    : ScreenController(parent), m_teams(teams), m_code(initialCode)
{
    addCommand(u"continue"_s, u"Continue"_s, QString(), [this] { detach(validate(), QString()); });
    addCommand(u"joinAsCoach"_s, u"Coach"_s, QString(),
               [this] { detach(joinAs(QString(TeamRole::coach)), QString()); });
    addCommand(u"joinAsPlayer"_s, u"Player"_s, QString(),
               [this] { detach(joinAs(QString(TeamRole::player)), QString()); });
    addCommand(u"useDifferentCode"_s, u"Use a different code"_s, QString(), [this] { useDifferentCode(); });
    _update();
}

JoinTeamController::~JoinTeamController() = default;

void JoinTeamController::setCode(const QString& text)
{
    // Setting the same text again returns early, which keeps the error on show.
    if (text == m_code) {
        return;
    }
    m_code = text;
    m_error.clear();
    _update();
    emit stateChanged();
}

bool JoinTeamController::codeLooksValid() const
{
    // The code is normalised first, so the field's formatting doesn't count against it.
    return isValidTeamCode(normalizeTeamCode(m_code));
}

QString JoinTeamController::previewTitle() const
{
    return team_texts::joinPreviewTitle(m_preview ? m_preview->teamName : QString());
}

void JoinTeamController::_update()
{
    command(u"continue"_s)->setEnabled(!m_busy && codeLooksValid());
    command(u"joinAsCoach"_s)->setEnabled(!m_busy && m_preview.has_value());
    command(u"joinAsPlayer"_s)->setEnabled(!m_busy && m_preview.has_value());
    command(u"useDifferentCode"_s)->setEnabled(!m_busy && m_preview.has_value());
}

void JoinTeamController::_setBusy(bool busy)
{
    m_busy = busy;
    _update();
    emit stateChanged();
}

QCoro::Task<void> JoinTeamController::validate()
{
    // Repeats the command's own conditions because the method is public and can be called without
    // the command.
    if (m_busy || !codeLooksValid()) {
        co_return;
    }
    // The controller may be destroyed during a wait, so self is tested after each co_await before
    // any member is used.
    QPointer<JoinTeamController> self(this);
    ++m_previewCount;
    m_error.clear();
    _setBusy(true);
    const QString code = m_code;
    std::optional<JoinTeamResult> result;
    QString error;
    try {
        result = co_await m_teams->previewCode(code);
    } catch (const JoinTeamException& failure) {
        error = team_texts::joinErrorText(failure.reason());
    } catch (const std::exception& failure) {
        error = u"Couldn't check that code: "_s + filmFailureText(failure);
    }
    if (!self) {
        co_return;
    }
    // m_busy stays set on this way out, so the commands remain disabled while the screen closes.
    if (result && result->alreadyMember) {
        emit finished(*result);
        co_return;
    }
    // Set directly, not through _setBusy(), so that the preview, the error and the busy flag
    // change under one signal. After a failure result is empty, which leaves no preview and the
    // error text.
    m_busy = false;
    m_preview = result;
    m_error = error;
    _update();
    emit stateChanged();
}

// The role is taken by value because a reference to the caller's temporary would dangle after the
// first wait.
QCoro::Task<void> JoinTeamController::joinAs(QString role)
{
    if (m_busy || !m_preview) {
        co_return;
    }
    QPointer<JoinTeamController> self(this);
    m_error.clear();
    _setBusy(true);
    const QString code = m_code;
    std::optional<JoinTeamResult> result;
    QString error;
    try {
        result = co_await m_teams->joinWithCode(code, role);
    } catch (const JoinTeamException& failure) {
        error = team_texts::joinErrorText(failure.reason());
    } catch (const std::exception& failure) {
        error = u"Couldn't join the team: "_s + filmFailureText(failure);
    }
    if (!self) {
        co_return;
    }
    // Dropping the preview means the code has to be checked again before another try.
    if (!result) {
        m_busy = false;
        m_preview.reset();
        m_error = error;
        _update();
        emit stateChanged();
        co_return;
    }
    if (!result->alreadyMember) {
        const QString teamId = result->teamId;
        try {
            co_await m_teams->setPreferredTeamId(teamId);
        } catch (const std::exception& failure) {
            platform::logLine(u"[JoinTeamScreen] Couldn't prefer the joined team: "_s
                              + cloud_error_text::loggable(failure));
        }
        if (!self) {
            co_return;
        }
        std::optional<TeamMember> member;
        try {
            member = co_await m_teams->myMember(teamId);
        } catch (const std::exception& failure) {
            platform::logLine(u"[JoinTeamScreen] Couldn't read the new membership: "_s
                              + cloud_error_text::loggable(failure));
        }
        if (!self) {
            co_return;
        }
        if (m_prompts != nullptr) {
            // The member is empty if the read above failed or found none, so the prompt has to
            // cope with that. The prompts object is not owned and must outlive this wait.
            co_await m_prompts->welcome(member, teamId);
        }
        if (!self) {
            co_return;
        }
    }
    emit finished(*result);
}

void JoinTeamController::useDifferentCode()
{
    if (m_busy || !m_preview) {
        return;
    }
    m_preview.reset();
    _update();
    emit stateChanged();
}
