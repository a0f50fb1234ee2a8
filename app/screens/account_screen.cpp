/*
 * Builds the account page once, in the constructor, as a top bar over seven cards whose changing
 * labels start empty. On the first show attach() looks up the providers, creates the
 * AccountController and its prompts, and wires the widgets to it. From then on input goes one way,
 * through named commands and a few setters on the controller, and state comes back the other way,
 * through stateChanged into refresh(), which rewrites the widgets from the controller's getters.
 * Until attach() has run the controller pointer is null, so the methods that can be called early
 * check it first.
 */
#include "account_screen.h"

#include <app/controllers/account/account_controller.h>
#include <app/models/field_level.h>
#include <app/models/theme_mode.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/account/account_action_row.h>
#include <app/screens/account/account_avatar_disc.h>
#include <app/screens/account/account_page_parts.h>
#include <app/screens/account/account_screen_prompts.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/playbook/recently_deleted_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

using auth_look::pageLook;

constexpr int kSectionGap = 16;

const QString kAccountPageOpenFailed = u"Couldn't open: "_s;

// The segments of the field level and theme mode controls, in order.
constexpr FieldLevel kFieldLevelSegments[] = {FieldLevel::highSchool, FieldLevel::college, FieldLevel::nfl};
// The index is the only link between these two arrays and the labels the user sees.
// buildTackleCard() lists HS, College, NFL and buildAppearanceCard() adds Light, Dark, System in
// the same order, so an array and its labels have to be reordered or extended together.
constexpr ThemeMode kThemeModeSegments[] = {ThemeMode::light, ThemeMode::dark, ThemeMode::system};

// Finds the segment index of a value, the reverse of the array indexing in bindControls().
// FieldLevel::nfl gives 2. A value that is not in the array gives N, here 3, which is one past the
// last segment, so a new enum value needs an entry in its array.
template <typename T, std::size_t N>
int segmentOf(const T (&segments)[N], T value)
{
    return int(std::find(std::begin(segments), std::end(segments), value) - std::begin(segments));
}

// A row of the actions and danger cards in the page's colours.
AccountActionRow::Look rowLook(const QWidget* page, const QColor& iconColor, const QColor& titleColor)
{
    // Subtitle and hover colours are the same for each row; only the icon and title colours vary,
    // as when the delete row passes the danger colour for both.
    return AccountActionRow::Look{iconColor, titleColor, pageLook(page).mutedText, pageLook(page).rowHover};
}

} // namespace

// Makes the widgets only. The controller waits for the first show, so between construction and
// that moment the page has its fixed texts but no account data.
AccountScreen::AccountScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"AccountScreen"_s);
    // The palette is copied after this call, so colours the theme may set are kept, except for the
    // three roles replaced below.
    AppTheme::applyTo(this, Brightness::dark);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, pageLook(this).accountBackground);
    palette.setColor(QPalette::WindowText, pageLook(this).text);
    palette.setColor(QPalette::Text, pageLook(this).text);
    setPalette(palette);
    // A plain child widget does not paint its Window colour by itself; without this the parent's
    // background would show through.
    setAutoFillBackground(true);
    buildPage();
}

// Defined here, where the included header makes AccountScreenPrompts a complete type, which
// std::unique_ptr needs in order to delete the object.
AccountScreen::~AccountScreen() = default;

QString AccountScreen::avatarInitials() const
{
    // The cast holds because buildProfileCard() assigns an AccountAvatarDisc to m_avatar. Putting
    // another kind of widget there would make this, avatarShowsPhoto() and refreshProfile()
    // undefined behaviour.
    return static_cast<AccountAvatarDisc*>(m_avatar)->initials();
}

bool AccountScreen::avatarShowsPhoto() const
{
    return static_cast<AccountAvatarDisc*>(m_avatar)->showsPhoto();
}

// ---- Building the page ----

