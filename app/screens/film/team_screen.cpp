/*
 * Builds the team page once with empty widgets, then fills them from a TeamController created on
 * the first show that finds a team service. The controller's signals lead to refresh methods that
 * read its current state anew: header and sections, switcher rows, join code, upload links and
 * roster. User actions go the other way, as commands bound to buttons, direct calls, or coroutines
 * handed to the controller's detach(), with TeamScreenPrompts set as its prompts. The pop guard
 * answers no to the Navigator, and closeWithResult() then removes the route itself, passing on
 * whether anything changed.
 */
#include "team_screen.h"

#include <app/controllers/film/team_controller.h>
#include <app/controllers/film/team_members_model.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/film_scope.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/team_screen_prompts.h>
#include <app/services/firebase_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/desktop_text_clipboard.h>
#include <app/widgets/film/team_member_delegate.h>
#include <app/widgets/film/team_members_view.h>
#include <app/widgets/view_task.h>

#include <platform/cloud_app.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTeamPageMaxWidth = 720;
constexpr int kTeamBadgeSize = 56;

// The opacity goes into the text colour alone, taken from the dark theme, so callers fade a label
// by a number from 0 to 1 without an effect on the whole widget.
QLabel* teamLabel(const QString& text, const QFont& font, qreal opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(AppTheme::dark().colors.onSurface, opacity));
    label->setPalette(palette);
    return label;
}

// `_Card`: a full-width box in the surface colour with corners of radius 12.
AppCard* teamCard(QWidget* parent, int innerMargin)
{
    auto* card = new AppCard(AppCard::Variant::filled, parent);
    card->setCornerRadius(12);
    card->setCustomColors(AppTheme::dark().colors.surfaceContainer, QColor(), 0);
    // The layout is made here for all cards, and callers depend on its type: they cast
    // card->layout() to QVBoxLayout without a check.
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);
    layout->setSpacing(8);
    return card;
}

// Empties a layout that is about to be refilled. It handles items that are widgets, not nested
// layouts; the switcher and link rows are each added as one widget, whose children go with it.
void clearTeamLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred, because a rebuild can be set off by a click on one of these very widgets,
            // which must outlive its own signal.
            widget->deleteLater();
        }
        // takeAt() passes ownership of the item to the caller, and the item does not own its
        // widget, so the two are released separately.
        delete item;
    }
}

QWidget* teamSpinnerBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(new CircularProgressIndicator(28, 3.0, box), 0, Qt::AlignHCenter);
    return box;
}

} // namespace

TeamScreen::TeamScreen(std::optional<ResolvedTeam> initialTeam, QWidget* parent)
    : QWidget(parent), m_initialTeam(std::move(initialTeam))
{
    setObjectName(u"TeamScreen"_s);
    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(u"Team"_s, m_content);
    m_topBar->setBackVisible(true);
    column->addWidget(m_topBar);

    m_body = new QStackedWidget(m_content);
    m_loadingPage = teamSpinnerBox(m_body);
    m_message = teamLabel(u"Couldn't load your team."_s, AppTheme::dark().text.bodyLarge, 0.7, m_body);
    m_message->setObjectName(u"team-message"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_contentPage = buildContent(m_body);
    // The first page added to an empty stack becomes the current one, so the spinner shows until
    // attach() or refreshState() chooses another page.
    m_body->addWidget(m_loadingPage);
    m_body->addWidget(m_message);
    m_body->addWidget(m_contentPage);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, m_content);
}

TeamScreen::~TeamScreen() = default;

// Names the current page; whatever is neither the message nor the content counts as "loading".
QString TeamScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_message ? u"message"_s : page == m_contentPage ? u"content"_s : u"loading"_s;
}

QLabel* TeamScreen::sectionTitle(const QString& text, QWidget* parent)
{
    QFont font = AppTheme::dark().text.titleSmall;
    font.setBold(true);
    auto* label = teamLabel(text, font, 0.7, parent);
    label->setContentsMargins(4, 12, 0, 0);
    return label;
}

