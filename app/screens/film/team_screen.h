#pragma once

#include <app/models/film/resolved_team.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppAvatar;
class AppButton;
class AppIconButton;
class AppTopBar;
class DesktopTextClipboard;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class TeamController;
class TeamMembersView;
class TeamScreenPrompts;
class TeamService;
class TextClipboard;

// The team page of the film room, under the film screens' dark theme: the team's header, the
// switcher between the own and the joined teams, the join code and the upload links (editors),
// the roster, and the way to the own profile and to joining another team. It shows its
// TeamController, on the team service of the window's FilmScope. It cannot be popped directly:
// every way out (the back arrow, Escape, the navigator's back) closes it with the controller's
// changed() as a bool.
class TeamScreen : public QWidget {
    Q_OBJECT
public:
    explicit TeamScreen(std::optional<ResolvedTeam> initialTeam = std::nullopt, QWidget* parent = nullptr);
    ~TeamScreen() override;

    // Puts copied texts here instead of the desktop's clipboard (tests); call before it shows.
    void setClipboard(TextClipboard* clipboard) { m_clipboardOverride = clipboard; }

    // Null until the screen is first shown.
    TeamController* controller() const { return m_controller; }
    TeamMembersView* membersView() const { return m_membersView; }
    // "loading", "message" or "content".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;

private:

    void attach();
    QWidget* buildContent(QWidget* parent);
    QLabel* sectionTitle(const QString& text, QWidget* parent);
    void refreshState();
    void refreshRows();
    void refreshCode();
    void refreshLinks();
    void refreshMembers();
    void closeWithResult();

    std::optional<ResolvedTeam> m_initialTeam;
    // The team service of the window's FilmScope.
    std::shared_ptr<TeamService> m_teams;
    std::unique_ptr<DesktopTextClipboard> m_clipboard;
    TextClipboard* m_clipboardOverride = nullptr;
    TeamController* m_controller = nullptr;
    std::unique_ptr<TeamScreenPrompts> m_prompts;
    bool m_closing = false;

    QWidget* m_content = nullptr;
    AppTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_contentPage = nullptr;
    AppAvatar* m_badge = nullptr;
    QLabel* m_teamName = nullptr;
    QLabel* m_roleLabel = nullptr;
    AppIconButton* m_rename = nullptr;
    QWidget* m_switcherSection = nullptr;
    QVBoxLayout* m_switcherRows = nullptr;
    QWidget* m_codeSection = nullptr;
    QLabel* m_codeText = nullptr;
    QLabel* m_code = nullptr;
    AppIconButton* m_copyCode = nullptr;
    QLabel* m_codeUsage = nullptr;
    QWidget* m_codeBox = nullptr;
    QWidget* m_codeActions = nullptr;
    AppButton* m_generate = nullptr;
    QWidget* m_linkSection = nullptr;
    QLabel* m_linkText = nullptr;
    QVBoxLayout* m_linkRows = nullptr;
    AppButton* m_createLink = nullptr;
    QLabel* m_membersText = nullptr;
    QWidget* m_membersSpinner = nullptr;
    TeamMembersView* m_membersView = nullptr;
    AppButton* m_editProfile = nullptr;
    AppButton* m_join = nullptr;
};
