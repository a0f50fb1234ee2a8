/*
 * Turns the sign-in state, the settings and the cloud sync into what the account page shows, and
 * runs the coach's actions as coroutines. When a provider notifies, _refresh() updates the photo
 * and the commands and emits stateChanged(); the getters then read the providers afresh. Actions
 * arrive through the commands, whose handlers start the flows detached with a failure prefix, or
 * through direct calls from the page. Flows that go on to touch the page after a wait hold a
 * QPointer to the controller, because it may be destroyed meanwhile. Flows that ask a question
 * return at once while no prompts are set.
 */
#include "account_controller.h"

#include <app/controllers/account/account_prompts.h>
#include <app/controllers/command.h>
#include <app/models/account_profile.h>
#include <app/providers/auth_provider.h>
#include <app/providers/playbook_sync.h>
#include <app/providers/settings_provider.h>
#include <app/services/firebase_service.h>
#include <app/services/network_image_loader.h>

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QAction>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kAccountSaveFailed = u"Couldn't save: "_s;
const QString kAccountOpenFailed = u"Couldn't open: "_s;
const QString kAccountDeleteFailed = u"Couldn't delete: "_s;
// Shown from two places: when re-authentication itself is refused with "requires-recent-login",
// and when the deletion after it is.
const QString kReauthRecentText = u"For security, please sign in again to delete your account."_s;
const QString kDeleteFailedText = u"Failed to delete account. Please try again."_s;

} // namespace

// Each provider may be missing: it is then not followed, and the getters fall back to fixed
// answers. The members are QPointers, so a provider destroyed later is treated the same way.
AccountController::AccountController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_auth(dependencies.auth), m_settings(dependencies.settings),
      m_sync(dependencies.sync), m_isShown(std::move(dependencies.isShown)),
      m_showInWindow(std::move(dependencies.showInWindow)),
      m_makeReauthService(std::move(dependencies.makeReauthService)),
      m_images(std::make_unique<NetworkImageLoader>())
{
    // Has to come before _refresh(), which looks the commands up by name and calls through the
    // result unchecked.
    _makeCommands();
    // Read once, without following: the name field keeps what the coach types.
    m_nameText = m_auth ? m_auth->displayName().value_or(QString()) : QString();
    if (m_auth) {
        connect(m_auth, &AuthProvider::changed, this, [this] { _refresh(); });
    }
    if (m_settings) {
        connect(m_settings, &SettingsProvider::changed, this, [this] { _refresh(); });
    }
    if (m_sync) {
        connect(m_sync, &PlaybookSync::statusChanged, this, [this] { _refresh(); });
    }
    // Brings the commands and the photo up to date without waiting for a first notification. The
    // stateChanged() it emits has no outside listener yet, so the page must read the state itself
    // once it has connected.
    _refresh();
}

// Defined here because the header only forward-declares NetworkImageLoader, and destroying the
// unique_ptr needs the complete type.
AccountController::~AccountController() = default;

bool AccountController::isValidPhotoUrl(const std::optional<QString>& address)
{
    return address && NetworkImageLoader::isLoadableAddress(*address);
}

// ---- Commands ----