void AccountScreen::buildPage()
{
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);
    m_topBar = new AppTopBar(u"Account"_s, this);
    m_topBar->setObjectName(u"accountTopBar"_s);
    m_topBar->setTransparent(true);
    m_topBar->setForegroundColor(pageLook(this).text);
    m_topBar->setBackVisible(true);
    screenLayout->addWidget(m_topBar);

    // The top bar is already in the outer layout at this point, so the cards go into a column of
    // their own below it rather than sharing a layout with the bar.
    QVBoxLayout* column = addCenteredScrollColumn(this, screenLayout, kMaxContentWidth, QMargins(16, 16, 16, 16));
    // The cards are parented to the widget that carries the column layout, not to the screen
    // itself.
    QWidget* columnWidget = column->parentWidget();
    // A braced list is evaluated from left to right, so the cards are built in the order they
    // appear. Each builder also stores the widgets that bindControls() and refresh() later use
    // without null checks, so a card cannot be dropped here alone.
    const QList<QWidget*> sections{buildProfileCard(columnWidget),    buildTackleCard(columnWidget),
                                   buildAppearanceCard(columnWidget), buildCloudSyncCard(columnWidget),
                                   buildAccountTypeCard(columnWidget), buildActionsCard(columnWidget),
                                   buildDangerCard(columnWidget)};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // The gap goes before each card except the first: seven cards get six gaps of 16, or 96
        // pixels in total.
        if (i > 0) {
            column->addSpacing(kSectionGap);
        }
        column->addWidget(sections.at(i));
    }
    // Takes up the spare height of a tall window, so the cards stay together at the top instead of
    // being spread out.
    column->addStretch(1);
}

QWidget* AccountScreen::buildProfileCard(QWidget* parent)
{
    // card() returns the card and hands back its layout through the second argument; the pointer
    // is usable only after that call. The other card builders work the same way.
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"profileCard"_s);
    layout->setSpacing(12);
    m_avatar = new AccountAvatarDisc(kAvatarRadius, pageLook(this).accent.rgba(), card);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    // The name has two rows, one to show it and one to edit it. Both are built now, and
    // refreshProfile() shows exactly one of them, so starting or cancelling an edit creates no
    // widgets.
    m_nameShowRow = new QWidget(card);
    auto* showLayout = new QHBoxLayout(m_nameShowRow);
    showLayout->setContentsMargins(0, 0, 0, 0);
    showLayout->setSpacing(4);
    // Together with the stretch after the button, this keeps the name and its edit button centred
    // as one group.
    showLayout->addStretch(1);
    m_nameLabel = new QLabel(m_nameShowRow);
    m_nameLabel->setObjectName(u"accountName"_s);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    // A QLabel guesses by default whether its text is rich text. With plain text, a name such as
    // <b>Sam</b> appears exactly as it was typed instead of in bold.
    m_nameLabel->setTextFormat(Qt::PlainText);
    showLayout->addWidget(m_nameLabel);
    m_editName = new AppIconButton(u"edit"_s, u"Edit name"_s, m_nameShowRow);
    m_editName->setObjectName(u"editNameButton"_s);
    m_editName->setIconSize(20);
    m_editName->setButtonSize(36);
    m_editName->setIconColor(pageLook(this).mutedText);
    showLayout->addWidget(m_editName);
    showLayout->addStretch(1);
    layout->addWidget(m_nameShowRow);

    m_nameEditRow = new QWidget(card);
    auto* editLayout = new QHBoxLayout(m_nameEditRow);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(4);
    m_nameField = auth_look::makeField(QString(), QString(), m_nameEditRow);
    m_nameField->setObjectName(u"nameField"_s);
    m_nameField->setHint(u"Enter your name"_s);
    m_nameField->lineEdit()->setPlaceholderText(u"Enter your name"_s);
    editLayout->addWidget(m_nameField, 1);
    m_confirmName = new AppIconButton(u"check"_s, u"Save name"_s, m_nameEditRow);
    m_confirmName->setObjectName(u"confirmNameButton"_s);
    m_confirmName->setIconColor(pageLook(this).success);
    editLayout->addWidget(m_confirmName);
    m_cancelName = new AppIconButton(u"close"_s, u"Cancel"_s, m_nameEditRow);
    m_cancelName->setObjectName(u"cancelNameButton"_s);
    m_cancelName->setIconColor(pageLook(this).danger);
    editLayout->addWidget(m_cancelName);
    // Matches the state of not editing, so the two name rows are not both showing before the first
    // refresh.
    m_nameEditRow->hide();
    layout->addWidget(m_nameEditRow);

    m_emailLabel = auth_look::makeLabel(QString(), pageLook(this).mutedText, 14, false, card);
    m_emailLabel->setObjectName(u"accountEmail"_s);
    m_emailLabel->setAlignment(Qt::AlignCenter);
    m_emailLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_emailLabel);
    return card;
}