// Creates the sections whatever the user's role is, with empty texts and unconnected buttons.
// attach() binds the buttons once there is a controller, and the refresh methods set the texts and
// what is visible.
QWidget* TeamScreen::buildContent(QWidget* parent)
{
    const AppTheme& theme = AppTheme::dark();
    auto* page = new QWidget(parent);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = addCenteredScrollColumn(page, pageLayout, kTeamPageMaxWidth, QMargins(16, 16, 16, 24));
    column->setSpacing(8);
    // The sections are parented to the widget inside the scroll area that holds the column, not to
    // the page around it.
    QWidget* host = column->parentWidget();

    // Header.
    auto* header = new QWidget(host);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 0, 0, 8);
    headerRow->setSpacing(14);
    m_badge = new AppAvatar(QString(), kTeamBadgeSize, header);
    m_badge->setObjectName(u"team-badge"_s);
    m_badge->setDiscColor(theme.colors.primary);
    headerRow->addWidget(m_badge);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_teamName = teamLabel(QString(), theme.text.titleLarge, 1.0, header);
    m_teamName->setObjectName(u"team-name"_s);
    m_teamName->setWordWrap(false);
    // With the horizontal policy Ignored, a long name does not force the header wider than the
    // page. The label takes the width left over, and refreshState() shortens the text to it.
    m_teamName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_teamName);
    m_roleLabel = teamLabel(QString(), theme.text.bodyMedium, 0.7, header);
    m_roleLabel->setObjectName(u"team-role"_s);
    names->addWidget(m_roleLabel);
    headerRow->addLayout(names, 1);
    m_rename = new AppIconButton(u"edit"_s, u"Rename team"_s, header);
    m_rename->setObjectName(u"team-rename"_s);
    headerRow->addWidget(m_rename);
    column->addWidget(header);

    // Your teams.
    m_switcherSection = new QWidget(host);
    auto* switcher = new QVBoxLayout(m_switcherSection);
    switcher->setContentsMargins(0, 0, 0, 0);
    switcher->addWidget(sectionTitle(u"Your teams"_s, m_switcherSection));
    AppCard* rowsCard = teamCard(m_switcherSection, 0);
    rowsCard->setObjectName(u"team-switcher"_s);
    // Kept so that refreshRows() can clear and refill the card without touching the section title
    // above it.
    m_switcherRows = static_cast<QVBoxLayout*>(rowsCard->layout());
    m_switcherRows->setSpacing(0);
    switcher->addWidget(rowsCard);
    column->addWidget(m_switcherSection);

    // Join code.
    m_codeSection = new QWidget(host);
    auto* code = new QVBoxLayout(m_codeSection);
    code->setContentsMargins(0, 0, 0, 0);
    code->addWidget(sectionTitle(u"Join code"_s, m_codeSection));
    AppCard* codeCard = teamCard(m_codeSection, 16);
    codeCard->setObjectName(u"team-code-card"_s);
    auto* codeLayout = static_cast<QVBoxLayout*>(codeCard->layout());
    m_codeText = teamLabel(QString(), theme.text.bodyMedium, 0.8, codeCard);
    m_codeText->setObjectName(u"team-code-text"_s);
    codeLayout->addWidget(m_codeText);
    m_codeBox = new QWidget(codeCard);
    auto* codeRow = new QHBoxLayout(m_codeBox);
    codeRow->setContentsMargins(0, 0, 0, 0);
    QFont codeFont = theme.text.displaySmall;
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    m_code = teamLabel(QString(), codeFont, 1.0, m_codeBox);
    m_code->setObjectName(u"team-code"_s);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    codeRow->addWidget(m_code);
    m_copyCode = new AppIconButton(u"content_copy"_s, u"Copy code"_s, m_codeBox);
    m_copyCode->setObjectName(u"team-copy-code"_s);
    codeRow->addWidget(m_copyCode);
    codeRow->addStretch();
    codeLayout->addWidget(m_codeBox);
    m_codeUsage = teamLabel(QString(), theme.text.bodySmall, 0.7, codeCard);
    m_codeUsage->setObjectName(u"team-code-usage"_s);
    codeLayout->addWidget(m_codeUsage);
    m_codeActions = new QWidget(codeCard);
    auto* codeActions = new QHBoxLayout(m_codeActions);
    codeActions->setContentsMargins(0, 0, 0, 0);
    codeActions->addStretch();
    auto* revoke = new AppButton(u"Revoke"_s, AppButton::Variant::text, m_codeActions);
    // attach() finds this button and "Regenerate" by their object names, as no member holds them.
    // A name changed here has to change there too.
    revoke->setObjectName(u"team-revoke-code"_s);
    codeActions->addWidget(revoke);
    auto* regenerate = new AppButton(u"Regenerate"_s, AppButton::Variant::tonal, m_codeActions);
    regenerate->setObjectName(u"team-regenerate-code"_s);
    codeActions->addWidget(regenerate);
    codeLayout->addWidget(m_codeActions);
    m_generate = new AppButton(u"Generate"_s, AppButton::Variant::filled, codeCard);
    m_generate->setObjectName(u"team-generate-code"_s);
    codeLayout->addWidget(m_generate, 0, Qt::AlignLeft);
    code->addWidget(codeCard);

    // Upload link.
    code->addWidget(sectionTitle(u"Upload link"_s, m_codeSection));
    m_linkSection = teamCard(m_codeSection, 16);
    m_linkSection->setObjectName(u"team-link-card"_s);
    auto* linkLayout = static_cast<QVBoxLayout*>(m_linkSection->layout());
    m_linkText = teamLabel(QString(), theme.text.bodyMedium, 0.8, m_linkSection);
    m_linkText->setObjectName(u"team-link-text"_s);
    linkLayout->addWidget(m_linkText);
    // The link rows get a box of their own, so refreshLinks() can clear its layout while the text
    // above and the "Create link" button below stay.
    auto* rowsBox = new QWidget(m_linkSection);
    m_linkRows = new QVBoxLayout(rowsBox);
    m_linkRows->setContentsMargins(0, 0, 0, 0);
    m_linkRows->setSpacing(0);
    linkLayout->addWidget(rowsBox);
    m_createLink = new AppButton(u"Create link"_s, AppButton::Variant::tonal, m_linkSection);
    m_createLink->setObjectName(u"team-create-link"_s);
    linkLayout->addWidget(m_createLink, 0, Qt::AlignRight);
    code->addWidget(m_linkSection);
    column->addWidget(m_codeSection);

    // Members.
    column->addWidget(sectionTitle(u"Members"_s, host));
    AppCard* membersCard = teamCard(host, 0);
    membersCard->setObjectName(u"team-members-card"_s);
    auto* membersLayout = static_cast<QVBoxLayout*>(membersCard->layout());
    // The text, the spinner and the roster view share this card, and refreshMembers() shows one of
    // them at a time.
    m_membersText = teamLabel(QString(), theme.text.bodyMedium, 0.8, membersCard);
    m_membersText->setObjectName(u"team-members-text"_s);
    m_membersText->setContentsMargins(16, 16, 16, 16);
    membersLayout->addWidget(m_membersText);
    m_membersSpinner = teamSpinnerBox(membersCard);
    membersLayout->addWidget(m_membersSpinner);
    m_membersView = new TeamMembersView(membersCard);
    m_membersView->setObjectName(u"team-members"_s);
    membersLayout->addWidget(m_membersView);
    column->addWidget(membersCard);

    column->addSpacing(8);
    m_editProfile = new AppButton(u"Edit my name & photo"_s, AppButton::Variant::outlined, host);
    m_editProfile->setObjectName(u"team-edit-profile"_s);
    column->addWidget(m_editProfile);
    m_join = new AppButton(u"Join a team with a code"_s, AppButton::Variant::outlined, host);
    m_join->setObjectName(u"team-join"_s);
    column->addWidget(m_join);
    column->addStretch();
    return page;
}

void TeamScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// Connects the page to its services and controller. It runs on every show, and m_controller marks
// that the work is done; when a service is missing it stays null and the next show tries again.
void TeamScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(this);
    platform::CloudApp* cloud = auth != nullptr ? auth->service().cloudApp() : nullptr;
    // Each lookup depends on the one before, and a gap anywhere ends with an empty m_teams and the
    // message page. Past that check `cloud` cannot be null, which is why its settings are read
    // below without another test.
    FilmScope* scope = cloud != nullptr ? FilmScope::of(this) : nullptr;
    m_teams = scope != nullptr ? scope->teams() : nullptr;
    if (!m_teams) {
        m_body->setCurrentWidget(m_message);
        return;
    }
    m_clipboard = std::make_unique<DesktopTextClipboard>();
    TeamController::Dependencies dependencies;
    // The controller and the prompts get a plain pointer; m_teams holds the service for as long as
    // they use it.
    dependencies.teams = m_teams.get();
    dependencies.images = ProviderRegistry::lookup<CachedImageLoader>(this);
    // The size for member photos in device pixels, rounded up so that a fractional scale does not
    // ask for an image smaller than the avatar drawn.
    const int photoSide = qCeil(TeamMemberDelegate::kAvatarSize * devicePixelRatioF());
    dependencies.photoSize = QSize(photoSide, photoSide);
    // An override takes precedence over the desktop clipboard, which is created in either case.
    dependencies.clipboard = m_clipboardOverride != nullptr ? m_clipboardOverride : m_clipboard.get();
    dependencies.webAppAddress = cloud->settings().webAppAddress;
    m_controller = new TeamController(std::move(dependencies), m_initialTeam, this);
    // Dialogs, menus and the profile sheet open from within the page's dark look and take it.
    m_prompts = std::make_unique<TeamScreenPrompts>(m_content, m_teams.get());
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);

    bindCommand(m_rename, m_controller->command(u"rename"_s));
    bindCommand(m_copyCode, m_controller->command(u"copyCode"_s), CommandVisibility::ignore);
    bindCommand(m_generate, m_controller->command(u"generateCode"_s));
    // Both lookups must succeed, so the object names have to match the ones given in
    // buildContent().
    bindCommand(m_codeActions->findChild<AppButton*>(u"team-revoke-code"_s), m_controller->command(u"revokeCode"_s));
    bindCommand(m_codeActions->findChild<AppButton*>(u"team-regenerate-code"_s),
                m_controller->command(u"regenerateCode"_s));
    bindCommand(m_createLink, m_controller->command(u"createLink"_s));
    bindCommand(m_editProfile, m_controller->command(u"editProfile"_s), CommandVisibility::ignore);
    bindCommand(m_join, m_controller->command(u"joinTeam"_s), CommandVisibility::ignore);
    m_membersView->setModel(m_controller->members());

    connect(m_controller, &TeamController::stateChanged, this, [this] { refreshState(); });
    connect(m_controller, &TeamController::teamRowsChanged, this, [this] { refreshRows(); });
    connect(m_controller, &TeamController::codeChanged, this, [this] { refreshCode(); });
    connect(m_controller, &TeamController::linksChanged, this, [this] { refreshLinks(); });
    connect(m_controller, &TeamController::membersStateChanged, this, [this] { refreshMembers(); });
    TeamMembersModel* members = m_controller->members();
    // The roster's height and its empty text depend on the number of rows, which can change
    // without membersStateChanged. These two signals have the same signature and fit in one list;
    // modelReset differs and is connected separately.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(members, signal, this, [this] { refreshMembers(); });
    }
    connect(members, &QAbstractItemModel::modelReset, this, [this] { refreshMembers(); });
    connect(m_membersView, &TeamMembersView::menuRequested, this, [this](const QString& uid, const QPoint& at) {
        // The point is stored before the menu's coroutine is started, so that it is already in
        // place if the menu opens straight away.
        m_prompts->setMenuPoint(at);
        m_controller->detach(m_controller->openMemberMenu(uid), QString());
    });

    // Without a Navigator there is no route to guard, and closeWithResult() does nothing either.
    if (Navigator* navigator = Navigator::of(this)) {
        QPointer<TeamScreen> self(this);
        navigator->setWillPopGuard(this, [self]() -> QCoro::Task<bool> {
            // Every way back closes the page with its result instead.
            if (self) {
                self->closeWithResult();
            }
            // The answer no keeps the Navigator from popping the route itself. The outer lambda is
            // an ordinary function that uses `self` at once; the inner coroutine captures nothing,
            // so its task does not depend on a lambda object that may be gone.
            return []() -> QCoro::Task<bool> { co_return false; }();
        });
    }
    // The signals report later changes only, so the starting state is read here once for each
    // section.
    refreshState();
    refreshRows();
    refreshCode();
    refreshLinks();
    refreshMembers();
}

