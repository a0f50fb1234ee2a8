#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppButton;
class AppCard;
class AppTextField;
class AppTopBar;
class CircularProgressIndicator;
class JoinTeamController;
class QLabel;
class QStackedWidget;
class TeamService;

// Joining another coach's team with a code, under the film screens' dark theme: the code step
// (the code field with the team-code formatter, "Continue") and the role step (join as a coach or
// a player). It shows a JoinTeamController. With `checkOnOpen` and a valid starting code the
// check starts once, right after the screen is first shown. The screen closes with the
// JoinTeamResult (a QVariant holding it) when the user joined or was already on the team, and
// with nothing when the user goes back.
class JoinTeamScreen : public QWidget {
    Q_OBJECT
public:
    explicit JoinTeamScreen(std::optional<QString> initialCode = std::nullopt, bool checkOnOpen = false,
                            QWidget* parent = nullptr);
    ~JoinTeamScreen() override;

    AppTopBar* topBar() const { return m_topBar; }
    AppTextField* codeField() const { return m_codeField; }
    AppButton* continueButton() const { return m_continue; }
    AppCard* roleCard(const QString& role) const;
    AppButton* differentCodeButton() const { return m_differentCode; }
    QLabel* previewTitle() const { return m_previewTitle; }
    // Null until the screen is first shown.
    JoinTeamController* controller() const { return m_controller; }
    // "code" or "role".
    QString step() const;
    // How often the code was checked.
    int checkCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Prompts;

    void attach();
    QWidget* buildCodeStep(QWidget* parent);
    QWidget* buildRoleStep(QWidget* parent);
    AppCard* buildRoleCard(const QString& role, QWidget* parent);
    void prepareRoleStep();
    void refresh();
    void checkCode();

    QString m_initialCode;
    bool m_checkOnOpen = false;
    bool m_shownOnce = false;
    std::unique_ptr<TeamService> m_teams;
    std::unique_ptr<Prompts> m_prompts;
    JoinTeamController* m_controller = nullptr;

    AppTopBar* m_topBar = nullptr;
    QStackedWidget* m_steps = nullptr;
    QWidget* m_codeStep = nullptr;
    QWidget* m_roleStep = nullptr;
    AppTextField* m_codeField = nullptr;
    AppButton* m_continue = nullptr;
    QLabel* m_previewTitle = nullptr;
    AppCard* m_coachCard = nullptr;
    AppCard* m_playerCard = nullptr;
    CircularProgressIndicator* m_roleSpinner = nullptr;
    AppButton* m_differentCode = nullptr;
};