QWidget* AccountScreen::buildTackleCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"tackleModeCard"_s);
    layout->addWidget(account_page::cardHeading(u"sports_football"_s, pageLook(this).tackleIcon.rgba(), u"Tackle Mode"_s, card));
    layout->addWidget(auth_look::makeLabel(u"Default Field Settings"_s, pageLook(this).mutedText, 14, true, card));
    layout->addWidget(auth_look::makeLabel(u"Default field level"_s, pageLook(this).text, 14, false, card));
    m_fieldLevel = new SegmentedControl(card);
    m_fieldLevel->setObjectName(u"fieldLevelControl"_s);
    m_fieldLevel->setSegments({u"HS"_s, u"College"_s, u"NFL"_s});
    layout->addWidget(m_fieldLevel);

    auto* endZoneRow = new QHBoxLayout();
    endZoneRow->addWidget(auth_look::makeLabel(u"Show end zone by default"_s, pageLook(this).text, 14, false, card), 1);
    m_endZone = new AppSwitch(card);
    m_endZone->setObjectName(u"endZoneSwitch"_s);
    // The caption next to the switch is a separate label, so the switch needs the name itself for
    // screen readers to announce it.
    m_endZone->setAccessibleName(u"Show end zone by default"_s);
    endZoneRow->addWidget(m_endZone);
    layout->addLayout(endZoneRow);
    return card;
}

QWidget* AccountScreen::buildAppearanceCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"appearanceCard"_s);
    layout->addWidget(account_page::cardHeading(QString(), 0, u"Appearance"_s, card));
    QLabel* note =
        auth_look::makeLabel(u"Theme for app chrome. The play diagram keeps its own fixed look."_s, pageLook(this).mutedText, 13,
                             false, card);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_themeMode = new SegmentedControl(card);
    m_themeMode->setObjectName(u"themeModeControl"_s);
    m_themeMode->addSegment(u"Light"_s, u"light_mode"_s);
    m_themeMode->addSegment(u"Dark"_s, u"dark_mode"_s);
    m_themeMode->addSegment(u"System"_s, u"brightness_auto"_s);
    layout->addWidget(m_themeMode);

    auto* losRow = new QHBoxLayout();
    losRow->addWidget(auth_look::makeLabel(u"Show line of scrimmage"_s, pageLook(this).text, 14, false, card), 1);
    m_showLos = new AppSwitch(card);
    m_showLos->setObjectName(u"showLosSwitch"_s);
    m_showLos->setAccessibleName(u"Show line of scrimmage"_s);
    losRow->addWidget(m_showLos);
    layout->addLayout(losRow);
    return card;
}

QWidget* AccountScreen::buildCloudSyncCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"cloudSyncCard"_s);
    layout->addWidget(account_page::cardHeading(u"cloud"_s, pageLook(this).accent.rgba(), u"Cloud Sync"_s, card));
    auto* statusRow = new QHBoxLayout();
    m_syncStatus = auth_look::makeLabel(QString(), pageLook(this).mutedText, 14, false, card);
    m_syncStatus->setObjectName(u"cloudSyncStatus"_s);
    m_syncStatus->setWordWrap(true);
    statusRow->addWidget(m_syncStatus, 1);
    m_cloudSync = new AppSwitch(card);
    m_cloudSync->setObjectName(u"cloudSyncSwitch"_s);
    m_cloudSync->setAccessibleName(u"Cloud Sync"_s);
    statusRow->addWidget(m_cloudSync);
    layout->addLayout(statusRow);

    m_syncingRow = new QWidget(card);
    m_syncingRow->setObjectName(u"syncingRow"_s);
    auto* syncingLayout = new QHBoxLayout(m_syncingRow);
    syncingLayout->setContentsMargins(0, 0, 0, 0);
    syncingLayout->setSpacing(8);
    syncingLayout->addWidget(new CircularProgressIndicator(14, 2.0, m_syncingRow));
    syncingLayout->addWidget(auth_look::makeLabel(u"Syncing..."_s, pageLook(this).mutedText, 13, false, m_syncingRow), 1);
    // Hidden until refresh() finds that a sync is running.
    m_syncingRow->hide();
    layout->addWidget(m_syncingRow);

    m_syncError = auth_look::makeLabel(QString(), pageLook(this).errorText, 12, false, card);
    m_syncError->setObjectName(u"syncError"_s);
    m_syncError->setWordWrap(true);
    // The message comes from the controller at run time, so it is shown literally and characters
    // such as < are not read as markup.
    m_syncError->setTextFormat(Qt::PlainText);
    m_syncError->hide();
    layout->addWidget(m_syncError);
    return card;
}