void TeamScreen::closeWithResult()
{
    // m_closing lets one removal through: a second press of back before the queued call has run
    // ends here instead of removing the route twice.
    if (m_closing || m_controller == nullptr) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    // Checked before m_closing is set, so an attempt without a Navigator does not block a later
    // one.
    if (navigator == nullptr) {
        return;
    }
    m_closing = true;
    // Read now and captured by value, so the queued call does not need the controller to be there
    // still.
    const bool changed = m_controller->changed();
    // Leaves on the next turn, after the guard has answered.
    QPointer<TeamScreen> self(this);
    QPointer<Navigator> guardNavigator(navigator);
    QMetaObject::invokeMethod(
        navigator,
        [self, guardNavigator, changed] {
            // Either object may have been deleted between queuing the call and running it.
            if (self && guardNavigator) {
                guardNavigator->removeRoute(self, QVariant(changed));
            }
        },
        Qt::QueuedConnection);
}

// Chooses the page and, once the team is loaded, fills the header and shows the sections the user
// has access to. While loading or after a failure it returns early and leaves the content page as
// it was.
void TeamScreen::refreshState()
{
    using LoadState = TeamController::LoadState;
    switch (m_controller->loadState()) {
    case LoadState::loading:
        m_body->setCurrentWidget(m_loadingPage);
        return;
    case LoadState::failed:
        m_body->setCurrentWidget(m_message);
        return;
    case LoadState::ready:
        break;
    }
    m_body->setCurrentWidget(m_contentPage);
    const QString name = m_controller->displayName();
    // The first letter in capitals: "falcons" gives "F", and an empty name gives empty initials.
    m_badge->setInitials(name.left(1).toUpper());
    // Shortened to the label's present width but never to less than 80 pixels, as the label may
    // not have its final size yet: a width of 30 counts as 80, a width of 300 as 300. The tooltip
    // carries the full name.
    m_teamName->setText(m_teamName->fontMetrics().elidedText(name, Qt::ElideRight, qMax(80, m_teamName->width())));
    m_teamName->setToolTip(name);
    m_roleLabel->setText(m_controller->roleLabel());
    const TeamPageAccess access = m_controller->access();
    m_switcherSection->setVisible(access.switcher);
    m_codeSection->setVisible(access.codeCard);
    // The roster stays enabled while busy: its menus are dimmed, and asking for one says why.
    // The switcher's rows follow busy.
    refreshRows();
}