QAction* AccountController::_command(const QString& name, const QString& text, const QString& iconName,
                                     std::function<void()> run)
{
    QAction* command = addCommand(name, text, iconName);
    // The connection owns the handler, and `this` as its context drops it together with the
    // controller. The handler takes no argument, so the checked flag that triggered carries is
    // ignored.
    connect(command, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return command;
}

// QAction flips its own mark before it emits triggered, so `checked` is the value asked for, not
// the stored one. Listening to triggered rather than toggled matters: setChecked() in
// _refreshCommands() emits only toggled, so showing a stored value never writes it back.
QAction* AccountController::_toggle(const QString& name, const QString& text, std::function<void(bool checked)> run)
{
    QAction* command = addCommand(name, text);
    command->setCheckable(true);
    connect(command, &QAction::triggered, this, [run = std::move(run)](bool checked) { run(checked); });
    return command;
}

void AccountController::_makeCommands()
{
    _command(u"editName"_s, u"Edit name"_s, u"edit"_s, [this] { _setEditingName(true); });
    _command(u"saveName"_s, u"Save name"_s, u"check"_s, [this] { detach(saveName(), kAccountSaveFailed); });
    _command(u"cancelNameEdit"_s, u"Cancel"_s, u"close"_s, [this] { _cancelNameEdit(); });
    _toggle(u"toggleEndZone"_s, u"Show end zone by default"_s, [this](bool checked) {
        // Tested when the command runs, not when it is made, since the provider can go away in
        // between.
        if (m_settings) {
            detach(m_settings->setDefaultEndZoneEnabled(checked), kAccountSaveFailed);
        }
    });
    _toggle(u"toggleShowLos"_s, u"Show line of scrimmage"_s, [this](bool checked) {
        if (m_settings) {
            detach(m_settings->setShowLos(checked), kAccountSaveFailed);
        }
    });
    _toggle(u"toggleCloudSync"_s, u"Cloud Sync"_s,
            [this](bool checked) { detach(setCloudSync(checked), kAccountSaveFailed); });
    _command(u"linkAccount"_s, u"Link Account"_s, u"link"_s, [this] { detach(linkAccount(), kAccountSaveFailed); });
    _command(u"linkGoogle"_s, u"Link with Google"_s, u"google"_s,
             [this] { detach(linkWithGoogle(), kAccountSaveFailed); });
    _command(u"linkApple"_s, u"Link with Apple"_s, u"apple"_s, [this] { detach(linkWithApple(), kAccountSaveFailed); });
    _command(u"linkEmail"_s, u"Link with Email"_s, u"email"_s,
             [this] { detach(_showLinkEmailDialog(), kAccountSaveFailed); });
    _command(u"joinTeam"_s, u"Join a film team"_s, u"groups"_s, [this] { detach(joinTeam(), kAccountOpenFailed); });
    _command(u"openRecentlyDeleted"_s, u"Recently Deleted"_s, u"delete_outline"_s,
             [this] { emit navigationRequested(AccountRoute::recentlyDeleted); });
    _command(u"signOut"_s, u"Sign Out"_s, u"logout"_s, [this] { detach(signOut(), kAccountSaveFailed); });
    QAction* remove = _command(u"deleteAccount"_s, u"Delete Account"_s, u"delete_forever"_s,
                               [this] { detach(deleteAccount(), kAccountDeleteFailed); });
    setDestructiveCommand(remove, true);
}

// Derives every state here from the providers and m_isDeleting, so it can run after any
// notification in any order. A missing provider gives an unchecked switch and hidden edit and link
// commands.
void AccountController::_refreshCommands()
{
    command(u"editName"_s)->setVisible(m_auth && !m_auth->isAnonymous() && m_auth->user().has_value());
    command(u"toggleEndZone"_s)->setChecked(m_settings && m_settings->defaultEndZoneEnabled());
    command(u"toggleShowLos"_s)->setChecked(m_settings && m_settings->showLos());
    QAction* cloudSync = command(u"toggleCloudSync"_s);
    cloudSync->setChecked(m_sync && m_sync->cloudSyncEnabled());
    // A running sync locks the switch, so the coach can't ask for another change until the sync
    // reports that it has finished.
    cloudSync->setEnabled(!isSyncing());
    command(u"linkAccount"_s)->setVisible(isGuest());
    const bool busy = isAuthBusy();
    command(u"linkGoogle"_s)->setEnabled(!busy);
    command(u"linkApple"_s)->setEnabled(!busy);
    // Works together with the m_isDeleting test at the start of deleteAccount(); _setDeleting()
    // refreshes, so the command follows the flag at once.
    command(u"deleteAccount"_s)->setEnabled(!m_isDeleting);
}

// ---- What the page shows ----

void AccountController::_refresh()
{
    // The signal comes last, so that its listeners find the photo and the commands already
    // updated.
    _refreshPhoto();
    _refreshCommands();
    emit stateChanged();
}

QString AccountController::nameLine() const
{
    return account_profile::nameText(m_auth ? m_auth->displayName() : std::nullopt);
}

bool AccountController::hasName() const
{
    return account_profile::hasName(m_auth ? m_auth->displayName() : std::nullopt);
}

QString AccountController::emailLine() const
{
    return account_profile::emailText(m_auth ? m_auth->email() : std::nullopt, isGuest());
}

QString AccountController::initials() const
{
    return account_profile::initialsFor(m_auth ? m_auth->displayName() : std::nullopt,
                                        m_auth ? m_auth->email() : std::nullopt);
}

QString AccountController::authProviderType() const
{
    return m_auth ? m_auth->authProviderType() : u"none"_s;
}

// Without a sign-in state nobody counts as a guest, so the link command stays hidden.
bool AccountController::isGuest() const
{
    return m_auth && m_auth->isAnonymous();
}

FieldLevel AccountController::fieldLevel() const
{
    return m_settings ? m_settings->defaultFieldLevel() : FieldLevel::highSchool;
}

ThemeMode AccountController::themeMode() const
{
    return m_settings ? m_settings->themeMode() : ThemeMode::dark;
}

bool AccountController::isSyncing() const
{
    return m_sync && m_sync->isSyncing();
}

QString AccountController::syncStatusText() const
{
    return account_profile::syncStatusText(m_sync && m_sync->cloudSyncEnabled());
}

std::optional<QString> AccountController::syncError() const
{
    return m_sync ? m_sync->syncError() : std::nullopt;
}

bool AccountController::isAuthBusy() const
{
    return m_auth && m_auth->isLoading();
}

std::optional<QString> AccountController::authError() const
{
    return m_auth ? m_auth->errorMessage() : std::nullopt;
}

// The order of the tests matters: `self` comes first because m_isShown is read through it. A
// destroyed controller gives false, a live one without an isShown function gives true, and
// otherwise the function decides.
bool AccountController::_onPage(const QPointer<AccountController>& self)
{
    return self && (!self->m_isShown || self->m_isShown());
}

// Stays silent when the sign-in state holds no error text, so a failed call need not produce a
// message.
void AccountController::_showAuthError()
{
    if (const std::optional<QString> error = authError()) {
        showMessage(*error);
    }
}

// Runs on each refresh, so it goes on only when the address has changed; otherwise each
// notification would start another download. A missing or rejected address becomes the empty
// string, so losing a photo counts as a change and clears the image. A load that brought no image
// is not repeated while the address stays the same.
void AccountController::_refreshPhoto()
{
    const std::optional<QString> photo = m_auth ? m_auth->photoURL() : std::nullopt;
    const QString address = isValidPhotoUrl(photo) ? *photo : QString();
    if (address == m_photoAddress) {
        return;
    }
    // Set before the load starts, because _loadPhoto() compares its own address with this one to
    // see whether its result is still wanted.
    m_photoAddress = address;
    // Dropped at once, so the previous picture is not shown while the new one loads.
    m_photo = QImage();
    if (!address.isEmpty()) {
        detach(_loadPhoto(address), kAccountOpenFailed);
    }
}

// The address is taken by value because the coroutine needs it after the wait, when a caller's
// string may be gone.
QCoro::Task<void> AccountController::_loadPhoto(QString address)
{
    QPointer<AccountController> self(this);
    const std::optional<QImage> image = co_await m_images->load(QUrl(address, QUrl::StrictMode));
    // Addresses can overtake each other: if A is loading when the provider reports B,
    // m_photoAddress is B by the time A arrives, and A is dropped. `self` is tested first since
    // m_photoAddress belongs to the controller.
    if (!self || address != m_photoAddress || !image) {
        co_return;
    }
    m_photo = *image;
    emit stateChanged();
}

// ---- The name ----

void AccountController::setNameText(const QString& text)
{
    // Emits nothing: the text comes from the page, which already shows it.
    m_nameText = text;
}

void AccountController::_setEditingName(bool editing)
{
    m_isEditingName = editing;
    emit stateChanged();
}

void AccountController::_cancelNameEdit()
{
    // The stored name is put back before the edit ends, because _setEditingName() emits
    // stateChanged() and its listeners would otherwise read the abandoned text.
    m_nameText = m_auth ? m_auth->displayName().value_or(QString()) : QString();
    _setEditingName(false);
}

// Does nothing unless an edit is open, so a stray trigger sends no name. Only the ends are
// trimmed, so "  Ann  " goes out as "Ann", and a blank field is sent as an empty name.
QCoro::Task<void> AccountController::saveName()
{
    if (!m_auth || !m_isEditingName) {
        co_return;
    }
    QPointer<AccountController> self(this);
    QPointer<AuthProvider> auth = m_auth;
    const bool updated = co_await auth->updateDisplayName(m_nameText.trimmed());
    if (!_onPage(self)) {
        co_return;
    }
    if (!updated) {
        // The edit stays open, so that the coach can try again.
        _showAuthError();
        co_return;
    }
    _setEditingName(false);
    showMessage(u"Name updated successfully"_s);
}

// ---- Settings and sync ----

void AccountController::setFieldLevel(FieldLevel level)
{
    if (m_settings) {
        // Nothing is changed on the page here; the new level shows once SettingsProvider::changed
        // runs _refresh().
        detach(m_settings->setDefaultFieldLevel(level), kAccountSaveFailed);
    }
}

void AccountController::setThemeMode(ThemeMode mode)
{
    if (m_settings) {
        detach(m_settings->setThemeMode(mode), kAccountSaveFailed);
    }
}

// The click has already flipped the switch, so it is first put back to the sync's own state. With
// sync off, a click arrives as enabled = true, the switch returns to off, and it turns on only
// when statusChanged leads to a refresh that finds sync enabled. setChecked() emits no triggered,
// so this doesn't start the flow again.
QCoro::Task<void> AccountController::setCloudSync(bool enabled)
{
    QPointer<PlaybookSync> sync = m_sync;
    if (!sync) {
        co_return;
    }
    // The switch shows the sync's state, which changes when the sync tells.
    command(u"toggleCloudSync"_s)->setChecked(sync->cloudSyncEnabled());
    if (enabled) {
        // A failure is the sync's error, shown under the switch.
        const bool turnedOn = co_await sync->enableCloudSync();
        Q_UNUSED(turnedOn)
    } else {
        co_await sync->disableCloudSync();
    }
}

// ---- Linking a guest account ----

QCoro::Task<void> AccountController::linkAccount()
{
    if (!m_auth || m_prompts == nullptr) {
        co_return;
    }
    QPointer<AccountController> self(this);
    // The sheet gets the real commands, not copies, so the enabled state that _refreshCommands()
    // sets while sign-in is busy applies to them there too.
    const CommandMenuPrompt prompt{.kind = QString::fromLatin1(AccountPrompts::kLinkAccountSheet),
                                   .commands = {command(u"linkGoogle"_s), command(u"linkApple"_s),
                                                command(u"linkEmail"_s)},
                                   .title = u"Link Your Account"_s};
    QPointer<QAction> chosen = co_await m_prompts->chooseLinkMethod(prompt);
    // `chosen` is null when the sheet closed without a choice to carry on with.
    if (!_onPage(self) || !chosen) {
        co_return;
    }
    // Triggering the command starts the e-mail dialog as a detached flow of its own, so this one
    // ends here without waiting for the dialog.
    chosen->trigger();
}

// Passes on the task of _linkWith() without awaiting it, so this is a plain function and the guest
// check happens in there.
QCoro::Task<bool> AccountController::linkWithGoogle()
{
    return _linkWith(LinkProvider::google);
}

QCoro::Task<bool> AccountController::linkWithApple()
{
    return _linkWith(LinkProvider::apple);
}

QCoro::Task<bool> AccountController::_linkWith(LinkProvider provider)
{
    QPointer<AuthProvider> auth = m_auth;
    // Only a guest links; the sign-in state answers anyone else at once and keeps its last text.
    if (!auth || !auth->isAnonymous()) {
        co_return false;
    }
    QPointer<AccountController> self(this);
    const bool google = provider == LinkProvider::google;
    bool linked = false;
    if (google) {
        linked = co_await auth->linkWithGoogle();
    } else {
        linked = co_await auth->linkWithApple();
    }
    // Comes before the result is looked at: once the page is gone the answer is false and nothing
    // is shown or emitted.
    if (!_onPage(self)) {
        co_return false;
    }
    if (!linked) {
        // The sheet stays open, so that the coach can try again or choose another way.
        _showAuthError();
        co_return false;
    }
    // Emitted before the user is read again, so the sheet needn't wait for that second request.
    emit accountLinked();
    co_await _refreshLinkedUser();
    // Only the controller's life is tested here, since the page was checked before the link was
    // announced. The answer stays true either way: the account is linked whatever became of the
    // page.
    if (self) {
        showMessage(google ? u"Account linked with Google"_s : u"Account linked with Apple"_s);
    }
    co_return true;
}

QCoro::Task<void> AccountController::_showLinkEmailDialog()
{
    if (m_auth && m_prompts != nullptr) {
        co_await m_prompts->showLinkEmailDialog();
    }
}

void AccountController::submitEmailLink(QString email, QString password)
{
    detach(linkWithEmail(std::move(email), std::move(password)), kAccountSaveFailed);
}

// Unlike _linkWith(), it neither checks for a guest first nor shows a failure message itself. Both
// strings are taken by value, so they live in the coroutine and can be moved into the provider
// call.
QCoro::Task<bool> AccountController::linkWithEmail(QString email, QString password)
{
    QPointer<AuthProvider> auth = m_auth;
    if (!auth) {
        co_return false;
    }
    QPointer<AccountController> self(this);
    // A failure is the sign-in state's error text, which the dialog shows.
    const bool linked = co_await auth->linkWithEmail(std::move(email), std::move(password));
    if (!linked || !_onPage(self)) {
        co_return false;
    }
    emit accountLinked();
    co_await _refreshLinkedUser();
    if (self) {
        showMessage(u"Account linked with email"_s);
    }
    co_return true;
}

QCoro::Task<void> AccountController::_refreshLinkedUser()
{
    // AuthProvider keeps the guest it was told of until asked to read the user again; the page
    // must not go on offering to link an account that is linked.
    QPointer<AuthProvider> auth = m_auth;
    if (auth) {
        // The answer is ignored because a failed re-read doesn't undo the link; the callers still
        // report success.
        const bool refreshed = co_await auth->refreshUser();
        Q_UNUSED(refreshed)
    }
}

// ---- Team, sign-out ----

QCoro::Task<void> AccountController::joinTeam()
{
    if (m_prompts == nullptr) {
        co_return;
    }
    QPointer<AccountController> self(this);
    const bool joined = co_await m_prompts->joinTeam();
    if (!joined || !_onPage(self)) {
        co_return;
    }
    showMessage(u"Joined \u2014 open the Film Room from your playbook."_s);
}

QCoro::Task<void> AccountController::signOut()
{
    if (m_prompts == nullptr) {
        co_return;
    }
    QPointer<AccountController> self(this);
    const ConfirmPrompt prompt{u"Sign Out"_s, u"Are you sure you want to sign out?"_s, u"Sign Out"_s, true};
    const bool confirmed = co_await m_prompts->confirm(prompt);
    // m_auth is tested after the question rather than before it, since the provider can disappear
    // while the dialog is open.
    if (!confirmed || !_onPage(self) || !m_auth) {
        co_return;
    }
    QPointer<AuthProvider> auth = m_auth;
    co_await auth->signOut();
    // Signing out can itself close the page; the flow then leaves navigation alone.
    if (_onPage(self)) {
        emit navigationRequested(AccountRoute::login);
    }
}

// ---- Deleting the account ----

QCoro::Task<void> AccountController::_reauthenticate(FirebaseService* service, QString providerType, QString email)
{
    // "anonymous" needs no proof and completes at once, while a type not listed here, "none"
    // included, throws and so stops the deletion. The service is a plain pointer that the caller
    // must keep alive until this task ends.
    if (providerType == "google"_L1) {
        co_await service->reauthenticateWithGoogle();
    } else if (providerType == "apple"_L1) {
        co_await service->reauthenticateWithApple();
    } else if (providerType == "email"_L1) {
        const std::optional<QString> password = co_await m_prompts->askPassword(email);
        // Only a missing value means cancelled; an empty password is sent on and left to the
        // service to judge.
        if (!password) {
            // The word is a contract with deleteAccount(), which searches the text for "cancel".
            // Without it, a cancelled prompt would be reported as a failed sign-in.
            throw std::runtime_error("cancelled");
        }
        co_await service->reauthenticateWithEmail(email, *password);
    } else if (providerType != "anonymous"_L1) {
        throw std::runtime_error(QString(u"Unknown provider type: "_s + providerType).toStdString());
    }
}

void AccountController::_setDeleting(bool deleting)
{
    // Set before the refresh, which reads the flag for the delete command and tells the page to
    // read it too.
    m_isDeleting = deleting;
    _refresh();
}

// Runs in stages: confirm, prove the sign-in, delete, sign out. Until the deletion starts, a
// failure or a cancelled prompt leaves the account as it was. After that, only a failure with the
// same user still signed in stops the flow; any other result carries on to the sign-out.
QCoro::Task<void> AccountController::deleteAccount()
{
    if (m_isDeleting || !m_auth || m_prompts == nullptr) {
        co_return;
    }
    QPointer<AccountController> self(this);
    const ConfirmPrompt prompt{
        u"Delete Account"_s,
        u"This will permanently delete your account and all your plays, formations, and groups. This cannot be undone."_s,
        u"Delete Account"_s, true, ConfirmPrompt::TitleTone::destructive};
    const bool confirmed = co_await m_prompts->confirm(prompt);
    if (!confirmed || !_onPage(self) || !m_auth) {
        co_return;
    }
    const QString providerType = m_auth->authProviderType();
    const QString email = m_auth->email().value_or(QString());
    // Kept for the check after the deletion, which tells by this id whether the account still
    // exists. Without an id that check is impossible, so nothing is started.
    const std::optional<QString> uid = m_auth->userId();
    if (!uid) {
        co_return;
    }
    _setDeleting(true);
    // What the deletion needs after the sign-out that ends it, which closes the page.
    QPointer<AuthProvider> auth = m_auth;
    QPointer<PlaybookSync> sync = m_sync;
    // Copied into the coroutine because the last step may run after the controller, and with it
    // m_showInWindow, is gone.
    const std::function<void(const QString&)> showInWindow = m_showInWindow;
    // Owned by this flow, because _reauthenticate() gets only a pointer and the check after the
    // deletion asks the same service who is signed in.
    const std::unique_ptr<FirebaseService> service =
        m_makeReauthService ? m_makeReauthService() : std::make_unique<FirebaseService>(*auth->service().cloudApp());

    // 1. The user proves the sign-in again.
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        co_await _reauthenticate(service.get(), providerType, email);
    } catch (const platform::BackendError& error) {
        failure = error.code() == "requires-recent-login"_L1 ? kReauthRecentText
                                                             : u"Authentication failed. Please try again."_s;
    } catch (const std::exception& error) {
        // A cancellation is recognised by its text alone, ignoring case: "Cancelled" and "user
        // canceled" both match. It ends the flow without a message.
        cancelled = QString::fromUtf8(error.what()).toLower().contains("cancel"_L1);
        if (!cancelled) {
            failure = u"Sign-in failed. Please try again."_s;
        }
    }
    // Nothing has been deleted yet, so clearing the flag is all the undoing needed.
    if (failure || cancelled) {
        if (!_onPage(self)) {
            co_return;
        }
        _setDeleting(false);
        if (failure) {
            showMessage(*failure);
        }
        co_return;
    }

    // 2. The cloud playbook, then the account, then the playbook on this device. Nothing of the
    // account goes unless all of its cloud data went first.
    QString deletionError;
    try {
        // The sync can be missing from the start or vanish during re-authentication. Throwing
        // inside the try sends this case down the same path as a failed deletion, with
        // kDeleteFailedText for the coach and the detail for the log.
        if (!sync) {
            throw platform::BackendError(u"unavailable"_s, u"The playbook store is not available."_s);
        }
        co_await sync->deleteAccountAndData();
    } catch (const platform::BackendError& error) {
        failure = error.code() == "requires-recent-login"_L1 ? kReauthRecentText : kDeleteFailedText;
        deletionError = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = kDeleteFailedText;
        deletionError = QString::fromUtf8(error.what());
    }
    // An exception alone doesn't tell whether the account went, since the clean-up on this device
    // comes after it. If user "u1" is still signed in after an error, the account was kept and the
    // coach can try again. If nobody is, or another id, the account counts as deleted and the flow
    // goes on.
    const std::optional<platform::AuthUser> stillSignedIn = service->currentUser();
    const bool accountKept = stillSignedIn && stillSignedIn->uid == *uid;
    if (failure && accountKept) {
        platform::logLine(u"[AccountScreen] Account deletion failed: "_s + deletionError);
        if (!_onPage(self)) {
            co_return;
        }
        _setDeleting(false);
        showMessage(*failure);
        co_return;
    }
    if (failure) {
        // The account is gone; only the clean-up on this device failed.
        platform::logLine(u"[AccountScreen] Removing the deleted account's playbook from this device failed: "_s
                          + deletionError);
    }

    // 3. Signed out, on the sign-in screen with no way back.
    if (auth) {
        // A failed sign-out is only logged: the account no longer exists, so the coach must still
        // be told and sent to the sign-in screen.
        try {
            co_await auth->signOut();
        } catch (const std::exception& error) {
            platform::logLine(u"[AccountScreen] Signing out after the deletion failed: "_s
                              + QString::fromUtf8(error.what()));
        }
    }
    const QString deletedText = u"Your account has been deleted."_s;
    if (_onPage(self)) {
        // Cleared before the navigation, so that mayLeave() answers true by the time the page is
        // asked to go.
        _setDeleting(false);
        showMessage(deletedText);
        emit navigationRequested(AccountRoute::login);
    } else if (showInWindow) {
        // The window closed every page when the account signed out; the message still belongs
        // to it.
        showInWindow(deletedText);
    }
}