QWidget* AccountScreen::buildAccountTypeCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"accountTypeCard"_s);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_accountTypeIconLabel = new QLabel(card);
    m_accountTypeIconLabel->setObjectName(u"accountTypeIcon"_s);
    // The size is fixed because refresh() puts in pictures of 26 pixels for the logos and 28 for
    // the other icons; the texts beside them stay in place when the account type changes.
    m_accountTypeIconLabel->setFixedSize(28, 28);
    row->addWidget(m_accountTypeIconLabel);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(auth_look::makeLabel(u"Account Type"_s, pageLook(this).text, 17, true, card));
    m_accountType = auth_look::makeLabel(QString(), pageLook(this).mutedText, 14, false, card);
    m_accountType->setObjectName(u"accountTypeLabel"_s);
    texts->addWidget(m_accountType);
    row->addLayout(texts, 1);
    layout->addLayout(row);

    m_linkNote = auth_look::makeLabel(u"Link your account to keep your plays safe and sync across devices."_s,
                                      pageLook(this).mutedText, 13, false, card);
    m_linkNote->setObjectName(u"linkNote"_s);
    m_linkNote->setWordWrap(true);
    layout->addWidget(m_linkNote);
    m_linkAccount = new AppButton(u"Link Account"_s, AppButton::Variant::filled, card);
    m_linkAccount->setObjectName(u"linkAccountButton"_s);
    m_linkAccount->setIconName(u"link"_s);
    m_linkAccount->setCustomColors(pageLook(this).accent, pageLook(this).text);
    m_linkAccount->setCornerRadius(12);
    m_linkAccount->setFixedHeight(44);
    m_linkAccount->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_linkAccount);
    return card;
}

QWidget* AccountScreen::buildActionsCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout);
    card->setObjectName(u"actionsCard"_s);
    // The rows follow each other directly with just a divider between them, so the layout has no
    // spacing and only a small margin above and below.
    layout->setContentsMargins(account_page::kCardPadding, 6, account_page::kCardPadding, 6);
    layout->setSpacing(0);

    auto* join = new AccountActionRow(u"groups"_s, u"Join a film team"_s, u"Enter the code from your head coach"_s,
                                      rowLook(this, pageLook(this).accent, pageLook(this).text), card);
    join->setObjectName(u"joinTeamRow"_s);
    join->addTrailing(account_page::chevron(pageLook(this).mutedText.rgba(), join));
    m_joinTeamRow = join;
    layout->addWidget(join);
    layout->addWidget(account_page::rowDivider(pageLook(this).rowDivider.rgba(), card));

    auto* trash = new AccountActionRow(u"delete_outline"_s, u"Recently Deleted"_s, QString(),
                                       rowLook(this, pageLook(this).mutedText, pageLook(this).text), card);
    trash->setObjectName(u"recentlyDeletedRow"_s);
    trash->addTrailing(account_page::chevron(pageLook(this).mutedText.rgba(), trash));
    m_recentlyDeletedRow = trash;
    layout->addWidget(trash);
    layout->addWidget(account_page::rowDivider(pageLook(this).rowDivider.rgba(), card));

    auto* signOutRow =
        new AccountActionRow(u"logout"_s, u"Sign Out"_s, QString(), rowLook(this, pageLook(this).mutedText, pageLook(this).text), card);
    signOutRow->setObjectName(u"signOutRow"_s);
    signOutRow->addTrailing(account_page::chevron(pageLook(this).mutedText.rgba(), signOutRow));
    m_signOutRow = signOutRow;
    layout->addWidget(signOutRow);
    return card;
}

