#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/field_level.h>
#include <app/models/theme_mode.h>

#include <QImage>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AccountPrompts;
class AuthProvider;
class FirebaseService;
class NetworkImageLoader;
class PlaybookSync;
class QAction;
class SettingsProvider;

// Where the account page sends the coach (AccountController::navigationRequested).
enum class AccountRoute {
    recentlyDeleted, // the trash, over the account page
    login,           // the sign-in screen with nothing behind it
};
Q_DECLARE_METATYPE(AccountRoute)

// The account page without its widgets: the profile (the name edited in place, the avatar), the
// tackle field defaults, the theme mode and line of scrimmage, cloud sync, linking a guest's
// account, joining a film team, the trash, sign-out and account deletion.
//
// State: the name being typed and whether it is being edited, whether a deletion runs, and the
// profile photo once loaded; everything else is read from the sign-in state, the settings and the
// cloud sync whenever one of them notifies (then stateChanged()).
//
// Commands (QActions, named for lookups): "editName", "saveName", "cancelNameEdit",
// "toggleEndZone", "toggleShowLos", "toggleCloudSync" (the three checkable: they show the stored
// value, and triggering asks for the other one), "linkAccount", "linkGoogle", "linkApple",
// "linkEmail", "joinTeam", "openRecentlyDeleted", "signOut", "deleteAccount".
//
// Every flow goes on after a wait only while the page is still shown (Dependencies::isShown); a
// deletion, once confirmed, runs to its end even when the page is gone, since its sign-out closes
// the page. Failures are shown with the texts the sign-in state, the settings and the sync give
// (the sync's under its switch, the e-mail link's in its dialog, the others as messages); a failure
// that escapes a flow is shown as "Couldn't save: " (a deletion: "Couldn't delete: ", a page or
// photo that cannot be opened: "Couldn't open: ") and the error.
//
// Account deletion re-authenticates the user through a service of its own, then deletes the
// user's cloud playbook, the account and the user's playbook on this device, in that order
// (PlaybookSync::deleteAccountAndData): a failure before the account is gone keeps the account and
// the playbook on this device, and is shown as a failure.
class AccountController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<AuthProvider> auth;
        QPointer<SettingsProvider> settings;
        // The cloud sync of the user's playbook (PlayProvider::sync()).
        QPointer<PlaybookSync> sync;
        // Whether the page is still shown (a route of its navigator); none: always.
        std::function<bool()> isShown;
        // Shows a message in the window when the page is gone: the last word of a deletion.
        std::function<void(const QString& text)> showInWindow;
        // Makes the service that re-authenticates a deletion; none: a FirebaseService on the
        // sign-in state's cloud app.
        std::function<std::unique_ptr<FirebaseService>()> makeReauthService;
    };

    explicit AccountController(Dependencies dependencies, QObject* parent = nullptr);
    ~AccountController() override;

    // The page's dialogs and sheets; the page sets them before it is shown.
    void setPrompts(AccountPrompts* prompts) { m_prompts = prompts; }

    // A photo address is shown only when it is an http or https address with a host.
    static bool isValidPhotoUrl(const std::optional<QString>& address);

    // ---- State ----

    const QString& nameText() const { return m_nameText; }
    bool isEditingName() const { return m_isEditingName; }
    bool isDeleting() const { return m_isDeleting; }
    // The page may be left unless a deletion runs.
    bool mayLeave() const { return !m_isDeleting; }

    // ---- What the page shows ----

    // The display name, or "No name set"; hasName() tells which.
    QString nameLine() const;
    bool hasName() const;
    // The e-mail, "Guest Account" or "No email".
    QString emailLine() const;
    QString initials() const;
    // The profile photo once loaded; null otherwise.
    const QImage& photo() const { return m_photo; }
    // AuthProvider::authProviderType(), "none" without a sign-in state.
    QString authProviderType() const;
    bool isGuest() const;
    FieldLevel fieldLevel() const;
    ThemeMode themeMode() const;
    bool isSyncing() const;
    QString syncStatusText() const;
    std::optional<QString> syncError() const;
    // The sign-in state's busy flag and failure text (the link dialog shows them).
    bool isAuthBusy() const;
    std::optional<QString> authError() const;

    // ---- What the coach does (commands run these too) ----

    void setNameText(const QString& text);
    void setFieldLevel(FieldLevel level);
    void setThemeMode(ThemeMode mode);
    // The link dialog's "Link": starts linking the e-mail (see linkWithEmail).
    void submitEmailLink(QString email, QString password);

    // ---- The flows, awaited by tests; the commands start them detached ----

    // Sends the trimmed name; the edit ends with "Name updated successfully", or stays with the
    // failure shown.
    QCoro::Task<void> saveName();
    // Turns the cloud sync on or off; the switch keeps showing the sync's own state meanwhile.
    QCoro::Task<void> setCloudSync(bool enabled);
    // The link sheet, then the e-mail dialog when the coach chose it.
    QCoro::Task<void> linkAccount();
    // Links Google or Apple (a guest only); answers whether the account was linked. Linked: the
    // sheet closes (accountLinked), the user is read again and "Account linked with Google" (or
    // Apple) shown; otherwise the sign-in state's failure text, if any, is shown.
    QCoro::Task<bool> linkWithGoogle();
    QCoro::Task<bool> linkWithApple();
    // Links an e-mail and password; answers whether the account was linked. Linked: the dialog
    // closes (accountLinked), the user is read again and "Account linked with email" shown;
    // otherwise the dialog shows the sign-in state's failure text.
    QCoro::Task<bool> linkWithEmail(QString email, QString password);
    QCoro::Task<void> joinTeam();
    QCoro::Task<void> signOut();
    // Confirmation, re-authentication, deletion of the user's data and account, sign-out.
    QCoro::Task<void> deleteAccount();