// Rebuilds the switcher from nothing on each call, so a row's handlers and look always belong to
// the team it was made for. Both teamRowsChanged and refreshState() lead here.
void TeamScreen::refreshRows()
{
    clearTeamLayout(m_switcherRows);
    const AppTheme& theme = AppTheme::dark();
    for (const TeamController::TeamRow& row : m_controller->teamRows()) {
        // Made without a parent; adding it to the layout below gives it to the card.
        auto* button = new AppButton(QString(), AppButton::Variant::text);
        button->setObjectName(u"team-row-"_s + row.teamId);
        button->setIconName(row.isActive ? u"radio_button_checked"_s : u"radio_button_unchecked"_s);
        button->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button->setCornerRadius(0);
        button->setText(row.title + u"  ·  "_s + row.subtitle);
        button->setToolTip(row.subtitle);
        button->setMinimumHeight(52);
        // A row can be pressed when its team is available and no other action is running. Busy
        // changes arrive through refreshState(), which rebuilds the rows.
        button->setEnabled(!m_controller->isBusy() && row.available);
        if (row.isActive) {
            button->setCustomColors(Qt::transparent, theme.colors.primary);
        }
        // A copy for the click handler, since `row` is a loop reference and the controller's list
        // may change before the click.
        const QString teamId = row.teamId;
        // The active team's row gets no handler: it is already the one shown, so a click on it
        // does nothing.
        if (!row.isActive) {
            connect(button, &QAbstractButton::clicked, this, [this, teamId] {
                m_controller->detach(m_controller->switchTo(teamId), QString());
            });
        }
        m_switcherRows->addWidget(button);
    }
}

// Switches the card between an explanatory text and the code with its usage line. The card's
// buttons are not touched here, as they are bound to commands in attach().
void TeamScreen::refreshCode()
{
    using CardState = TeamController::CardState;
    const CardState state = m_controller->codeState();
    const std::optional<TeamCode>& code = m_controller->code();
    // Both conditions are needed: a ready state can come without a code, when the team has none,
    // and the code is dereferenced below only when this is true.
    const bool shown = state == CardState::ready && code.has_value();
    if (state == CardState::failed) {
        m_codeText->setText(u"Couldn't load the join code."_s);
    } else if (!shown) {
        m_codeText->setText(u"No active code. Generate one and share it with your coaches."_s);
    }
    // The text and the code box are opposites, so exactly one of them is visible.
    m_codeText->setVisible(!shown);
    m_codeBox->setVisible(shown);
    m_codeUsage->setVisible(shown);
    if (shown) {
        m_code->setText(code->formatted());
        m_codeUsage->setText(m_controller->codeUsageLine());
    }
}