QWidget* AccountScreen::buildDangerCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = account_page::card(parent, &layout, pageLook(this).danger.rgba());
    card->setObjectName(u"dangerZoneCard"_s);
    layout->addWidget(auth_look::makeLabel(u"Danger Zone"_s, pageLook(this).danger, 16, true, card));
    auto* row = new AccountActionRow(u"delete_forever"_s, u"Delete Account"_s,
                                     u"Permanently deletes your account and all data"_s,
                                     rowLook(this, pageLook(this).danger, pageLook(this).danger), card);
    row->setObjectName(u"deleteAccountRow"_s);
    // The chevron and the spinner share the end of the row. Both are kept as members so that
    // refresh() can swap them while a deletion runs.
    m_deleteChevron = account_page::chevron(pageLook(this).mutedText.rgba(), row);
    row->addTrailing(m_deleteChevron);
    m_deleteSpinner = new CircularProgressIndicator(20, 2.0, row);
    m_deleteSpinner->setObjectName(u"deleteSpinner"_s);
    QPalette spinnerPalette = m_deleteSpinner->palette();
    spinnerPalette.setColor(QPalette::Highlight, pageLook(this).danger);
    m_deleteSpinner->setPalette(spinnerPalette);
    m_deleteSpinner->setColor(pageLook(this).danger);
    m_deleteSpinner->hide();
    row->addTrailing(m_deleteSpinner);
    m_deleteRow = row;
    layout->addWidget(row);
    return card;
}

// ---- The controller ----

void AccountScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can get several show events in its life, and attach() does its work only on the
    // first.
    attach();
}

void AccountScreen::attach()
{
    // A second pass would create another controller and connect the widgets twice, so that one
    // click would act on both.
    if (m_controller != nullptr) {
        return;
    }
    AccountController::Dependencies dependencies;
    dependencies.auth = ProviderRegistry::lookup<AuthProvider>(this);
    dependencies.settings = ProviderRegistry::lookup<SettingsProvider>(this);
    // Without a PlayProvider, sync keeps its default value and the rest of the page is still set
    // up.
    if (PlayProvider* plays = ProviderRegistry::lookup<PlayProvider>(this)) {
        dependencies.sync = &plays->sync();
    }
    // The controller's flows can still be waiting when the page is destroyed. The QPointer then
    // turns null and the callback answers false instead of touching a deleted screen.
    QPointer<AccountScreen> self(this);
    dependencies.isShown = [self] { return self && self->isShown(); };
    // The host is looked up now and captured apart from the screen, so a message can still appear
    // after this page has gone. If the host has gone too, the text is dropped.
    QPointer<TransientMessageHost> messages = TransientMessageHost::of(this);
    dependencies.showInWindow = [messages](const QString& text) {
        if (messages) {
            messages->showMessage(text);
        }
    };
    // Set before the controller exists, because isShown(), which the controller can call through
    // its dependencies, answers false without a navigator.
    m_navigator = Navigator::of(this);
    // The screen is the QObject parent, so the controller is deleted with it. The dependencies are
    // moved from and must not be read after this.
    m_controller = new AccountController(std::move(dependencies), this);
    // The prompts need the controller and the controller needs the prompts, so they are joined in
    // two steps. The screen owns the prompts through m_prompts; the controller receives only a raw
    // pointer.
    m_prompts = std::make_unique<AccountScreenPrompts>(this, m_controller);
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    connect(m_controller, &AccountController::stateChanged, this, &AccountScreen::refresh);
    connect(m_controller, &AccountController::navigationRequested, this, &AccountScreen::navigate);
    bindControls();
    if (m_navigator) {
        // Ties leaving the page to the controller's answer, so that it can refuse while something
        // is unfinished.
        m_navigator->setWillPopGuard(this, [this] { return mayLeave(); });
    }
    // The connections above only report later changes, so the widgets get their first values here.
    refresh();
}