signals:
    // Something the page shows changed.
    void stateChanged();
    // A link succeeded: the link sheet and dialog close.
    void accountLinked();
    void navigationRequested(AccountRoute route);

private:
    enum class LinkProvider { google, apple };

    void _makeCommands();
    QAction* _command(const QString& name, const QString& text, const QString& iconName, std::function<void()> run);
    QAction* _toggle(const QString& name, const QString& text, std::function<void(bool checked)> run);
    void _refresh();
    void _refreshCommands();
    void _refreshPhoto();
    void _setEditingName(bool editing);
    void _cancelNameEdit();
    void _setDeleting(bool deleting);
    // Whether a flow resuming after a wait may go on on the page. Static, and reading the
    // controller only through `self` once it is known to be alive: the check runs when the
    // controller may be gone.
    static bool _onPage(const QPointer<AccountController>& self);
    void _showAuthError();
    QCoro::Task<bool> _linkWith(LinkProvider provider);
    QCoro::Task<void> _refreshLinkedUser();
    QCoro::Task<void> _showLinkEmailDialog();
    QCoro::Task<void> _loadPhoto(QString address);
    // Completes when the user has proved the sign-in again; fails otherwise (a cancelled prompt
    // fails with a text that contains "cancel").
    QCoro::Task<void> _reauthenticate(FirebaseService* service, QString providerType, QString email);

    QPointer<AuthProvider> m_auth;
    QPointer<SettingsProvider> m_settings;
    QPointer<PlaybookSync> m_sync;
    std::function<bool()> m_isShown;
    std::function<void(const QString&)> m_showInWindow;
    std::function<std::unique_ptr<FirebaseService>()> m_makeReauthService;
    AccountPrompts* m_prompts = nullptr;
    std::unique_ptr<NetworkImageLoader> m_images;

    QString m_nameText;
    bool m_isEditingName = false;
    bool m_isDeleting = false;
    QString m_photoAddress;
    QImage m_photo;
};
