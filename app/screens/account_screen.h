#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppAvatar;
class AppButton;
class AppIconButton;
class AppSwitch;
class AppTextField;
class AppTopBar;
class AuthProvider;
class BottomSheet;
class CircularProgressIndicator;
class FirebaseService;
class Navigator;
class NetworkImageLoader;
class PlayProvider;
class QAbstractButton;
class QLabel;
class SegmentedControl;
class SettingsProvider;
class SocialSignInButton;

// The user's account page (route "/account"): profile with the name edited in place, the tackle
// field defaults, theme mode and line of scrimmage, cloud sync, how the account signs in (with
// linking for guests), joining a film team, the trash, sign-out and account deletion.
//
// It keeps only its editing state (the name text, whether the name is being edited, whether a
// deletion runs); everything else it reads from AuthProvider, SettingsProvider and PlayProvider,
// found once the screen sits in the window, and it refreshes whenever one of them notifies. The
// page keeps a fixed dark look whatever the theme mode.
//
// Every continuation after a wait (a rename, a dialog, a link, a sign-out, a deletion step)
// first checks that the screen is still shown, i.e. still a route of its navigator, and does
// nothing more on screen when it is not. While a deletion runs the screen cannot be left.
//
// Account deletion re-authenticates the user through a FirebaseService of its own, then deletes
// the user's cloud playbook, the account and the user's playbook on this device, in that order
// (PlayProvider::deleteAccountAndData): a failure before the account is gone keeps the account and
// the playbook on this device, and is reported as a failure.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 835;
    static constexpr int kAvatarRadius = 50;
    static constexpr QRgb kBackground = 0xFF121212;
    static constexpr QRgb kCardColor = 0xFF1E1E1E;

    explicit AccountScreen(QWidget* parent = nullptr);
    ~AccountScreen() override;

    // ---- Pure rules of the page ----

    // The avatar's letters: from the display name (the first letters of its first two
    // space-separated parts, or its first letter), else from the e-mail, else "G"; upper case.
    static QString initialsFor(const std::optional<QString>& displayName, const std::optional<QString>& email);
    // A photo address is shown only when it is an http or https address with a host.
    static bool isValidPhotoUrl(const std::optional<QString>& address);

    // ---- State ----

    const QString& nameText() const { return m_nameText; }
    bool isEditingName() const { return m_isEditingName; }
    bool isDeleting() const { return m_isDeleting; }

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

    // ---- Linking and deletion ----

    // Opens the sheet of sign-in methods a guest can link.
    QCoro::Task<void> _showLinkAccountOptions();
    // Opens the dialog that links an e-mail and password.
    QCoro::Task<void> _showLinkEmailDialog();
    // Confirmation, re-authentication, deletion of the user's data and account, sign-out.
    QCoro::Task<void> _deleteAccount();
    // Completes when the user has proved the sign-in again; fails otherwise (a cancelled prompt
    // fails with a text that contains "cancel").
    QCoro::Task<void> _reauthenticate(FirebaseService* service, QString providerType, QString email);
    // The password typed into "Confirm your password", or nothing when cancelled.
    QCoro::Task<std::optional<QString>> _showPasswordReauthDialog(QString email);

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

    // Finds the providers and starts following them (once the screen sits in the window).
    void attach();
    void refresh();
    void refreshProfile();
    void refreshAvatar();
    void setEditingName(bool editing);
    void setDeleting(bool deleting);
    // Still a route of its navigator (not closed, not removed by a sign-out).
    bool isShown() const;
    void showMessage(const QString& text) const;

    QCoro::Task<void> confirmName();
    QCoro::Task<void> chooseFieldLevel(int index);
    QCoro::Task<void> toggleEndZone(bool enabled);
    QCoro::Task<void> chooseThemeMode(int index);
    QCoro::Task<void> toggleShowLos(bool show);
    QCoro::Task<void> toggleCloudSync(bool enabled);
    QCoro::Task<void> openJoinTeam();
    QCoro::Task<void> openRecentlyDeleted();
    QCoro::Task<void> signOut();
    QCoro::Task<void> loadPhoto(QString address);
    QCoro::Task<bool> mayLeave();
    QCoro::Task<void> linkWithProvider(QPointer<BottomSheet> sheet, bool google);
    QCoro::Task<void> refreshLinkedUser();
    QCoro::Task<void> linkWithEmail(QPointer<QWidget> dialog, QString email, QString password);

    QPointer<AuthProvider> m_auth;
    QPointer<SettingsProvider> m_settings;
    QPointer<PlayProvider> m_plays;
    QPointer<Navigator> m_navigator;
    std::unique_ptr<NetworkImageLoader> m_images;
    bool m_attached = false;

    QString m_nameText;
    bool m_isEditingName = false;
    bool m_isDeleting = false;
    QString m_photoAddress;
    QImage m_photo;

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