void AccountScreen::bindControls()
{
    // Commands are found by a name in a string, so a misspelt or renamed one is not caught by the
    // compiler.
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_editName, command(u"editName"_s));
    bindCommand(m_confirmName, command(u"saveName"_s));
    bindCommand(m_cancelName, command(u"cancelNameEdit"_s));
    // refresh() does not set the three switches; the commands bound here are their link to the
    // controller's state.
    bindCommand(m_endZone, command(u"toggleEndZone"_s));
    bindCommand(m_showLos, command(u"toggleShowLos"_s));
    bindCommand(m_cloudSync, command(u"toggleCloudSync"_s));
    bindCommand(m_linkAccount, command(u"linkAccount"_s));
    bindCommand(m_joinTeamRow, command(u"joinTeam"_s));
    bindCommand(m_recentlyDeletedRow, command(u"openRecentlyDeleted"_s));
    bindCommand(m_signOutRow, command(u"signOut"_s));
    bindCommand(m_deleteRow, command(u"deleteAccount"_s));

    // The field is the name being typed; the controller's name replaces it when an edit is cancelled.
    m_nameField->setText(m_controller->nameText());
    // Connected after the first setText(), so that filling the field is not reported back as
    // typing.
    connect(m_nameField, &AppTextField::textChanged, m_controller, &AccountController::setNameText);
    QAction* saveName = command(u"saveName"_s);
    // Submitting the field uses the same action as the check button, so it does nothing while
    // saving is disabled. With the action as context the connection ends when the action is
    // destroyed, and the captured pointer is not used after that.
    connect(m_nameField, &AppTextField::submitted, saveName, [saveName] {
        if (saveName->isEnabled()) {
            saveName->trigger();
        }
    });
    // Moves the keyboard into the field and selects the whole name, so the first key typed
    // replaces it.
    connect(command(u"editName"_s), &QAction::triggered, this, [this] {
        m_nameField->lineEdit()->setFocus(Qt::OtherFocusReason);
        m_nameField->lineEdit()->selectAll();
    });
    // Index 1 becomes FieldLevel::college. An index such as -1 or 3 would read outside the array
    // and is ignored. The size is cast to int because, compared as unsigned, -1 would become a
    // huge number.
    connect(m_fieldLevel, &SegmentedControl::currentIndexChanged, m_controller, [this](int index) {
        if (index >= 0 && index < int(std::size(kFieldLevelSegments))) {
            m_controller->setFieldLevel(kFieldLevelSegments[index]);
        }
    });
    connect(m_themeMode, &SegmentedControl::currentIndexChanged, m_controller, [this](int index) {
        if (index >= 0 && index < int(std::size(kThemeModeSegments))) {
            m_controller->setThemeMode(kThemeModeSegments[index]);
        }
    });
}

QCoro::Task<bool> AccountScreen::mayLeave()
{
    // Without a controller there is nothing to hold the user back, so leaving is allowed. Nothing
    // is awaited, so the answer is ready as soon as the task runs.
    co_return m_controller == nullptr || m_controller->mayLeave();
}

bool AccountScreen::isShown() const
{
    // Shown means being among the navigator's routes, not being visible: a page covered by another
    // route still counts, while one that was removed does not.
    if (!m_navigator) {
        return false;
    }
    // Kept in a local so that cbegin() and cend() belong to the same list.
    const QList<Navigator::Route> routes = m_navigator->routes();
    return std::any_of(routes.cbegin(), routes.cend(), [this](const Navigator::Route& route) {
        return route.widget == this;
    });
}

void AccountScreen::navigate(AccountRoute route)
{
    Navigator* navigator = m_navigator;
    if (navigator == nullptr) {
        return;
    }
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a route is added.
    switch (route) {
    case AccountRoute::recentlyDeleted:
        detachViewTask(this, navigator->push(new RecentlyDeletedScreen()), kAccountPageOpenFailed);
        break;
    case AccountRoute::login:
        // Nobody waits for the sign-in screen's result.
        detachViewTask(this, navigator->pushNamedAndRemoveUntil(u"/login"_s, Navigator::removeAll()),
                       kAccountPageOpenFailed);
        break;
    }
}

// ---- Following the controller ----

