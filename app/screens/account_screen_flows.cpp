// Linking a guest account and deleting the account, from the account screen.

#include "account_screen.h"

#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/screens/auth/auth_look.h>
#include <app/services/firebase_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_form.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/transient_message_host.h>

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Used for both steps of the deletion: proving the sign-in and deleting the data can each be
// refused with the code "requires-recent-login".
const QString kReauthRecentText = u"For security, please sign in again to delete your account."_s;
const QString kDeleteFailedText = u"Failed to delete account. Please try again."_s;
// Opaque: the leading FF is the alpha, which QColor::fromRgba keeps.
constexpr QRgb kLinkSheetColor = 0xFF1E1E1E;

// Runs a link started from a button to its end; a failure that escapes it is logged.
QCoro::Task<void> linkAction(QCoro::Task<void> action)
{
    // The buttons drop the task they get back, so an exception leaving a link would reach nobody;
    // it ends here, in the log.
    try {
        co_await std::move(action);
    } catch (const std::exception& error) {
        platform::logLine(u"[AccountScreen] Linking failed: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace

// ---- Linking a guest account ----

QCoro::Task<void> AccountScreen::_showLinkAccountOptions()
{
    // Opens the sheet and waits for its answer. The Google and Apple buttons run their link while
    // the sheet stays open and close it themselves on success; only the email button closes it
    // with an answer, "email", which leads on to the email dialog.
    if (!m_auth) {
        co_return;
    }
    // The page can be destroyed while a coroutine is suspended. After each wait `self` is tested
    // first, because even isShown() is a call on the page.
    QPointer<AccountScreen> self(this);
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"linkAccountSheet"_s);
    AppTheme::applyTo(sheet, Brightness::dark);
    sheet->setPanelColor(QColor::fromRgba(kLinkSheetColor));
    sheet->setPanelRadii(20, 20, 0, 0);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(12);
    QLabel* title = auth_look::makeLabel(u"Link Your Account"_s, 0xFFFFFFFF, 20, true, content);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* line =
        auth_look::makeLabel(u"Connect a sign-in method to keep your plays safe"_s, auth_look::kGrey, 14, false, content);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addSpacing(8);
    // A link may still be running when the user dismisses the sheet, so the buttons hand on a
    // guarded pointer that turns null with it.
    QPointer<BottomSheet> sheetRef(sheet);
    auto* google = new SocialSignInButton(
        SocialProvider::google, [this, sheetRef] { (void)linkAction(linkWithProvider(sheetRef, true)); }, false,
        u"Link with Google"_s, content);
    google->setObjectName(u"linkGoogleButton"_s);
    layout->addWidget(google);
    auto* apple = new SocialSignInButton(
        SocialProvider::apple, [this, sheetRef] { (void)linkAction(linkWithProvider(sheetRef, false)); }, false,
        u"Link with Apple"_s, content);
    apple->setObjectName(u"linkAppleButton"_s);
    layout->addWidget(apple);
    auto* email = new AppButton(u"Link with Email"_s, AppButton::Variant::outlined, content);
    email->setObjectName(u"linkEmailButton"_s);
    email->setIconName(u"email"_s);
    email->setCustomColors(Qt::transparent, Qt::white, QColor::fromRgba(auth_look::kGrey600));
    email->setCornerRadius(12);
    email->setFixedHeight(auth_look::kMainButtonHeight);
    email->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(email);
    sheet->setContent(content);

    // Keeps a second provider link from being started while the first is at work. Without an
    // AuthProvider nothing counts as busy, so the buttons stay enabled.
    const auto followBusy = [this, google, apple] {
        const bool busy = m_auth && m_auth->isLoading();
        google->setEnabled(!busy);
        apple->setEnabled(!busy);
    };
    followBusy();
    // Called once by hand above, since the signal tells only of later changes. With the sheet as
    // context the connection ends with the sheet, and the captured buttons are not used after it.
    connect(m_auth, &AuthProvider::changed, sheet, followBusy);
    connect(email, &QAbstractButton::clicked, sheet, [sheet] { sheet->finish(u"email"_s); });

    const QVariant choice = co_await sheet->open(this);
    // Anything but "email" ends the flow here: a dismissed sheet, and also one closed by a
    // finished provider link, which shows its own message from linkWithProvider.
    if (!self || !isShown() || choice.toString() != "email"_L1) {
        co_return;
    }
    co_await _showLinkEmailDialog();
}

QCoro::Task<void> AccountScreen::linkWithProvider(QPointer<BottomSheet> sheet, bool google)
{
    if (!m_auth) {
        co_return;
    }
    QPointer<AccountScreen> self(this);
    bool linked = false;
    if (google) {
        linked = co_await m_auth->linkWithGoogle();
    } else {
        linked = co_await m_auth->linkWithApple();
    }
    // When the link did not succeed the sheet stays open, so the user can try again or choose
    // another way.
    if (!self || !linked || !isShown()) {
        co_return;
    }
    // Null when the user dismissed the sheet while the provider was at work; the link still
    // counts, so the refresh and the message follow all the same.
    if (sheet) {
        sheet->finish();
    }
    // Read again before the message, so that the page no longer shows a guest when it says the
    // account is linked.
    co_await refreshLinkedUser();
    if (!self) {
        co_return;
    }
    showMessage(google ? u"Account linked with Google"_s : u"Account linked with Apple"_s);
}

QCoro::Task<void> AccountScreen::refreshLinkedUser()
{
    // AuthProvider keeps the guest it was told of until asked to read the user again; the page
    // must not go on offering to link an account that is linked.
    if (AuthProvider* auth = m_auth) {
        // The answer is not used: the link itself has succeeded by now, and a refresh that brings
        // nothing new does not turn it into a failure.
        const bool refreshed = co_await auth->refreshUser();
        Q_UNUSED(refreshed)
    }
}

QCoro::Task<void> AccountScreen::_showLinkEmailDialog()
{
    // Asks for an email and a password and links from inside the open dialog, so that a refused
    // link shows its error under what was typed instead of losing it.
    if (!m_auth) {
        co_return;
    }
    auto* dialog = new AppDialog(u"Link with Email"_s);
    dialog->setObjectName(u"linkEmailDialog"_s);
    AppTheme::applyTo(dialog, Brightness::dark);
    dialog->setActionText(u"Link"_s);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    AppTextField* emailField = auth_look::makeEmailField(content);
    emailField->setObjectName(u"linkEmailField"_s);
    layout->addWidget(emailField);
    AppTextField* passwordField = auth_look::makePasswordField(u"Password"_s, content);
    passwordField->setObjectName(u"linkPasswordField"_s);
    // An empty result means valid. Five characters give the length message, six pass; the empty
    // case is tested first to get its own text.
    passwordField->setValidator([](const QString& value) {
        if (value.isEmpty()) {
            return u"Please enter a password"_s;
        }
        return value.size() < 6 ? u"Password must be at least 6 characters"_s : QString();
    });
    layout->addWidget(passwordField);
    QLabel* error = auth_look::makeLabel(QString(), auth_look::kRed400, 12, false, content);
    error->setObjectName(u"linkEmailError"_s);
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    layout->addWidget(error);
    dialog->setContent(content);
    auto* form = new AppForm(dialog);
    form->addField(emailField);
    form->addField(passwordField);

    // Mirrors the provider in the dialog: its error message, hidden when there is none, and a busy
    // button while it loads. The first call below also picks up a state that was there before the
    // dialog opened.
    const auto followAuth = [this, dialog, error] {
        const std::optional<QString> message = m_auth ? m_auth->errorMessage() : std::nullopt;
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
        dialog->actionButton()->setBusy(m_auth && m_auth->isLoading());
    };
    followAuth();
    connect(m_auth, &AuthProvider::changed, dialog, followAuth);
    QPointer<QWidget> dialogRef(dialog);
    // The accept button starts the link only when both fields are valid. The email loses blanks at
    // its ends, while the password goes as typed, since blanks can be part of it.
    dialog->setAcceptGuard([this, dialogRef, form, emailField, passwordField] {
        if (form->validate()) {
            (void)linkAction(linkWithEmail(dialogRef, emailField->text().trimmed(), passwordField->text()));
        }
        // The dialog closes only when the link succeeded.
        return false;
    });
    // The answer tells nothing new: linkWithEmail closes the dialog, refreshes the user and shows
    // the message.
    const QVariant ignored = co_await dialog->open(this);
    Q_UNUSED(ignored)
}

// The strings are taken by value, so they live in the coroutine and do not depend on the dialog's
// fields while the link runs.
QCoro::Task<void> AccountScreen::linkWithEmail(QPointer<QWidget> dialog, QString email, QString password)
{
    if (!m_auth) {
        co_return;
    }
    QPointer<AccountScreen> self(this);
    const bool linked = co_await m_auth->linkWithEmail(std::move(email), std::move(password));
    if (!self || !linked || !isShown()) {
        co_return;
    }
    // The cast of a null pointer gives null, so a dialog that was closed in the meantime is simply
    // passed over.
    if (auto* open = qobject_cast<AppDialog*>(dialog.data())) {
        open->finish(true);
    }
    co_await refreshLinkedUser();
    if (!self) {
        co_return;
    }
    showMessage(u"Account linked with email"_s);
}

// ---- Deleting the account ----

QCoro::Task<std::optional<QString>> AccountScreen::_showPasswordReauthDialog(QString email)
{
    // Answers with the typed password, or with nullopt when the dialog was closed without one,
    // which _reauthenticate turns into a cancellation.
    auto* dialog =
        new AppDialog(u"Confirm your password"_s, u"Enter the password for "_s + email + u" to continue."_s);
    dialog->setObjectName(u"passwordReauthDialog"_s);
    AppTheme::applyTo(dialog, Brightness::dark);
    dialog->setActionText(u"Confirm"_s);
    dialog->setBarrierDismissible(false);
    AppTextField* field = auth_look::makePasswordField(u"Password"_s, nullptr);
    field->setObjectName(u"reauthPasswordField"_s);
    dialog->setContent(field);
    // Holds back the confirm button on an empty field and leaves the dialog open with the error in
    // it.
    dialog->setAcceptGuard([field] {
        if (field->text().isEmpty()) {
            field->setErrorText(u"Please enter your password"_s);
            return false;
        }
        return true;
    });
    dialog->setResultProvider([field] { return QVariant(field->text()); });
    // Enter in the field answers what was typed, also nothing: the service then refuses it.
    connect(field, &AppTextField::submitted, dialog, [dialog, field] { dialog->finish(QVariant(field->text())); });
    const QVariant result = co_await dialog->open(this);
    // A QVariant holding an empty string is still valid, so an empty password sent with Enter
    // comes back as an empty string and is not taken for a cancellation.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// Returns normally when the sign-in is proved and throws otherwise; _deleteAccount sorts the
// exceptions into messages. `service` is only borrowed, so the caller has to keep it alive until
// this task ends.
QCoro::Task<void> AccountScreen::_reauthenticate(FirebaseService* service, QString providerType, QString email)
{
    if (providerType == "google"_L1) {
        co_await service->reauthenticateWithGoogle();
    } else if (providerType == "apple"_L1) {
        co_await service->reauthenticateWithApple();
    } else if (providerType == "email"_L1) {
        const std::optional<QString> password = co_await _showPasswordReauthDialog(email);
        if (!password) {
            // The word matters: _deleteAccount looks for "cancel" in the text and then stops
            // without a message.
            throw std::runtime_error("cancelled");
        }
        // A guest ("anonymous") has no sign-in to prove and passes through without a step. Any
        // other type throws, which the user sees as "Sign-in failed. Please try again."
        co_await service->reauthenticateWithEmail(email, *password);
    } else if (providerType != "anonymous"_L1) {
        throw std::runtime_error(QString(u"Unknown provider type: "_s + providerType).toStdString());
    }
}

// Runs confirmation, proof of the sign-in, deletion of the data and sign-out strictly in that
// order. Until the data step a failure or cancellation leaves the account as it was and makes the
// page usable again.
QCoro::Task<void> AccountScreen::_deleteAccount()
{
    if (m_isDeleting || !m_auth) {
        co_return;
    }
    QPointer<AccountScreen> self(this);
    const bool confirmed = co_await AppDialog::ask(
        this, u"Delete Account"_s,
        u"This will permanently delete your account and all your plays, formations, and groups. This cannot be undone."_s,
        u"Delete Account"_s, true);
    // All of it is tested again, since the page, its route or the provider may have gone while the
    // question was open.
    if (!confirmed || !self || !isShown() || !m_auth) {
        co_return;
    }
    const QString providerType = m_auth->authProviderType();
    const QString email = m_auth->email().value_or(QString());
    // Noted before anything is deleted, because it is compared later with whoever is still signed
    // in.
    const std::optional<QString> uid = m_auth->userId();
    if (!uid) {
        co_return;
    }
    setDeleting(true);
    // What the deletion needs after the sign-out that ends it, which closes this screen.
    QPointer<AuthProvider> auth = m_auth;
    QPointer<PlayProvider> plays = m_plays;
    QPointer<Navigator> navigator = m_navigator;
    QPointer<TransientMessageHost> messages = TransientMessageHost::of(this);
    // Owned by this coroutine and not by the page, so it can still be asked for the current user
    // after the page has closed.
    const auto service = std::make_unique<FirebaseService>(*auth->service().cloudApp());

    // 1. The user proves the sign-in again.
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        co_await _reauthenticate(service.get(), providerType, email);
    } catch (const platform::BackendError& error) {
        // This handler stands first because only a BackendError carries a code to choose the
        // message by; the handler below sees the other exceptions and has just their text.
        failure = error.code() == "requires-recent-login"_L1 ? kReauthRecentText
                                                             : u"Authentication failed. Please try again."_s;
    } catch (const std::exception& error) {
        // Matched in lower case and on the stem, so "cancelled" and "Sign-in canceled" both count
        // as the user's own choice, which needs no error message.
        cancelled = QString::fromUtf8(error.what()).toLower().contains("cancel"_L1);
        if (!cancelled) {
            failure = u"Sign-in failed. Please try again."_s;
        }
    }
    if (failure || cancelled) {
        if (!self || !isShown()) {
            co_return;
        }
        // Ends the deleting state before the message, so the page can be left and the deletion
        // tried again.
        setDeleting(false);
        if (failure) {
            showMessage(*failure);
        }
        co_return;
    }

    // 2. The cloud playbook, then the account, then the playbook on this device. Nothing of the
    // account goes unless all of its cloud data went first.
    QString deletionError;
    try {
        if (!plays) {
            // Thrown into the handler just below, so a missing store takes the same path as a
            // failed deletion and shows the general failure text.
            throw platform::BackendError(u"unavailable"_s, u"The playbook store is not available."_s);
        }
        co_await plays->deleteAccountAndData();
    } catch (const platform::BackendError& error) {
        failure = error.code() == "requires-recent-login"_L1 ? kReauthRecentText : kDeleteFailedText;
        deletionError = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = kDeleteFailedText;
        deletionError = QString::fromUtf8(error.what());
    }
    // An exception alone does not tell how far the deletion got, so the service is asked who is
    // signed in. The same uid as before means the account still exists; nobody, or another uid,
    // means it is gone.
    const std::optional<platform::AuthUser> stillSignedIn = service->currentUser();
    const bool accountKept = stillSignedIn && stillSignedIn->uid == *uid;
    // Only a failure with the account still there stops the flow. With the account gone, a failure
    // is logged and the sign-out goes on as after a success.
    if (failure && accountKept) {
        platform::logLine(u"[AccountScreen] Account deletion failed: "_s + deletionError);
        if (!self || !isShown()) {
            co_return;
        }
        setDeleting(false);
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
        // A failed sign-out is only logged: the account no longer exists, so the user must still
        // get the message and the sign-in screen.
        try {
            co_await auth->signOut();
        } catch (const std::exception& error) {
            platform::logLine(u"[AccountScreen] Signing out after the deletion failed: "_s
                              + QString::fromUtf8(error.what()));
        }
    }
    const QString deletedText = u"Your account has been deleted."_s;
    if (self && isShown()) {
        showMessage(deletedText);
    } else if (messages) {
        // The window closed every screen when the account signed out; the message still belongs
        // to it.
        messages->showMessage(deletedText);
    }
    // Needed only while the page is still a route; if the sign-out has already removed it, there
    // is nothing left to replace. The task is not awaited, so this flow ends without waiting for
    // the new route's result.
    if (navigator && self && isShown()) {
        QCoro::Task<QVariant> login = navigator->pushNamedAndRemoveUntil(u"/login"_s, Navigator::removeAll());
        Q_UNUSED(login)
    }
}
