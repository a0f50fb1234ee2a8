#pragma once

#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AccountController;
class AccountScreenPrompts;
class AppButton;
class AppIconButton;
class AppSwitch;
class AppTextField;
class AppTopBar;
class CircularProgressIndicator;
class Navigator;
class QAbstractButton;
class QLabel;
class SegmentedControl;
enum class AccountRoute;

// The user's account page (route "/account"): profile with the name edited in place, the tackle
// field defaults, theme mode and line of scrimmage, cloud sync, how the account signs in (with
// linking for guests), joining a film team, the trash, sign-out and account deletion.
//
// The page lays out, binds and paints; what it shows, the coach's commands and their flows are its
// AccountController's, made when the page is first shown (the providers are found then): every
// button, switch and row runs one of the controller's commands, the labels follow its state, and
// its questions (the link sheet and dialog, the confirmations, the password, the join-team page)
// are asked by AccountScreenPrompts. The page keeps a fixed dark look whatever the theme mode.
// While a deletion runs the page cannot be left.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 835;
    static constexpr int kAvatarRadius = 50;

    explicit AccountScreen(QWidget* parent = nullptr);
    ~AccountScreen() override;

    // Null until the page is first shown.
    AccountController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the page through these) ----

    AppTopBar* topBar() const { return m_topBar; }
    QWidget* avatar() const { return m_avatar; }
    QString avatarInitials() const;
    bool avatarShowsPhoto() const;
    QLabel* nameLabel() const { return m_nameLabel; }
    AppIconButton* editNameButton() const { return m_editName; }
    AppTextField* nameField() const { return m_nameField; }
    AppIconButton* confirmNameButton() const { return m_confirmName; }
    AppIconButton* cancelNameButton() const { return m_cancelName; }
    QLabel* emailLabel() const { return m_emailLabel; }
    SegmentedControl* fieldLevelControl() const { return m_fieldLevel; }
    AppSwitch* endZoneSwitch() const { return m_endZone; }
    SegmentedControl* themeModeControl() const { return m_themeMode; }
    AppSwitch* showLosSwitch() const { return m_showLos; }
    AppSwitch* cloudSyncSwitch() const { return m_cloudSync; }
    QLabel* cloudSyncStatusLabel() const { return m_syncStatus; }
    QWidget* syncingRow() const { return m_syncingRow; }
    QLabel* syncErrorLabel() const { return m_syncError; }
    QLabel* accountTypeLabel() const { return m_accountType; }
    QString accountTypeIcon() const { return m_accountTypeIcon; }
    QLabel* linkNote() const { return m_linkNote; }
    AppButton* linkAccountButton() const { return m_linkAccount; }
    QAbstractButton* joinTeamRow() const { return m_joinTeamRow; }
    QAbstractButton* recentlyDeletedRow() const { return m_recentlyDeletedRow; }
    QAbstractButton* signOutRow() const { return m_signOutRow; }
    QAbstractButton* deleteAccountRow() const { return m_deleteRow; }
    // The spinner that replaces the delete row's chevron while a deletion runs.
    CircularProgressIndicator* deleteSpinner() const { return m_deleteSpinner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPage();
    QWidget* buildProfileCard(QWidget* parent);
    QWidget* buildTackleCard(QWidget* parent);
    QWidget* buildAppearanceCard(QWidget* parent);
    QWidget* buildCloudSyncCard(QWidget* parent);
    QWidget* buildAccountTypeCard(QWidget* parent);
    QWidget* buildActionsCard(QWidget* parent);
    QWidget* buildDangerCard(QWidget* parent);

    // Makes the controller and binds the page to it (once the page sits in the window).
    void attach();
    void bindControls();
    void refresh();
    void refreshProfile();
    // Still a route of its navigator (not closed, not removed by a sign-out).
    bool isShown() const;
    QCoro::Task<bool> mayLeave();
    void navigate(AccountRoute route);

    QPointer<Navigator> m_navigator;
    AccountController* m_controller = nullptr;
    std::unique_ptr<AccountScreenPrompts> m_prompts;

    AppTopBar* m_topBar = nullptr;
    QWidget* m_avatar = nullptr;
    QLabel* m_nameLabel = nullptr;
    AppIconButton* m_editName = nullptr;
    QWidget* m_nameShowRow = nullptr;
    QWidget* m_nameEditRow = nullptr;
    AppTextField* m_nameField = nullptr;
    AppIconButton* m_confirmName = nullptr;
    AppIconButton* m_cancelName = nullptr;
    QLabel* m_emailLabel = nullptr;
    SegmentedControl* m_fieldLevel = nullptr;
    AppSwitch* m_endZone = nullptr;
    SegmentedControl* m_themeMode = nullptr;
    AppSwitch* m_showLos = nullptr;
    AppSwitch* m_cloudSync = nullptr;
    QLabel* m_syncStatus = nullptr;
    QWidget* m_syncingRow = nullptr;
    QLabel* m_syncError = nullptr;
    QLabel* m_accountTypeIconLabel = nullptr;
    QLabel* m_accountType = nullptr;
    QString m_accountTypeIcon;
    QLabel* m_linkNote = nullptr;
    AppButton* m_linkAccount = nullptr;
    QAbstractButton* m_joinTeamRow = nullptr;
    QAbstractButton* m_recentlyDeletedRow = nullptr;
    QAbstractButton* m_signOutRow = nullptr;
    QAbstractButton* m_deleteRow = nullptr;
    QWidget* m_deleteChevron = nullptr;
    CircularProgressIndicator* m_deleteSpinner = nullptr;
};