void AccountScreen::refresh()
{
    // Nothing to show before attach() has created the controller.
    if (m_controller == nullptr) {
        return;
    }
    refreshProfile();
    {
        // Setting the index from code would emit currentIndexChanged, and the handlers in
        // bindControls() would send the value straight back to the controller as if the user had
        // chosen it. The braces end the blocking as soon as both controls are set.
        const QSignalBlocker blockLevel(m_fieldLevel);
        m_fieldLevel->setCurrentIndex(segmentOf(kFieldLevelSegments, m_controller->fieldLevel()));
        const QSignalBlocker blockTheme(m_themeMode);
        m_themeMode->setCurrentIndex(segmentOf(kThemeModeSegments, m_controller->themeMode()));
    }
    m_syncStatus->setText(m_controller->syncStatusText());
    m_syncingRow->setVisible(m_controller->isSyncing());
    // The row's visibility follows whether there is an error, not its text; without one the old
    // message is cleared as well as hidden.
    const std::optional<QString> syncError = m_controller->syncError();
    m_syncError->setText(syncError.value_or(QString()));
    m_syncError->setVisible(syncError.has_value());

    struct AccountTypeLook {
        QString label;
        QString icon;
        QRgb color; // 0 where the provider's logo is shown
    };
    const QString type = m_controller->authProviderType();
    // Stays in force for any type the chain below does not know, including an empty one. The
    // comparisons are case-sensitive, so "Google" would also end up as Unknown.
    AccountTypeLook look{u"Unknown"_s, u"account_circle"_s, pageLook(this).mutedText.rgba()};
    if (type == "google"_L1) {
        look = {u"Google Account"_s, u"google"_s, 0};
    } else if (type == "apple"_L1) {
        look = {u"Apple Account"_s, u"apple"_s, 0};
    } else if (type == "email"_L1) {
        look = {u"Email Account"_s, u"email"_s, pageLook(this).emailAccount.rgba()};
    } else if (type == "anonymous"_L1) {
        look = {u"Guest Account"_s, u"person_outline"_s, pageLook(this).guestAccount.rgba()};
    }
    m_accountType->setText(look.label);
    // refresh() runs at each state change, so the picture is redone only when the icon name
    // differs. When a guest links an e-mail account, person_outline changes to email and it is
    // redrawn. The colour is not compared, which works only while each icon name goes with a
    // single colour.
    if (m_accountTypeIcon != look.icon) {
        m_accountTypeIcon = look.icon;
        // For these two names a logo is fetched instead of a named icon, and the colour of 0 is
        // not used.
        if (look.icon == "google"_L1) {
            account_page::setIcon(m_accountTypeIconLabel, SocialSignInButton::logo(SocialProvider::google, this), 26);
        } else if (look.icon == "apple"_L1) {
            account_page::setIcon(m_accountTypeIconLabel, SocialSignInButton::logo(SocialProvider::apple, this), 26);
        } else {
            account_page::setIcon(m_accountTypeIconLabel, look.icon, look.color, 28);
        }
    }
    m_linkNote->setVisible(m_controller->isGuest());
    // During a deletion the spinner takes the chevron's place and the back button is disabled;
    // both return to normal at the first refresh after it ends.
    const bool deleting = m_controller->isDeleting();
    m_deleteChevron->setVisible(!deleting);
    m_deleteSpinner->setVisible(deleting);
    m_topBar->backButton()->setEnabled(!deleting);
}

void AccountScreen::refreshProfile()
{
    // A real name is large, bold and in the text colour; the line shown in its absence is smaller
    // and muted, so it does not pass for a name.
    const bool hasName = m_controller->hasName();
    m_nameLabel->setText(m_controller->nameLine());
    m_nameLabel->setFont(hasName ? account_page::font(20, QFont::Bold) : account_page::font(16));
    QPalette namePalette = m_nameLabel->palette();
    namePalette.setColor(QPalette::WindowText, hasName ? pageLook(this).text : pageLook(this).mutedText);
    m_nameLabel->setPalette(namePalette);
    const bool editing = m_controller->isEditingName();
    m_nameShowRow->setVisible(!editing);
    m_nameEditRow->setVisible(editing);
    // Typing reaches the controller through setNameText(), and a refresh may follow while the user
    // is still typing. Setting identical text again would move the cursor to the end and drop the
    // selection, so the field is written only when the two differ, as after a cancelled edit.
    if (m_nameField->text() != m_controller->nameText()) {
        m_nameField->setText(m_controller->nameText());
    }
    m_emailLabel->setText(m_controller->emailLine());
    static_cast<AccountAvatarDisc*>(m_avatar)->setContent(m_controller->initials(), m_controller->photo());
}