void TeamScreen::refreshLinks()
{
    using CardState = TeamController::CardState;
    // Cleared before the early returns, so that no old link stays listed under a message that
    // links are unavailable or failed to load.
    clearTeamLayout(m_linkRows);
    const AppTheme& theme = AppTheme::dark();
    // Comes ahead of the load state, because without a web address no link could be written out,
    // whatever was loaded.
    if (!m_controller->offersLinks()) {
        m_linkText->setText(u"Upload links need the team's web address, which isn't set up on this computer."_s);
        return;
    }
    if (m_controller->linksState() == CardState::failed) {
        m_linkText->setText(u"Couldn't load upload links."_s);
        return;
    }
    m_linkText->setText(
        u"Anyone with the link can send a full game to this team from a browser — no account needed. It lands as "
        "\"Pending\" with their name until a coach files it under a game. Links last 7 days."_s);
    const bool revocable = m_controller->access().revokeLink;
    for (const TeamUploadLink& link : m_controller->links()) {
        auto* row = new QWidget();
        row->setObjectName(u"team-link-"_s + link.token);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(10);
        auto* icon = new QLabel(row);
        // Drawn for the screen's pixel ratio so that the icon stays sharp on a scaled display.
        icon->setPixmap(MaterialIcons::pixmap(u"link"_s, theme.colors.onSurfaceVariant, 22, devicePixelRatioF()));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        const QString address = m_controller->linkAddress(link.token);
        auto* title = teamLabel(QString(), theme.text.bodyMedium, 1.0, row);
        title->setObjectName(u"team-link-address"_s);
        title->setWordWrap(false);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The row is new and has no width from a layout yet, so the address is cut at a fixed 420
        // pixels. The tooltip holds the whole address.
        title->setText(title->fontMetrics().elidedText(address, Qt::ElideRight, 420));
        title->setToolTip(address);
        texts->addWidget(title);
        auto* subtitle = teamLabel(m_controller->linkSubtitle(link), theme.text.bodySmall, 0.7, row);
        subtitle->setObjectName(u"team-link-subtitle"_s);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        auto* copy = new AppIconButton(u"content_copy"_s, u"Copy link"_s, row);
        copy->setObjectName(u"team-copy-link"_s);
        // Copied for the handlers, which run long after the loop's reference to the link has
        // ended.
        const QString token = link.token;
        connect(copy, &QAbstractButton::clicked, this, [this, token] { m_controller->copyLink(token); });
        layout->addWidget(copy);
        if (revocable) {
            auto* revoke = new AppIconButton(u"link_off"_s, u"Revoke link"_s, row);
            revoke->setObjectName(u"team-revoke-link"_s);
            revoke->setIconColor(theme.colors.error);
            revoke->setEnabled(!m_controller->isBusy());
            // stateChanged does not rebuild the link rows, so the button follows the busy state by
            // itself. With the button as context object, the connection ends when the row is
            // deleted, and the captured pointer is not used afterwards.
            connect(m_controller, &TeamController::stateChanged, revoke,
                    [this, revoke] { revoke->setEnabled(!m_controller->isBusy()); });
            connect(revoke, &QAbstractButton::clicked, this, [this, token] {
                m_controller->detach(m_controller->revokeLink(token), QString());
            });
            layout->addWidget(revoke);
        }
        m_linkRows->addWidget(row);
    }
}

// Loading shows the spinner alone, ready with rows shows the roster, and failed or ready without
// rows shows the text. It runs for changes of the state and of the model's row count alike.
void TeamScreen::refreshMembers()
{
    using CardState = TeamController::CardState;
    const CardState state = m_controller->membersState();
    const int rows = m_controller->members()->rowCount();
    m_membersSpinner->setVisible(state == CardState::loading);
    // Three rows in the ready state give the view; three rows left in the model after a failure
    // still give the failure text.
    const bool listed = state == CardState::ready && rows > 0;
    m_membersView->setVisible(listed);
    m_membersText->setVisible(!listed && state != CardState::loading);
    // The text is set in the two cases where it can be visible. While loading, or with a roster
    // listed, the old words stay hidden.
    if (state == CardState::failed) {
        m_membersText->setText(u"Couldn't load the roster."_s);
    } else if (state == CardState::ready && rows == 0) {
        m_membersText->setText(m_controller->emptyRosterText());
    }
    // Comes last, once the view's visibility is settled, and runs on each pass because the number
    // of rows may have changed while the state stayed the same.
    m_membersView->fitToRows();
}
