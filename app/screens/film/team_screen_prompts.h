#pragma once

#include <app/controllers/film/team_prompts.h>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class TeamService;

// The team page's answers to its controller's questions: the kit's dialogs, the member menu at
// the row's menu button, the profile sheet and the join screen on a page of its own.
class TeamScreenPrompts : public TeamPrompts {
public:
    TeamScreenPrompts(QWidget* screen, TeamService* teams) : m_screen(screen), m_teams(teams) {}

    // Where the next member menu opens (global coordinates).
    void setMenuPoint(const QPoint& globalPos) { m_menuPoint = globalPos; }

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> askTeamName(QString currentName) override;
    QCoro::Task<void> editProfile(std::optional<TeamMember> member, QString teamId) override;
    QCoro::Task<std::optional<JoinTeamResult>> joinTeam() override;

private:
    QPointer<QWidget> m_screen;
    TeamService* m_teams;
    std::optional<QPoint> m_menuPoint;
};
