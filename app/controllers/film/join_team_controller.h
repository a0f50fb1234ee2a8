#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/join_team_result.h>
#include <app/models/film/team_member.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class TeamService;

// What the join screen asks of the user besides its own page: the profile sheet that greets a new
// member (the screen waits until it closes, whatever it answered).
class JoinTeamPrompts {
public:
    virtual ~JoinTeamPrompts() = default;
    virtual QCoro::Task<void> welcome(std::optional<TeamMember> member, QString teamId) = 0;
};

// Joining another coach's team with a code, in two steps: the code step, where the code is
// checked with a dry run of the join (the preview), and the role step, where the user joins as a
// coach or a player. Only codes that look valid are sent (six characters of the code alphabet
// once normalised). Failures are kept as the error under the code field: a JoinTeamException by
// its reason, anything else "Couldn't check that code: " or "Couldn't join the team: " and the
// error. A preview of a team the user is already on, and every join, end the screen with the
// result (finished()); a first join makes the team the user's preferred one (so the film room
// opens on it) and greets the new member with the profile sheet first.
//
// Commands: "continue" (the preview; enabled while the code looks valid and nothing runs),
// "joinAsCoach", "joinAsPlayer" and "useDifferentCode" (back to the code step, code and error
// kept).
//
// Log line: "[JoinTeamScreen] Couldn't prefer the joined team: <error>".
class JoinTeamController : public ScreenController {
    Q_OBJECT
public:
    JoinTeamController(TeamService* teams, const QString& initialCode, QObject* parent = nullptr);
    ~JoinTeamController() override;

    void setPrompts(JoinTeamPrompts* prompts) { m_prompts = prompts; }

    // The code as the field shows it (formatted).
    const QString& code() const { return m_code; }
    // A change of the field's text (already formatted by the field); clears the error.
    void setCode(const QString& text);
    bool codeLooksValid() const;
    bool isBusy() const { return m_busy; }
    const QString& error() const { return m_error; }
    // Set: the role step is shown.
    const std::optional<JoinTeamResult>& preview() const { return m_preview; }
    // The role step's title.
    QString previewTitle() const;
    // How many previews were started.
    int previewCount() const { return m_previewCount; }

    QCoro::Task<void> validate();
    QCoro::Task<void> joinAs(QString role);
    void useDifferentCode();

signals:
    void stateChanged();
    // The screen closes with this result.
    void finished(const JoinTeamResult& result);

private:
    void _update();
    void _setBusy(bool busy);

    TeamService* m_teams;
    JoinTeamPrompts* m_prompts = nullptr;
    QString m_code;
    bool m_busy = false;
    QString m_error;
    std::optional<JoinTeamResult> m_preview;
    int m_previewCount = 0;
};
